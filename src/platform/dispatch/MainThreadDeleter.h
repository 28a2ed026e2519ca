#pragma once
// Objects that belong to the main thread may be shared with background work; whoever
// drops the last reference, the object is destroyed on the main thread.

#include "platform/dispatch/MainQueue.h"

#include <QCoreApplication>
#include <memory>
#include <utility>

namespace qmd {

template <typename T>
struct MainThreadDeleter {
    void operator()(T *object) const
    {
        // Without an application there is no main loop left to hand the object to.
        if (MainQueue::isMainThread() || !QCoreApplication::instance())
            delete object;
        else
            // The task owns the object, so it is deleted also when the task never runs
            // because the application ends first: queued tasks are destroyed on the main
            // thread then.
            MainQueue::async([owned = std::shared_ptr<T>(object)]() mutable { owned.reset(); });
    }
};

template <typename T, typename... Args>
std::shared_ptr<T> makeMainThreadShared(Args &&...args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), MainThreadDeleter<T>{});
}

} // namespace qmd
