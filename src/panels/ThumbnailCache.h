#pragma once
// Page thumbnails shared by every window. A picture is drawn on a background thread from a
// page snapshot, so opening or scrolling a long document never waits for a render: until
// it arrives the caller shows a white placeholder and `thumbnailReady` says when to paint
// again. At most 300 pictures are kept across all windows, the least recently used going
// first. A picture is keyed by the page's thumbnail serial (never reused, unlike an object
// address) and the document's content revision, so a page replaced by a rewrite and every
// registered change get fresh pictures. Main thread only.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>

namespace qmd {

class PdfPage;

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountLimit = 300;
    // The box a thumbnail is fitted into, one pixel a point, the crop box whole and centred.
    static constexpr QSize kThumbnailSize{260, 340};

    // Created on first use and never released.
    static ThumbnailCache &shared();

    // "serial-revision"; the serial is given to the page on first use.
    static QString key(PdfPage &page, qint64 revision);

    // The picture for the page at this revision when it has been drawn; otherwise a null
    // picture, and a drawing is queued (the newest requests first).
    QImage thumbnail(const std::shared_ptr<PdfPage> &page, qint64 revision);

    int count() const { return int(cache_.count()); }
    // True while requests wait or drawings run.
    bool isBusy() const { return !queue_.empty() || !inFlight_.isEmpty(); }

signals:
    void thumbnailReady(const QString &key);

private:
    struct Request {
        QString key;
        std::weak_ptr<PdfPage> page;
    };

    ThumbnailCache();
    void turn();

    QCache<QString, QImage> cache_{kCountLimit};
    std::deque<Request> queue_;
    QSet<QString> inFlight_;
    QTimer timer_;
};

} // namespace qmd
