#pragma once
// Turns a burst of edits into one action that runs once the edits pause: each schedule
// call drops the action still waiting and starts a new wait. An action still waiting when
// the debouncer goes (its view left the window) runs at its time all the same, so a choice
// the user made is not lost: it must capture nothing that goes with the view. Given the
// window's live edits, a waiting action also runs at once whenever the window's document is
// about to be read (LiveEdits.h), from the debouncer or after it is gone.

#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <functional>

namespace qmd {

class LiveEdits;

class UxDebouncer : public QObject {
    Q_OBJECT
public:
    explicit UxDebouncer(QObject *owner, LiveEdits *liveEdits = nullptr);
    // A waiting action moves to a debouncer of its own that runs it at its time and then goes.
    ~UxDebouncer() override;

    // Runs `action` on the main thread `seconds` after this call unless another call
    // comes first. A delay of zero or less runs it on a later turn of the event loop,
    // never inside this call. Main thread only.
    void schedule(double seconds, std::function<void()> action);
    // Runs the waiting action now; nothing when none waits.
    void flush();
    // True while an action waits for its time.
    bool isWaiting() const { return timer.isActive(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void start(int milliseconds, std::function<void()> action);
    void runPending();

    QBasicTimer timer;
    QDeadlineTimer due;
    std::function<void()> pending;
    QPointer<LiveEdits> liveEdits;
    // A debouncer left holding the action of one that went: it deletes itself once it ran.
    bool orphan = false;
};

} // namespace qmd
