/*
 * Keeps a list in order of use and a map from page to list node, changed together, while bytes_
 * follows the sum of the listed images so trimming need not recount.
 */
#include "platform/pdf/PdfViewRenderCache.h"

namespace qmd {

void PdfViewRenderCache::setLimit(qint64 bytes)
{
    limit_ = bytes;
    trim({});
}

const PdfViewRenderCache::Entry *PdfViewRenderCache::find(const PdfPage *page)
{
    const auto it = byPage_.find(page);
    if (it == byPage_.end())
        return nullptr;
    // Splicing moves the node without invalidating its iterator, so the map needs no change.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &*it->second;
}

void PdfViewRenderCache::insert(Entry entry, const std::unordered_set<const PdfPage *> &keep)
{
    // Takes the old picture's bytes off the total before its map entry is overwritten.
    remove(entry.page);
    bytes_ += entry.image.sizeInBytes();
    entries_.push_front(std::move(entry));
    byPage_[entries_.front().page] = entries_.begin();
    std::unordered_set<const PdfPage *> spared = keep;
    spared.insert(entries_.front().page);
    trim(spared);
}

void PdfViewRenderCache::remove(const PdfPage *page)
{
    const auto it = byPage_.find(page);
    if (it == byPage_.end())
        return;
    bytes_ -= it->second->image.sizeInBytes();
    entries_.erase(it->second);
    byPage_.erase(it);
}

void PdfViewRenderCache::clear()
{
    entries_.clear();
    byPage_.clear();
    bytes_ = 0;
}

void PdfViewRenderCache::trim(const std::unordered_set<const PdfPage *> &keep)
{
    auto it = entries_.end();
    while (bytes_ > limit_ && it != entries_.begin()) {
        --it;
        if (keep.count(it->page))
            continue;
        bytes_ -= it->image.sizeInBytes();
        byPage_.erase(it->page);
        // erase() returns the node after, so the next step back lands on the next older candidate.
        it = entries_.erase(it);
    }
}

} // namespace qmd
