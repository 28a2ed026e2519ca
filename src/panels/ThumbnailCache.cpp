/*
 * Turns thumbnail requests into cached pictures. thumbnail() answers from the cache or puts the
 * request at the front of a queue; turn(), driven by a timer, snapshots queued pages and hands the
 * drawing to the background; the completion stores the picture and emits the signal. A key passes
 * from the queue to the in-flight set to the cache, so a picture already being drawn is not
 * requested twice.
 */
#include "panels/ThumbnailCache.h"

#include "platform/dispatch/BackgroundQueue.h"
#include "platform/pdf/PdfPage.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace qmd {

namespace {

const QString kSerialKey = QStringLiteral("qmd.thumbnailSerial");

// Main-thread time one turn may spend taking snapshots before it lets events through.
constexpr qint64 kSnapshotBudgetNs = 4'000'000;
// Requests beyond this are the oldest ones, for thumbnails long scrolled away; they are
// asked for again when shown again.
constexpr size_t kQueueLimit = 48;

int maxInFlight()
{
    // Half the hardware threads but at least two: 8 give 4, and 1 gives 2.
    return std::max(2, QThread::idealThreadCount() / 2);
}

} // namespace

ThumbnailCache::ThumbnailCache()
{
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ThumbnailCache::turn);
}

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache *const instance = new ThumbnailCache;
    return *instance;
}

QString ThumbnailCache::key(PdfPage &page, qint64 revision)
{
    static qint64 lastSerial = 0;
    QVariant serial = page.attachedValue(kSerialKey);
    if (!serial.isValid()) {
        serial = ++lastSerial;
        page.setAttachedValue(kSerialKey, serial);
    }
    // After a change, serial 7 goes from "7-3" to "7-4", so the old picture is no longer found and
    // ages out of the cache.
    return QString::number(serial.toLongLong()) + QLatin1Char('-') + QString::number(revision);
}

QImage ThumbnailCache::thumbnail(const std::shared_ptr<PdfPage> &page, qint64 revision)
{
    if (!page)
        return {};
    const QString k = key(*page, revision);
    if (const QImage *found = cache_.object(k))
        return *found;
    if (inFlight_.contains(k))
        return {};
    const auto queued = std::find_if(queue_.begin(), queue_.end(), [&k](const Request &r) { return r.key == k; });
    if (queued != queue_.end())
        queue_.erase(queued);
    queue_.push_front({k, page});
    if (queue_.size() > kQueueLimit)
        queue_.pop_back();
    if (!timer_.isActive())
        timer_.start();
    return {};
}

void ThumbnailCache::turn()
{
    QElapsedTimer clock;
    clock.start();
    while (!queue_.empty() && inFlight_.size() < maxInFlight() && clock.nsecsElapsed() < kSnapshotBudgetNs) {
        Request request = std::move(queue_.front());
        queue_.pop_front();
        // A page released while its request waited is skipped, with no drawing and no signal.
        const std::shared_ptr<PdfPage> page = request.page.lock();
        if (!page)
            continue;
        std::shared_ptr<const PdfPageSnapshot> snapshot = page->snapshot();
        inFlight_.insert(request.key);
        BackgroundQueue::async(
            [snapshot = std::move(snapshot)] { return snapshot ? snapshot->thumbnail(kThumbnailSize) : QImage(); },
            [this, key = request.key](QImage picture) {
                inFlight_.remove(key);
                // A page that cannot be drawn shows white, as an empty picture does.
                if (picture.isNull()) {
                    // The white pixel is cached because a null result means "not drawn yet", and
                    // each repaint would queue the page again.
                    picture = QImage(1, 1, QImage::Format_RGB32);
                    picture.fill(Qt::white);
                }
                cache_.insert(key, new QImage(std::move(picture)));
                if (!queue_.empty() && !timer_.isActive())
                    timer_.start();
                emit thumbnailReady(key);
            });
    }
    // Requests may still wait when the drawing limit is reached; the next completion restarts the
    // timer.
    if (queue_.empty() || inFlight_.size() >= maxInFlight())
        timer_.stop();
}

} // namespace qmd
