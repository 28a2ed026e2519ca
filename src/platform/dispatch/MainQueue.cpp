#include "platform/dispatch/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace qmd {

void MainQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void MainQueue::async(const DispatchWorkItem &item)
{
    async([item] { item.perform(); });
}

DispatchWorkItem MainQueue::asyncAfter(int delayMs, std::function<void()> work)
{
    DispatchWorkItem item(std::move(work));
    asyncAfter(delayMs, item);
    return item;
}

void MainQueue::asyncAfter(int delayMs, const DispatchWorkItem &item)
{
    // A precise timer: a coarse one may fire up to 5% early. The timer is started on
    // the main thread because worker threads need not run an event loop.
    auto start = [delayMs, item] {
        QTimer::singleShot(std::max(0, delayMs), Qt::PreciseTimer, QCoreApplication::instance(),
                           [item] { item.perform(); });
    };
    if (isMainThread())
        start();
    else
        async(std::move(start));
}

bool MainQueue::isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace qmd
