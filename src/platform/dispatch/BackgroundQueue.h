#pragma once
// The shared background queue: work runs on Qt's global thread pool; a completion, when
// given, receives the work's result on the main thread.

#include "platform/dispatch/MainQueue.h"

#include <QRunnable>
#include <QThreadPool>
#include <functional>
#include <type_traits>
#include <utility>

namespace qmd {

class BackgroundQueue {
public:
    static void async(std::function<void()> work)
    {
        QThreadPool::globalInstance()->start(QRunnable::create(std::move(work)));
    }

    // `work` runs in the background; `completion` runs afterwards on the main queue,
    // with the result when `work` returns one.
    template <typename Work, typename Completion>
    static void async(Work work, Completion completion)
    {
        using Result = std::invoke_result_t<Work &>;
        async(std::function<void()>(
            [work = std::move(work), completion = std::move(completion)]() mutable {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    MainQueue::async(std::function<void()>(std::move(completion)));
                } else {
                    MainQueue::async(std::function<void()>(
                        [result = work(), completion = std::move(completion)]() mutable {
                            completion(std::move(result));
                        }));
                }
            }));
    }
};

} // namespace qmd
