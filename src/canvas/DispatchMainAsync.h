#pragma once
// Defers work to a later turn of the main queue. The canvas and the in-place editor never
// write workspace state from inside an event: they queue the write through this.

#include "platform/dispatch/MainQueue.h"

#include <functional>
#include <utility>

namespace qmd {

inline void dispatchMainAsync(std::function<void()> work)
{
    MainQueue::async(std::move(work));
}

} // namespace qmd
