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

// Tests move time forward with their own clock; an empty function restores the steady
// clock.
using KeepAliveClock = std::function<std::chrono::steady_clock::time_point()>;
void setKeepAliveClockForTesting(KeepAliveClock clock);

} // namespace qmd
