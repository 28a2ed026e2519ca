// The MuPDF contexts of the layer: one base context carrying the locks and the allocator,
// and one clone per thread that uses MuPDF.

#include "platform/pdf/PdfInternal.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <mutex>

namespace qmd {

namespace {

// A file decides how much MuPDF allocates (image sizes, page sizes, stream lengths). No
// single allocation may exceed this, so a hostile size fails cleanly instead of exhausting
// memory; legitimate content stays well below it.
constexpr size_t kMaxAllocation = size_t(512) << 20;

void *cappedMalloc(void *, size_t size)
{
    if (size > kMaxAllocation)
        return nullptr;
    return std::malloc(size);
}

// MuPDF grows a document's table of objects by one entry for each object it creates, so
// copying a page of 65,000 objects into a large document would copy the whole table each
// time. A large block that grows is given half again as much room, and later growth into
// that room keeps the block where it is.
constexpr size_t kGrowsInPlaceFrom = size_t(64) << 10;

void *cappedRealloc(void *, void *old, size_t size)
{
    if (size > kMaxAllocation)
        return nullptr;
    if (old && size >= kGrowsInPlaceFrom) {
        const size_t room = malloc_usable_size(old);
        if (size <= room && size >= room / 2)
            return old;
        if (size > room) {
            const size_t roomier = std::min(size + size / 2, kMaxAllocation);
            if (void *grown = std::realloc(old, roomier))
                return grown;
        }
    }
    return std::realloc(old, size);
}

void plainFree(void *, void *ptr) { std::free(ptr); }

// Recursive: the store keeps its lock while comparing keys, and comparing two object
// references may read the cross-reference table, which allocates and takes the same lock
// again on the same thread (free text appearances on an edited document reach this).
std::recursive_mutex engineLocks[FZ_LOCK_MAX];

void lockEngine(void *, int lock) { engineLocks[lock].lock(); }
void unlockEngine(void *, int lock) { engineLocks[lock].unlock(); }

// MuPDF's store of decoded pictures, fonts and other things worth keeping between renders.
// Its own default (256 MB) let a long run of pages with pictures hold that much at once; this
// keeps a screenful's pictures, and with the views' page pictures about 100 MB in all.
constexpr size_t kStoreBytes = size_t(32) << 20;

// Nothing is logged: MuPDF's warnings and error messages are dropped.
void silently(void *, const char *) {}

// glibc gives each thread that allocates at the same time as another an arena of its own,
// and memory freed in one arena serves only that arena: the render threads' decoded pictures
// and page pictures, freed and made again on several threads, would each keep a heap's worth
// of freed blocks. Two arenas keep that in bounds at little cost, as these threads allocate
// few, large blocks. Set as the library loads, before any thread has an arena.
constexpr int kMallocArenas = 2;
[[maybe_unused]] const bool arenasLimited = mallopt(M_ARENA_MAX, kMallocArenas) == 1;

fz_context *baseContext()
{
    // Never dropped: clones on other threads may outlive any static destructor order.
    static fz_context *base = [] {
        static const fz_alloc_context alloc{nullptr, cappedMalloc, cappedRealloc, plainFree};
        static const fz_locks_context locks{nullptr, lockEngine, unlockEngine};
        fz_context *ctx = fz_new_context(&alloc, &locks, kStoreBytes);
        if (ctx) {
            fz_set_warning_callback(ctx, silently, nullptr);
            fz_set_error_callback(ctx, silently, nullptr);
        }
        return ctx;
    }();
    return base;
}

fz_context *newThreadContext()
{
    fz_context *base = baseContext();
    fz_context *ctx = base ? fz_clone_context(base) : nullptr;
    if (ctx) {
        fz_set_warning_callback(ctx, silently, nullptr);
        fz_set_error_callback(ctx, silently, nullptr);
    }
    return ctx;
}

// Plain thread-locals stay readable during exit; the holder drops the clone when its thread
// ends. Anything released after that (static objects at exit) gets a clone that is never
// dropped.
thread_local fz_context *threadContext = nullptr;
thread_local bool threadEnded = false;

struct ThreadContextHolder {
    ~ThreadContextHolder()
    {
        if (threadContext)
            fz_drop_context(threadContext);
        threadContext = nullptr;
        threadEnded = true;
    }
};

} // namespace

fz_context *pdfContext()
{
    if (threadContext)
        return threadContext;
    threadContext = newThreadContext();
    if (!threadEnded) {
        thread_local ThreadContextHolder holder;
        (void)holder;
    }
    return threadContext;
}

Rect toRect(fz_rect r)
{
    return Rect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

fz_rect toFz(const Rect &r)
{
    return fz_make_rect(float(r.minX()), float(r.minY()), float(r.maxX()), float(r.maxY()));
}

AffineTransform toAffine(fz_matrix m)
{
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

} // namespace qmd
