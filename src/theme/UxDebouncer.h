#pragma once
// Turns a burst of edits into one action that runs once the edits pause: each schedule
// call drops the action still waiting and starts a new wait. The debouncer is a child of
// its owner, so it goes with the owner and an action still waiting then never runs: a
// debounced edit must not reach a document after its view is gone.

#include <QBasicTimer>
#include <QObject>

#include <functional>

namespace qmd {

class UxDebouncer : public QObject {
    Q_OBJECT
public:
    explicit UxDebouncer(QObject *owner);

    // Runs `action` on the main thread `seconds` after this call unless another call
    // comes first. A delay of zero or less runs it on a later turn of the event loop,
    // never inside this call. Main thread only.
    void schedule(double seconds, std::function<void()> action);
    // True while an action waits for its time.
    bool isWaiting() const { return timer.isActive(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer timer;
    std::function<void()> pending;
};

} // namespace qmd
