#pragma once
// Short keep-alive for objects a page replacement detaches (the old page, the new page and
// the document it came from): work queued against them a moment earlier still finds them.
// Entries end about 8 seconds after insertion; never more than 9 are kept. Process-wide,
// main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qmd {

// Keeps the non-null objects, in the given order.
void keepAlive(const std::vector<std::shared_ptr<void>> &objects);

// Objects currently kept, oldest first.
size_t keepAliveCount();

// Tests move time forward with their own clock and run the pruning each insertion
// schedules themselves (the scheduler gets the delay and the pruning); empty functions
// restore the steady clock and the main queue.
using KeepAliveClock = std::function<std::chrono::steady_clock::time_point()>;
void setKeepAliveClockForTesting(KeepAliveClock clock);
using KeepAliveScheduler = std::function<void(int delayMs, std::function<void()> prune)>;
void setKeepAliveSchedulerForTesting(KeepAliveScheduler scheduler);

} // namespace qmd
