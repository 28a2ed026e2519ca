#pragma once
// Which workspace belongs to which window, and where a file sent to the application goes.
//
// Every document window owns one AppState; the registry knows the pairs in the order the
// windows were first registered, holding neither the windows nor the workspaces alive. A
// file is opened in the active window when it holds no document, else in the first
// registered window without one; otherwise it waits in a queue and a new window is asked
// for (also when every window has closed), which takes the oldest waiting file when it comes
// on screen; only before the first window has registered does the file just wait for it. Quitting walks the
// windows with changed documents in registration order and stops at the first cancel.
//
// A file that a registered window already shows (the same file under its canonical path)
// never opens a second time: that window comes to the front instead.
//
// The desktop has no separate "main" window beside the key (active) window, so the active
// window stands for both. Main thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qmd {

class AppState;

class WindowRegistry {
public:
    static WindowRegistry &shared();

    // Adds the pair at the end, or gives an already registered window its new workspace in
    // place; either way the workspace becomes the last active one.
    void registerWindow(QWidget *window, const std::shared_ptr<AppState> &state);
    // The pairs whose window is on screen (a closed one counts as gone) and whose workspace
    // is alive, in registration order.
    std::vector<std::pair<QWidget *, std::shared_ptr<AppState>>> liveEntries() const;
    // The workspace of the first entry for `window`; null without one or when it is gone.
    std::shared_ptr<AppState> state(const QWidget *window) const;

    // The workspace most recently registered or made active, while its window is still
    // registered and on screen: a closed window's workspace never receives files or commands.
    std::shared_ptr<AppState> lastActiveState() const;
    void setLastActiveState(const std::shared_ptr<AppState> &state) { lastActiveState_ = state; }

    // Routes a file sent to the application (see above).
    void open(const QString &path);
    // Brings the window on screen that shows `path` to the front; false when none shows it.
    bool bringForwardWindowShowing(const QString &path) const;
    // Files waiting for a new window, oldest first.
    const QStringList &pendingURLs() const { return pendingURLs_; }
    // Removes and returns the oldest waiting file; empty when none waits.
    QString takePendingURL();

    // Asks every window with a changed document to save, in registration order; false at
    // the first refusal.
    bool confirmTermination();

    // Opens a new window; false when none could be opened. Installed by the application.
    using NewWindowRequester = std::function<bool()>;
    void setNewWindowRequester(NewWindowRequester requester) { newWindowRequester_ = std::move(requester); }
    // Asks for a new window; beeps when none could be opened.
    void requestNewWindow();

    // Forgets every entry and waiting file (tests start from a clean registry).
    void clear();

private:
    struct Entry {
        QPointer<QWidget> window;
        std::weak_ptr<AppState> state;
    };
    // The active window's workspace, else the last active one.
    std::shared_ptr<AppState> targetState() const;
    static bool offerTo(AppState &state, const QString &path);

    std::vector<Entry> entries_;
    std::weak_ptr<AppState> lastActiveState_;
    QStringList pendingURLs_;
    NewWindowRequester newWindowRequester_;
};

// The close button of a document window and Close Window: asks to save a changed document
// ("close it"); true when the window may close. A window without a workspace closes at once.
bool confirmWindowClose(QWidget *window);

} // namespace qmd
