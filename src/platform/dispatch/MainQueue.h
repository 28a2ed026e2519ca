#pragma once
// The main queue: work submitted from any thread runs later on the main thread, in the
// order it was submitted (delayed work: once its delay has passed).

#include "platform/dispatch/DispatchWorkItem.h"

#include <functional>

namespace qmd {

// Work a document's first moments don't need (checks, caches, the rest of long lists, the
// window icon) waits this long after the open or the start: long enough for a window to show
// its first pages, which it would otherwise hold back.
inline constexpr int kAfterFirstPagesMs = 250;

class MainQueue {
public:
    // Runs `work` on a later turn of the main event loop, never inside this call.
    static void async(std::function<void()> work);
    static void async(const DispatchWorkItem &item);

    // Runs `work` on the main thread no earlier than `delayMs` milliseconds from now.
    // The returned handle cancels it.
    static DispatchWorkItem asyncAfter(int delayMs, std::function<void()> work);
    static void asyncAfter(int delayMs, const DispatchWorkItem &item);

    static bool isMainThread();
};

} // namespace qmd
