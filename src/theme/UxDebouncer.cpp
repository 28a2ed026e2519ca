#include "theme/UxDebouncer.h"

#include <QTimerEvent>

#include <cmath>
#include <utility>

namespace qmd {

UxDebouncer::UxDebouncer(QObject *owner) : QObject(owner) {}

void UxDebouncer::schedule(double seconds, std::function<void()> action)
{
    timer.stop();
    pending = std::move(action);
    const int milliseconds = seconds > 0 ? int(std::lround(seconds * 1000)) : 0;
    timer.start(milliseconds, Qt::PreciseTimer, this);
}

void UxDebouncer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer.stop();
    // Taken out first: the action may schedule again, or end the owner and with it this
    // debouncer, so nothing of this object is touched after it runs.
    const std::function<void()> action = std::exchange(pending, nullptr);
    if (action)
        action();
}

} // namespace qmd
