#pragma once
// Edits a window has under way and not yet in its document: an open text editor or text
// box, words typed in the inspector, a delayed change still waiting, a picture shown with
// the edits of a slider that is still held. Whatever holds one registers how to end it here.
//
// Whatever reads a window's document to write, copy, share, print, protect or close it, and
// the canvas before it takes another document, ends them all first: finished input is
// applied (each as its usual undo step, marking the document edited, so the save prompt and
// the save see it), a live preview is committed or put back. What the user sees is then what
// is written. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace qmd {

class AppState;

class LiveEdits : public QObject {
    Q_OBJECT
public:
    using Ender = std::function<void()>;

    // The window's list; made with the workspace on first use and gone with it.
    static LiveEdits &of(AppState &state);

    // Registers how to end `owner`'s edit, replacing what it registered before; dropped by
    // itself when the owner is destroyed.
    void add(QObject *owner, Ender end);
    // The same for a change that only waits for its time (a delayed inspector change).
    void addWaiting(QObject *owner, Ender end);
    void remove(const QObject *owner);
    // Ends every registered edit once, oldest registration first. An ender may register,
    // remove or destroy others: one removed meanwhile is not run.
    void endAll();
    // Ends the waiting changes but `except`'s, so a new change is made on what they made.
    void endWaiting(const QObject *except = nullptr);

private:
    explicit LiveEdits(QObject *workspace) : QObject(workspace) {}

    struct Entry {
        QPointer<QObject> owner;
        Ender end;
        bool waiting = false;
    };
    void insert(QObject *owner, Ender end, bool waiting);
    void endWhere(const std::function<bool(const Entry &)> &which);
    std::vector<Entry> entries_;
};

// The rule in one call: every edit under way in the window ends now.
void endLiveEdits(AppState &state);

} // namespace qmd
