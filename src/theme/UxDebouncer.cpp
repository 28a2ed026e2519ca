#include "theme/UxDebouncer.h"

#include "workspace/LiveEdits.h"

#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qmd {

UxDebouncer::UxDebouncer(QObject *owner, LiveEdits *liveEdits) : QObject(owner), liveEdits(liveEdits) {}

UxDebouncer::~UxDebouncer()
{
    if (!pending)
        return;
    // The window's list keeps the heir until it ran; without one it lives on its own.
    auto *heir = new UxDebouncer(liveEdits.data(), liveEdits.data());
    heir->orphan = true;
    heir->start(int(std::max<qint64>(0, due.remainingTime())), std::move(pending));
}

void UxDebouncer::schedule(double seconds, std::function<void()> action)
{
    start(seconds > 0 ? int(std::lround(seconds * 1000)) : 0, std::move(action));
}

void UxDebouncer::start(int milliseconds, std::function<void()> action)
{
    timer.stop();
    pending = std::move(action);
    due.setRemainingTime(milliseconds, Qt::PreciseTimer);
    timer.start(milliseconds, Qt::PreciseTimer, this);
    if (liveEdits)
        liveEdits->addWaiting(this, [this] { flush(); });
}

void UxDebouncer::flush()
{
    if (!pending)
        return;
    timer.stop();
    runPending();
}

void UxDebouncer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer.stop();
    runPending();
}

void UxDebouncer::runPending()
{
    // Taken out first: the action may schedule again, or end the owner and with it this
    // debouncer, so nothing of this object is touched after it runs.
    const std::function<void()> action = std::exchange(pending, nullptr);
    if (liveEdits)
        liveEdits->remove(this);
    if (orphan)
        deleteLater();
    if (action)
        action();
}

} // namespace qmd
