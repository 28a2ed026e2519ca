/*
 * Holds shared pointers in one process-wide queue so that objects outlive their last other owner
 * for a short while. Each keepAlive call drops expired entries, appends the new ones, trims the
 * queue to its cap and schedules a later prune, so the queue empties even if no further call
 * comes.
 */
#include "workspace/KeepAlive.h"

#include "platform/dispatch/MainQueue.h"

#include <deque>
#include <utility>

namespace qmd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLifetime = std::chrono::seconds(8);
// Longer than the lifetime on purpose: at 8.5 seconds the entries of the scheduling call are past
// the 8-second limit, while an earlier prune would leave them behind.
constexpr int kPruneDelayMs = 8500;
constexpr size_t kMaxEntries = 9;

struct Entry {
    Clock::time_point insertedAt;
    std::shared_ptr<void> object;
};

std::deque<Entry> &entries()
{
    static std::deque<Entry> list;
    return list;
}

KeepAliveClock &clockOverride()
{
    static KeepAliveClock clock;
    return clock;
}

KeepAliveScheduler &schedulerOverride()
{
    static KeepAliveScheduler scheduler;
    return scheduler;
}

Clock::time_point now() { return clockOverride() ? clockOverride()() : Clock::now(); }

void pruneExpired(Clock::time_point at)
{
    auto &list = entries();
    std::erase_if(list, [at](const Entry &e) { return at - e.insertedAt > kLifetime; });
}

} // namespace

void keepAlive(const std::vector<std::shared_ptr<void>> &objects)
{
    const auto at = now();
    pruneExpired(at);
    auto &list = entries();
    for (const auto &object : objects) {
        if (object)
            list.push_back({at, object});
    }
    // The oldest go first, even if unexpired: ten objects passed in one call lose the first.
    while (list.size() > kMaxEntries)
        list.pop_front();
    const auto prune = [] { pruneExpired(now()); };
    if (schedulerOverride())
        schedulerOverride()(kPruneDelayMs, prune);
    else
        MainQueue::asyncAfter(kPruneDelayMs, prune);
}

size_t keepAliveCount() { return entries().size(); }

void setKeepAliveClockForTesting(KeepAliveClock clock) { clockOverride() = std::move(clock); }

void setKeepAliveSchedulerForTesting(KeepAliveScheduler scheduler) { schedulerOverride() = std::move(scheduler); }

} // namespace qmd
