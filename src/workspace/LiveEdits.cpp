#include "workspace/LiveEdits.h"

#include "workspace/AppState.h"

#include <algorithm>

namespace qmd {

LiveEdits &LiveEdits::of(AppState &state)
{
    // Direct children only: a nested object of another kind never stands in for the list.
    if (auto *existing = state.findChild<LiveEdits *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new LiveEdits(&state);
}

void LiveEdits::add(QObject *owner, Ender end)
{
    insert(owner, std::move(end), false);
}

void LiveEdits::addWaiting(QObject *owner, Ender end)
{
    insert(owner, std::move(end), true);
}

void LiveEdits::insert(QObject *owner, Ender end, bool waiting)
{
    if (!owner || !end)
        return;
    remove(owner);
    entries_.push_back(Entry{owner, std::move(end), waiting});
}

void LiveEdits::remove(const QObject *owner)
{
    std::erase_if(entries_, [owner](const Entry &entry) { return !entry.owner || entry.owner == owner; });
}

void LiveEdits::endAll()
{
    endWhere([](const Entry &) { return true; });
}

void LiveEdits::endWaiting(const QObject *except)
{
    endWhere([except](const Entry &entry) { return entry.waiting && entry.owner != except; });
}

void LiveEdits::endWhere(const std::function<bool(const Entry &)> &which)
{
    // The owners are taken first: ending one edit may change the list.
    std::vector<QPointer<QObject>> owners;
    for (const Entry &entry : entries_)
        if (which(entry))
            owners.push_back(entry.owner);
    for (const QPointer<QObject> &owner : owners) {
        if (!owner)
            continue;
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&owner](const Entry &entry) { return entry.owner == owner; });
        if (found == entries_.end())
            continue;
        // A copy: the ender may remove its own registration while it runs.
        const Ender end = found->end;
        end();
    }
    std::erase_if(entries_, [](const Entry &entry) { return !entry.owner; });
}

void endLiveEdits(AppState &state)
{
    LiveEdits::of(state).endAll();
}

} // namespace qmd
