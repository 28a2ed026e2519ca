/*
 * Shows a PDF document in a scroll area, painting cached page pictures and asking a background
 * renderer for those that are missing. Page entries and the layout share one index per page, and
 * both are kept in step with the document through its change notices and a page-list version
 * number. A change of scale, grouping or size typically records an anchor, lays out again,
 * restores the anchor and then reports the change, in that order. Reporting also schedules a pump
 * that submits renders; finished pictures go into the cache and trigger a repaint. Page geometry
 * is read lazily, so unread pages stand in with the first page's size until they are needed or
 * there is time to spare.
 */
#include "platform/pdf/PdfView.h"

#include "platform/loader/StartupTimes.h"
#include "platform/pdf/PdfInternal.h"
#include "platform/pdf/PdfTextPage.h"
#include "platform/pdf/PdfViewRenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qmd {

namespace {

// Wheel and arrow keys scroll by this many view pixels; a page step keeps this much of the
// previous screen in view.
constexpr int kLineStep = 40;
constexpr int kPageOverlap = 40;
// Zoom steps multiply or divide the scale by this.
constexpr double kZoomStep = 1.4142135623730951;
// Main-thread time the render pump may spend taking page snapshots per event-loop turn.
constexpr int kSnapshotBudgetMs = 6;
// Main-thread time one slice of reading the geometry of pages not yet shown may take, and the
// pages read between looks at the clock.
constexpr int kGeometryBudgetMs = 3;
constexpr int kGeometryStep = 32;

// The tolerance is relative above a scale of 1 and absolute below it: at 4 the two may differ by
// 4e-9, at 0.1 by 1e-9. Exact comparison would treat the rounding left by a zoom in followed by a
// zoom out as a new scale and render again.
bool sameScale(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// Needs at least one point, as the first is read unconditionally. The smallest coordinates form
// the first corner, so width and height come out non-negative whatever the order of the points.
QRectF boundingRect(const QPointF *points, int count)
{
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x());
        maxX = std::max(maxX, points[i].x());
        minY = std::min(minY, points[i].y());
        maxY = std::max(maxY, points[i].y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Page space to the page as displayed, unscaled: origin at the displayed top-left corner,
// y down. `box` is the display box, `rotation` the clockwise turn of the page.
QPointF displayedFromPage(const Rect &box, int rotation, Point p)
{
    // With a box from (0, 0) to (612, 792) and a turn of 90, the page's bottom-left (0, 0) shows
    // at (0, 0), and its top-left (0, 792) at (792, 0), the displayed top-right. A rotation other
    // than 90, 180 or 270 is treated as upright.
    switch (rotation) {
    case 90:
        return {p.y - box.minY(), p.x - box.minX()};
    case 180:
        return {box.maxX() - p.x, p.y - box.minY()};
    case 270:
        return {box.maxY() - p.y, box.maxX() - p.x};
    default:
        return {p.x - box.minX(), box.maxY() - p.y};
    }
}

// Exact inverse of displayedFromPage: with the same box turned by 90, (792, 0) goes back to (0,
// 792). Change the two together, since anchors are taken through this one and restored through the
// other, and a mismatch would make the view jump at each layout.
Point pageFromDisplayed(const Rect &box, int rotation, QPointF d)
{
    switch (rotation) {
    case 90:
        return {box.minX() + d.y(), box.minY() + d.x()};
    case 180:
        return {box.maxX() - d.x(), box.minY() + d.y()};
    case 270:
        return {box.maxX() - d.y(), box.maxY() - d.x()};
    default:
        return {box.minX() + d.x(), box.maxY() - d.y()};
    }
}

} // namespace

qint64 PdfView::defaultRenderCacheBytes()
{
    // Four screenfuls: what was just scrolled past comes back at once. At least enough for a
    // large window at high zoom; at most 64 MB, so that with MuPDF's 32 MB store (decoded
    // pictures, fonts) pages hold about 100 MB whatever the screen and the document.
    constexpr qint64 kLeast = qint64(24) << 20;
    constexpr qint64 kMost = qint64(64) << 20;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return kLeast;
    // The screen reports logical pixels; pictures are held in device pixels, hence the ratio.
    const QSizeF pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
    // Four bytes a pixel times four screens. A 1920 x 1080 screen at ratio 1 gives about 32 MB and
    // is used as is; 3840 x 2160 device pixels would give about 127 MB and are cut to the upper
    // limit.
    return std::clamp(qint64(pixels.width() * pixels.height()) * 4 * 4, kLeast, kMost);
}

PdfView::PdfView(QWidget *parent) : QAbstractScrollArea(parent), renderer_(PdfViewRenderer::create())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The bars start switched off because performLayout decides by itself when each is needed and
    // sets the policies.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and updateCursor could not
    // follow a hovering pointer.
    viewport()->setMouseTracking(true);
    // Tells Qt not to erase the viewport before painting; paintEvent therefore has to fill the
    // whole exposed rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Finished pictures come from worker threads, so this connection is queued.
    connect(renderer_.get(), &PdfViewRenderer::rendered, this, &PdfView::onRendered);
    geometryTimer_ = new QTimer(this);
    geometryTimer_->setSingleShot(true);
    // A zero interval fires once the event loop has dealt with what is waiting. The timer is
    // single-shot, so readMoreGeometry starts it again for each further slice.
    geometryTimer_->setInterval(0);
    connect(geometryTimer_, &QTimer::timeout, this, &PdfView::readMoreGeometry);
    linkTimer_ = new QTimer(this);
    linkTimer_->setSingleShot(true);
    connect(linkTimer_, &QTimer::timeout, this, [this] {
        // Taken out before it is followed, so that whatever followLink sets off finds no link
        // pending. Moving from an optional leaves it holding a value, which is why the reset after
        // it is needed.
        const std::optional<LinkHit> link = std::move(pendingLink_);
        pendingLink_.reset();
        if (link)
            followLink(*link);
    });
    performLayout();
    // Taking the first clip bounds as already noticed keeps the first report from announcing a
    // move that did not happen.
    noticedClip_ = clipBounds();
}

PdfView::~PdfView()
{
    // An editor going with the view must not write into it on its way out.
    releaseFieldEditor(field_.editor);
    // Cut before the cancelling, so that no finished picture is handed to onRendered while the
    // view is being taken apart.
    disconnect(renderer_.get(), nullptr, this, nullptr);
    cancelAllRenders();
}

// ---------------------------------------------------------------------------------------
// Document and pages

void PdfView::setDocument(const std::shared_ptr<PdfDocument> &document)
{
    // Setting the same document again keeps its scroll position, selection and pictures.
    if (document == document_)
        return;
    // What was typed goes into the document it was typed in.
    endFormFieldEditing();
    cancelPendingLink();
    linkPress_ = {};
    formWidgets_.clear();
    // Requests, pictures and failures are keyed by page address, so all of them have to go before
    // pages of another document come in.
    cancelAllRenders();
    cache_.clear();
    failed_.clear();
    wanted_.clear();
    // Drops every connection from the old document to this view, including the unlock lambda,
    // which has the view as its context.
    if (document_)
        disconnect(document_.get(), nullptr, this, nullptr);
    document_ = document;
    // Remembered before the selection is cleared, because the signal goes out only at the end,
    // when the new document is in place.
    const bool hadSelection = !selection_.isEmpty();
    selection_ = {};
    highlights_.clear();
    drag_ = {};
    anchorPage_.reset();
    currentRow_ = 0;
    origin_ = {};
    // Page objects of the old document may be freed and their addresses reused: report the
    // pages of the new one whatever they are.
    forcePageNotices_ = true;
    loadPages();
    if (document_) {
        PdfDocument *doc = document_.get();
        connect(doc, &PdfDocument::pageChanged, this, &PdfView::onPageChanged);
        connect(doc, &PdfDocument::pageInserted, this, &PdfView::onPageInserted);
        connect(doc, &PdfDocument::pageRemoved, this, &PdfView::onPageRemoved);
        connect(doc, &PdfDocument::pagesReread, this, &PdfView::reloadKeepingPosition);
        // A locked document was loaded with no pages at all, so unlocking starts from the
        // beginning: pages, layout, then the top of the document.
        connect(doc, &PdfDocument::unlocked, this, [this] {
            loadPages();
            origin_ = {};
            performLayout();
            setOrigin(QPointF(0, 0));
        });
    }
    performLayout();
    // Moved silently: noteViewChanged runs below, after documentChanged, so listeners learn of the
    // new document before they hear about its pages.
    setOrigin(QPointF(0, 0), false);
    emit documentChanged();
    if (hadSelection)
        emit selectionChanged();
    noteViewChanged();
}

// Reads the first page only and gives the others its box and rotation, so opening a long document
// costs one page read. The layout receives the sizes but is not computed; callers run
// performLayout next.
void PdfView::loadPages()
{
    pages_.clear();
    formWidgets_.clear();
    geometryTimer_->stop();
    readThrough_ = 0;
    std::vector<QSizeF> sizes;
    if (document_ && !document_->isLocked()) {
        const int count = document_->statedPageCount();
        if (count > 0) {
            PageEntry first = readPage(0);
            PageEntry standIn;
            standIn.exists = true;
            standIn.box = first.box.isEmpty() ? Rect(0, 0, 612, 792) : first.box;
            standIn.rotation = first.box.isEmpty() ? 0 : first.rotation;
            pages_.assign(size_t(count), standIn);
            sizes.assign(size_t(count), displayedSize(standIn));
            pages_[0] = std::move(first);
            sizes[0] = displayedSize(pages_[0]);
            readThrough_ = 1;
        }
    }
    // Marks the view as up to date with the page list, which makes inStep() true until the
    // document's list changes again.
    seenPageListVersion_ = document_ ? document_->data().pageListVersion : 0;
    // No entry has a page object yet, so this empties the address map of the previous pages.
    reindex();
    layout_.setPageSizes(std::move(sizes));
}

// Returns a fresh entry without a page object; callers carry over the object and the generation
// where there was one. The index is the document's, so it has to agree with the view's.
PdfView::PageEntry PdfView::readPage(int index) const
{
    const PdfPageGeometry geometry = document_->pageGeometry(index);
    PageEntry entry;
    entry.exists = geometry.exists;
    entry.read = true;
    if (geometry.exists) {
        entry.box = geometry.bounds(box_).standardized();
        entry.rotation = geometry.rotation;
    }
    // A null box becomes an empty one at the origin, giving the page a size of zero by zero.
    if (entry.box.isNull())
        entry.box = Rect(0, 0, 0, 0);
    return entry;
}

// Reads every unread page up to and including `last`. It returns true when a size changed; the
// layout then knows the new sizes but has not been recomputed, so the caller must run
// performLayout and put the scroll position back.
bool PdfView::readGeometryThrough(int last)
{
    last = std::min(last, int(pages_.size()) - 1);
    if (!document_ || !inStep() || last < readThrough_)
        return false;
    bool resized = false;
    for (int i = readThrough_; i <= last; ++i) {
        PageEntry &entry = pages_[size_t(i)];
        // A page past the read-through mark may have been read already, by a change notice or an
        // insertion.
        if (entry.read)
            continue;
        const QSizeF before = displayedSize(entry);
        PageEntry fresh = readPage(i);
        // Only the geometry is new. Keeping the generation leaves existing pictures of the page
        // valid, unlike in rereadPage, which raises it.
        fresh.page = std::move(entry.page);
        // A page object already held counts as proof that the page exists, whatever the geometry
        // says.
        fresh.exists = fresh.exists || fresh.page;
        fresh.generation = entry.generation;
        entry = std::move(fresh);
        const QSizeF after = displayedSize(entry);
        if (after.width() != before.width() || after.height() != before.height()) {
            layout_.setPageSize(i, after);
            resized = true;
        }
    }
    // The mark moves even if no size differed, which is what lets the loops that call this come to
    // an end.
    readThrough_ = last + 1;
    return resized;
}

// Remembers the view's top-left corner as a page index and an unscaled offset inside that page's
// rectangle. It avoids page boxes on purpose: reading geometry replaces boxes, and a point kept in
// page space would then shift with them. captureAnchor is for changes where the page is known.
PdfView::TopAnchor PdfView::captureTop() const
{
    TopAnchor anchor;
    const QPointF corner(origin_);
    anchor.page = layout_.pageAt(corner, true);
    if (anchor.page >= 0)
        anchor.offset = (corner - layout_.pageRect(anchor.page).topLeft()) / (scale_ > 0 ? scale_ : 1);
    // The test for a position above 0 excludes a document that fits the view, where top and end
    // are the same place.
    anchor.atEnd = layout_.isContinuous() && origin_.y() > 0 && origin_.y() >= verticalScrollBar()->maximum();
    return anchor;
}

void PdfView::restoreTop(const TopAnchor &anchor)
{
    if (anchor.page < 0)
        return;
    // Example: at scale 2 the corner was at 500 on a page starting at 300, an offset of 100. If
    // the page now starts at 240, the corner goes to 240 + 100 * 2 = 440.
    QPointF at = layout_.pageRect(anchor.page).topLeft() + anchor.offset * scale_;
    // A view scrolled to the end stays there.
    if (anchor.atEnd)
        at.setY(layout_.documentSize().height());
    // The full document height, used for a view at the end, lies past the last scroll position;
    // setOrigin clamps it to the maximum.
    setOrigin(at, false);
}

// Reads up to `last` and lays out again if sizes changed, holding the corner of the view where it
// was. It emits nothing, so it can run inside noteViewChanged and inside navigation before the
// final position is known.
void PdfView::settleGeometry(int last)
{
    if (last < readThrough_ || !inStep())
        return;
    const TopAnchor anchor = captureTop();
    if (!readGeometryThrough(last))
        return;
    performLayout();
    restoreTop(anchor);
}

void PdfView::settleShownGeometry()
{
    // What is on screen and the screenful below, rendered ahead; reading may bring more pages
    // into view (when they are smaller than the size they stood in with).
    while (!pages_.empty() && readThrough_ < int(pages_.size()) && inStep()) {
        const QRectF clip = clipBounds();
        // Moving the bottom edge down by one clip height makes the area two screens tall, starting
        // at the top of the view.
        const std::vector<int> shown = layout_.pagesIn(clip.adjusted(0, 0, 0, clip.height()));
        if (shown.empty())
            return;
        const int last = *std::max_element(shown.begin(), shown.end());
        // Everything in the area is read. Otherwise the call below moves the read-through mark
        // past `last`, so each round makes progress and the loop ends.
        if (last < readThrough_)
            return;
        settleGeometry(last);
    }
}

// One slice of the background reading. The corner is captured once, before the first read, and
// restored once, after a single layout, however many steps the slice took.
void PdfView::readMoreGeometry()
{
    if (!document_ || !inStep() || readThrough_ >= int(pages_.size()))
        return;
    QElapsedTimer budget;
    budget.start();
    const TopAnchor anchor = captureTop();
    bool resized = false;
    // With one page read, the first step reads indexes 1 to 32 and the mark becomes 33. The read
    // stands before the `||` so that it still runs once a size has changed. The clock is looked at
    // between steps, not inside one.
    while (readThrough_ < int(pages_.size()) && budget.elapsed() < kGeometryBudgetMs)
        resized = readGeometryThrough(readThrough_ + kGeometryStep - 1) || resized;
    if (resized) {
        performLayout();
        restoreTop(anchor);
        noteViewChanged();
    }
    // Returning to the event loop between slices keeps input and painting going while a long
    // document is read.
    if (readThrough_ < int(pages_.size()))
        geometryTimer_->start();
}

// Reads the geometry again after a page changed and returns whether its displayed size did. The
// layout is not told; the caller has to do that.
bool PdfView::rereadPage(int index)
{
    PageEntry &entry = pages_[size_t(index)];
    const QSizeF oldSize = displayedSize(entry);
    PageEntry fresh = readPage(index);
    fresh.page = std::move(entry.page);
    fresh.exists = fresh.exists || fresh.page;
    // Pictures, running requests and recorded failures carry the generation they were made for.
    // Raising it makes them all out of date without having to find them.
    fresh.generation = entry.generation + 1;
    entry = std::move(fresh);
    return displayedSize(entry) != oldSize;
}

// A quarter turn swaps the sides: a 612 by 792 box turned by 90 shows as 792 by 612.
QSizeF PdfView::displayedSize(const PageEntry &entry)
{
    const double w = entry.box.width(), h = entry.box.height();
    return (entry.rotation == 90 || entry.rotation == 270) ? QSizeF(h, w) : QSizeF(w, h);
}

// Maps page addresses to indexes, for pages that have an object. Needed after each insertion or
// removal, because the indexes behind it shift.
void PdfView::reindex()
{
    indexOf_.clear();
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].page)
            indexOf_[pages_[i].page.get()] = int(i);
    }
}

// True when the view has handled every change of the document's page list. Between a change and
// its notice the two number pages differently, so a view index must not be used to ask the
// document for a page.
bool PdfView::inStep() const
{
    return document_ && document_->data().pageListVersion == seenPageListVersion_;
}

// Fetches a page object on first use and registers its address, which is why a const method writes
// to the entry. The returned reference points into pages_ and lasts only until that list is
// changed. It may hold null, so callers check it.
const std::shared_ptr<PdfPage> &PdfView::pageObject(int index) const
{
    PageEntry &entry = pages_[size_t(index)];
    // Mid-change the document's index of a page may not be the view's yet.
    if (!entry.page && entry.exists && inStep()) {
        // If the document gives no page, the entry is marked as not existing and is not asked for
        // again until its geometry is reread.
        entry.page = document_->page(index);
        if (entry.page)
            indexOf_[entry.page.get()] = index;
        else
            entry.exists = false;
    }
    return entry.page;
}

// Gives -1 for null and for a page of another document. The address map answers first, which works
// even in the middle of a page-list change.
int PdfView::indexOf(const PdfPage *page) const
{
    if (!page)
        return -1;
    const auto it = indexOf_.find(page);
    if (it != indexOf_.end())
        return it->second;
    // A page of the document the view has not needed an object for yet.
    if (!inStep() || page->document() != document_)
        return -1;
    const std::optional<int> index = page->index();
    // The page's own index is believed only if the view's object at that index is the same page.
    // Asking for that object also registers it, so the next lookup is answered by the map.
    if (!index || *index >= int(pages_.size()) || pageObject(*index).get() != page)
        return -1;
    return *index;
}

// Full reload for when pages were reread or a notice does not fit what the view holds. The anchor
// has to be taken first, since it is worked out from the old boxes and the old layout.
void PdfView::reloadKeepingPosition()
{
    const Anchor anchor = captureAnchor(QPointF(0, 0));
    loadPages();
    performLayout();
    restoreAnchor(anchor);
    noteViewChanged();
}

void PdfView::onPageChanged(PdfPage *page)
{
    // Comes before the index check, so field editing hears of the change even when the view cannot
    // place the page.
    noteFieldPageChanged(page);
    const int index = indexOf(page);
    if (index < 0)
        return;
    // This also raises the generation, so the cached picture no longer counts as exact and the
    // next pump asks for a new one.
    const bool resized = rereadPage(index);
    // The old picture stays on screen until the new one arrives.
    cancelRender(page);
    failed_.erase(page);
    if (resized) {
        const Anchor anchor = captureAnchor(QPointF(0, 0));
        layout_.setPageSize(index, displayedSize(pages_[size_t(index)]));
        performLayout();
        restoreAnchor(anchor);
        noteViewChanged();
    } else {
        // With the size unchanged no other page moves, so a new picture is enough and the layout
        // is left alone.
        scheduleRenders();
        viewport()->update();
    }
}

void PdfView::onPageInserted(PdfPage *page, int index)
{
    // A reload after this change already read the page.
    if (!document_ || inStep())
        return;
    std::shared_ptr<PdfPage> shared;
    if (index >= 0 && index <= int(pages_.size()))
        shared = document_->page(index);
    // The document's page at this index has to be the one announced. If later changes have already
    // moved it, the index is of no use and everything is reloaded.
    if (!shared || shared.get() != page) {
        // Out of step with the document: read it again.
        reloadKeepingPosition();
        return;
    }
    const Anchor anchor = captureAnchor(QPointF(0, 0));
    // One notice accounts for one step of the version. If the document is further ahead, the view
    // stays out of step until the remaining notices arrive.
    ++seenPageListVersion_;
    PageEntry entry = readPage(index);
    entry.page = std::move(shared);
    entry.exists = true;
    pages_.insert(pages_.begin() + index, std::move(entry));
    // The inserted page has been read, so it extends the read run when it lands inside it or right
    // at its end. With 5 pages read, an insertion at 5 makes it 6; one at 8 leaves 5, and the
    // entry's own flag prevents a second read later.
    if (index <= readThrough_)
        ++readThrough_;
    reindex();
    layout_.insertPage(index, displayedSize(pages_[size_t(index)]));
    performLayout();
    restoreAnchor(anchor);
    noteViewChanged();
}

void PdfView::onPageRemoved(PdfPage *page, int index)
{
    if (!document_ || inStep())
        return;
    // The notice's index is the view's own while it has seen every notice before this one.
    const auto held = indexOf_.find(page);
    // A page known by address is removed at the view's own index. Without an object, the index
    // from the notice is all there is.
    const int at = held != indexOf_.end() ? held->second : index;
    // An entry that has an object, but not the one announced, means the notice's index belongs to
    // some other page, so the view reloads instead of removing the wrong one.
    if (at < 0 || at >= int(pages_.size()) || (held == indexOf_.end() && pages_[size_t(at)].page)) {
        reloadKeepingPosition();
        return;
    }
    // From here on the view's own entry decides. It is null when the view never fetched the
    // object, and then nothing below was recorded under its address.
    page = pages_[size_t(at)].page.get();
    const Anchor anchor = captureAnchor(QPointF(0, 0));
    if (page) {
        // Editing ends while the page is still in the list, before the entry is erased.
        if (field_.page.lock().get() == page)
            endFormFieldEditing();
        formWidgets_.erase(page);
        cancelRender(page);
        cache_.remove(page);
        failed_.erase(page);
        wanted_.erase(page);
        // The page object may go away and its address be reused; forget having reported it.
        std::replace(noticedVisible_.begin(), noticedVisible_.end(), static_cast<const PdfPage *>(page),
                     static_cast<const PdfPage *>(nullptr));
        if (noticedCurrent_ == page)
            noticedCurrent_ = nullptr;
    }
    ++seenPageListVersion_;
    pages_.erase(pages_.begin() + at);
    // A page inside the read run takes one off its length; removing one behind it leaves the run
    // as it was.
    if (at < readThrough_)
        --readThrough_;
    reindex();
    layout_.removePage(at);
    performLayout();
    restoreAnchor(anchor);
    // Halfway through a move the view tells nothing: the insertion notice still to come does.
    if (inStep())
        noteViewChanged();
}

// ---------------------------------------------------------------------------------------
// Display settings

void PdfView::setDisplayMode(PdfDisplayMode mode)
{
    if (mode == mode_)
        return;
    // The mode is switched inside the helper so that the current page is still determined by the
    // old grouping.
    regroupKeepingCurrentPage([&] { mode_ = mode; });
}

void PdfView::setDisplaysAsBook(bool asBook)
{
    if (asBook == asBook_)
        return;
    regroupKeepingCurrentPage([&] { asBook_ = asBook; });
}

// Changes how pages are grouped into rows and goes back to the page that was current. Row numbers
// mean something else afterwards, so the page index, not the row, is carried across.
void PdfView::regroupKeepingCurrentPage(const std::function<void()> &change)
{
    const int current = currentPageIndex();
    change();
    if (current >= 0) {
        // Compute the rows of the new grouping before asking which one holds the page.
        layout_.update(layoutParams());
        // A page without a row gives a negative number, which becomes the first row.
        currentRow_ = std::max(0, layout_.rowOfPage(current));
    }
    performLayout();
    if (current >= 0)
        goToPage(pageObject(current));
    else
        noteViewChanged();
}

void PdfView::setDisplaysPageBreaks(bool breaks)
{
    if (breaks == pageBreaks_)
        return;
    pageBreaks_ = breaks;
    relayoutKeeping(QPointF(0, 0));
}

void PdfView::setDisplayBox(PdfDisplayBox box)
{
    if (box == box_)
        return;
    // Taken with the old box. The anchor's point is in page space, so it still marks the same spot
    // once another box is shown.
    const Anchor anchor = captureAnchor(QPointF(0, 0));
    box_ = box;
    std::vector<QSizeF> sizes;
    sizes.reserve(pages_.size());
    // The box affects each page's size, so all of them are read here at once, not in slices; the
    // time this takes grows with the document.
    for (size_t i = 0; i < pages_.size(); ++i) {
        rereadPage(int(i));
        sizes.push_back(displayedSize(pages_[i]));
    }
    // Nothing is left for the background reading after the loop above.
    readThrough_ = int(pages_.size());
    layout_.setPageSizes(std::move(sizes));
    // Running requests were made for the old box, and pictures of it would show the wrong part of
    // the page.
    cancelAllRenders();
    cache_.clear();
    failed_.clear();
    performLayout();
    restoreAnchor(anchor);
    noteViewChanged();
}

void PdfView::setBackgroundColor(const QColor &color)
{
    if (color == background_)
        return;
    background_ = color;
    viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Scale

double PdfView::clampScale(double scale) const
{
    // Infinity and not-a-number both give the largest scale, so neither can reach the layout.
    if (!std::isfinite(scale))
        return maxScale_;
    return std::max(std::min(scale, maxScale_), minScale_);
}

void PdfView::setScaleFactor(double scale)
{
    // Compared after clamping: asking for more than the maximum while already there changes
    // nothing.
    const double target = clampScale(scale);
    if (sameScale(target, scale_) && !autoScales_)
        return;
    // A scale set by hand ends automatic scaling, even when it equals the present one.
    autoScales_ = false;
    scale_ = target;
    // The middle of the view stays in place. The scale is already new here, yet the anchor comes
    // out right because point conversion uses the scale of the last layout.
    relayoutKeeping(QPointF(viewportSize_.width() / 2, viewportSize_.height() / 2));
}

void PdfView::setMinScaleFactor(double scale)
{
    // Written as a negation so that not-a-number is refused along with zero and negative values.
    if (!(scale > 0))
        return;
    minScale_ = scale;
    // The newest limit wins: with a maximum of 4, setting a minimum of 5 raises the maximum to 5
    // as well, so the two never cross.
    maxScale_ = std::max(maxScale_, minScale_);
    const double clamped = clampScale(scale_);
    if (autoScales_ || !sameScale(clamped, scale_)) {
        // While scaling automatically the scale is left alone, because performLayout works it out
        // again under the new limits.
        if (!autoScales_)
            scale_ = clamped;
        relayoutKeeping(QPointF(0, 0));
    }
}

void PdfView::setMaxScaleFactor(double scale)
{
    if (!(scale > 0))
        return;
    maxScale_ = scale;
    // Mirror of the minimum: a maximum set below the minimum pulls the minimum down with it.
    minScale_ = std::min(minScale_, maxScale_);
    const double clamped = clampScale(scale_);
    if (autoScales_ || !sameScale(clamped, scale_)) {
        if (!autoScales_)
            scale_ = clamped;
        relayoutKeeping(QPointF(0, 0));
    }
}

void PdfView::setAutoScales(bool autoScales)
{
    if (autoScales == autoScales_)
        return;
    autoScales_ = autoScales;
    // Forgets the row chosen by fitWholePage, so switching automatic scaling on here does not fit
    // a particular row. Switching it off keeps the scale reached so far, and no layout is needed.
    wholeRow_ = -1;
    if (autoScales_)
        relayoutKeeping(QPointF(0, 0));
}

// Automatic scaling for one row, the one with the current page, or the first when no page is in
// view. The row is found before the layout changes, and the page is brought back afterwards
// because the new scale moves it.
void PdfView::fitWholePage()
{
    const int current = currentPageIndex();
    autoScales_ = true;
    wholeRow_ = current >= 0 ? std::max(0, layout_.rowOfPage(current)) : 0;
    performLayout();
    if (current >= 0)
        goToPage(pageObject(current));
    else
        noteViewChanged();
}

// Plans on a copy of the layout, scroll bars included, so the answer equals what automatic scaling
// would choose while the view itself stays untouched.
double PdfView::scaleFactorForSizeToFit() const
{
    PdfViewLayout scratch = layout_;
    PdfViewLayoutParams params = layoutParams();
    planLayout(scratch, params, true);
    return params.scale;
}

bool PdfView::canZoomIn() const
{
    // The small slack keeps a scale that reached the limit with a rounding error from still
    // counting as able to grow.
    return scale_ < maxScale_ - 1e-9;
}

bool PdfView::canZoomOut() const
{
    return scale_ > minScale_ + 1e-9;
}

void PdfView::zoomIn()
{
    // Two steps double the scale: 1 becomes about 1.41, then 2. The limits are applied by
    // setScaleFactor.
    setScaleFactor(scale_ * kZoomStep);
}

void PdfView::zoomOut()
{
    setScaleFactor(scale_ / kZoomStep);
}

// Zooms while holding the page point under `viewPoint` still. Changes of up to 0.0001 are ignored,
// a coarser test than sameScale, so tiny steps don't cause a layout and new renders.
void PdfView::zoomAboutPoint(double scale, QPointF viewPoint)
{
    const double target = std::max(std::min(scale, maxScale_), minScale_);
    if (std::abs(target - scale_) <= 0.0001 && !autoScales_)
        return;
    autoScales_ = false;
    const Anchor anchor = captureAnchor(viewPoint);
    scale_ = target;
    performLayout();
    restoreAnchor(anchor);
    noteViewChanged();
}

// ---------------------------------------------------------------------------------------
// Layout and scrolling

QSize PdfView::fullViewportSize() const
{
    // What the viewport gets without bars (maximumViewportSize() leaves out bars that are
    // switched on for good, as ours are while needed).
    return contentsRect().size();
}

PdfViewLayoutParams PdfView::layoutParams() const
{
    PdfViewLayoutParams params;
    params.mode = mode_;
    params.asBook = asBook_;
    params.pageBreaks = pageBreaks_;
    params.scale = scale_;
    params.viewport = viewportSize_;
    params.currentRow = currentRow_;
    // The row to fit is passed on only while scaling automatically; after a scale set by hand the
    // stored row has no effect.
    params.wholeRow = autoScales_ ? wholeRow_ : -1;
    return params;
}

// Finds which bars are needed, vertical first in the result, and the scale when `fit` is set. It
// changes only the layout and parameters passed in, which is what allows planning on a copy. There
// are two bars to add at most, so two passes can each add one and the third lays out with both in
// place.
std::pair<bool, bool> PdfView::planLayout(PdfViewLayout &layout, PdfViewLayoutParams &params, bool fit) const
{
    const QSize full = fullViewportSize();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    bool vertical = false, horizontal = false;
    // A bar, once needed, stays: taking it away again could make the content fit
    // differently and bring it back, forever.
    for (int pass = 0; pass < 3; ++pass) {
        // Example: in an 800 by 600 area with bars 15 wide, content too tall in the first pass
        // leaves a viewport of 785 by 600 for the second.
        params.viewport = QSizeF(std::max(0, full.width() - (vertical ? barWidth : 0)),
                                 std::max(0, full.height() - (horizontal ? barHeight : 0)));
        layout.update(params);
        if (fit) {
            // The fitting scale depends on the viewport, so it is found again each time a bar has
            // taken room, and the layout is updated to get the document size at that scale.
            params.scale = clampScale(layout.sizeToFitScale(params.viewport));
            layout.update(params);
        }
        const bool needVertical = layout.documentSize().height() > params.viewport.height();
        const bool needHorizontal = layout.documentSize().width() > params.viewport.width();
        if ((needVertical && !vertical) || (needHorizontal && !horizontal)) {
            vertical = vertical || needVertical;
            horizontal = horizontal || needHorizontal;
            continue;
        }
        break;
    }
    return {vertical, horizontal};
}

// Plans the layout, applies the bars and stores the resulting viewport, scale and row. It neither
// reports changes nor keeps the reading position beyond clamping it; callers capture an anchor
// before and call noteViewChanged after.
void PdfView::performLayout()
{
    // The former value is put back at the end, so a nested call does not clear the flag while an
    // outer layout is still running.
    const bool wasInLayout = inLayout_;
    inLayout_ = true;
    PdfViewLayoutParams params = layoutParams();
    const auto [vertical, horizontal] = planLayout(layout_, params, autoScales_);
    // Changing a bar's policy lays the viewport out again at once (when shown); the resize
    // that follows is ours and ignored by resizeEvent.
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A hidden view has not been laid out by Qt yet, so its viewport size says nothing about the
    // plan.
    if (isVisible() && QSizeF(viewport()->size()) != params.viewport) {
        // The style placed the bars otherwise than planned: lay out for what it did.
        params.viewport = viewport()->size();
        layout_.update(params);
        if (autoScales_) {
            params.scale = clampScale(layout_.sizeToFitScale(params.viewport));
            layout_.update(params);
        }
    }
    viewportSize_ = params.viewport;
    // Lets resizeEvent recognize a size that has already been dealt with.
    laidOutFullSize_ = fullViewportSize();
    scale_ = params.scale;
    // Takes over the row the layout holds after the update.
    currentRow_ = layout_.params().currentRow;
    syncScrollBars();
    inLayout_ = wasInLayout;
}

// Makes the bars follow origin_, which is the authority here; in scrollContentsBy it is the other
// way round.
void PdfView::syncScrollBars()
{
    const QSizeF doc = layout_.documentSize();
    const int maxX = std::max(0, int(doc.width() - viewportSize_.width()));
    const int maxY = std::max(0, int(doc.height() - viewportSize_.height()));
    // Setting a range or value makes Qt call scrollContentsBy at once. The flag stops that from
    // reading half-updated bars back into origin_.
    syncingBars_ = true;
    horizontalScrollBar()->setRange(0, maxX);
    horizontalScrollBar()->setPageStep(std::max(1, int(viewportSize_.width())));
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setRange(0, maxY);
    // A 600-pixel-high view pages by 560. A view shorter than the overlap would give zero or less,
    // so 1 is the least.
    verticalScrollBar()->setPageStep(std::max(1, int(viewportSize_.height()) - kPageOverlap));
    verticalScrollBar()->setSingleStep(kLineStep);
    // Clamped before the values are set, so a document that became shorter pulls the view back to
    // its new end.
    origin_ = QPoint(std::clamp(origin_.x(), 0, maxX), std::clamp(origin_.y(), 0, maxY));
    horizontalScrollBar()->setValue(origin_.x());
    verticalScrollBar()->setValue(origin_.y());
    syncingBars_ = false;
}

// Takes a position in layout coordinates and rounds it to whole view pixels; values out of range
// are clamped when the bars are set. Pass false for `notify` when the caller reports later, so
// that listeners don't see a position in between.
void PdfView::setOrigin(QPointF origin, bool notify)
{
    origin_ = QPoint(int(std::lround(origin.x())), int(std::lround(origin.y())));
    syncScrollBars();
    if (notify)
        noteViewChanged();
}

void PdfView::scrollClipTo(QPointF origin)
{
    setOrigin(origin);
}

void PdfView::layoutDocumentView()
{
    relayoutKeeping(QPointF(0, 0));
}

// Common path for changes that should keep one view point over the same spot of its page. The
// order matters: the anchor needs the old layout, the restore needs the new one, and the report
// needs the final position.
void PdfView::relayoutKeeping(QPointF viewPoint)
{
    const Anchor anchor = captureAnchor(viewPoint);
    performLayout();
    restoreAnchor(anchor);
    noteViewChanged();
}

PdfView::Anchor PdfView::captureAnchor(QPointF viewPoint) const
{
    Anchor anchor;
    anchor.viewPoint = viewPoint;
    // The nearest page is taken, so a point in the gap between pages still gives an anchor.
    // Without pages the anchor has no page, and restoring it only syncs the bars.
    const int index = layout_.pageAt(viewPoint + origin_, true);
    if (index < 0)
        return anchor;
    anchor.page = pageObject(index).get();
    // Page space does not depend on scale, rows or scrolling, so the point can be found again
    // after any of them changed.
    anchor.point = pagePointFromView(index, viewPoint);
    return anchor;
}

void PdfView::restoreAnchor(const Anchor &anchor)
{
    const int index = indexOf(anchor.page);
    if (index < 0) {
        syncScrollBars();
        return;
    }
    // Unless the layout is continuous it shows one row at a time, so the anchor's row has to be
    // shown before its page can be located.
    if (!layout_.isContinuous() && layout_.rowOfPage(index) != currentRow_)
        showRow(layout_.rowOfPage(index));
    const QPointF at = viewPointFromPage(index, anchor.point);
    // Scrolls by the distance the point has moved. With the origin at 100 and an anchor at 50 that
    // now appears at 180, the new origin is 100 + 180 - 50 = 230.
    setOrigin(QPointF(origin_) + at - anchor.viewPoint, false);
}

// Does nothing in a continuous layout, where all rows are laid out. Otherwise the new row may need
// other bars or another fitted scale, hence the full layout.
void PdfView::showRow(int row)
{
    if (row == currentRow_ || layout_.isContinuous())
        return;
    currentRow_ = row;
    performLayout();
}

void PdfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (inLayout_)
        return;
    // Both sizes are compared: the viewport alone also changes when our own bars come and go.
    if (viewport()->size() == viewportSize_.toSize() && fullViewportSize() == laidOutFullSize_)
        return;
    relayoutKeeping(QPointF(0, 0));
}

void PdfView::scrollContentsBy(int, int)
{
    // The bars were moved by syncScrollBars, so origin_ is already right.
    if (syncingBars_)
        return;
    // Here a bar was moved from outside, and origin_ follows it. The base class is not called;
    // noteViewChanged repaints the viewport.
    origin_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    noteViewChanged();
}

// The page with the largest visible area is the current one: 600 by 400 pixels beat 600 by 200. On
// a tie the earlier in the layout's order stays, as only a larger area replaces it. Returns -1
// when no page is in view.
int PdfView::currentPageIndex() const
{
    const QRectF clip = clipBounds();
    int best = -1;
    double bestArea = 0;
    for (int index : layout_.pagesIn(clip)) {
        const QRectF shown = layout_.pageRect(index).intersected(clip);
        const double area = shown.width() * shown.height();
        if (best < 0 || area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    return best;
}

void PdfView::noteViewChanged()
{
    // First, because reading geometry can move pages and the origin; everything compared below has
    // to describe the settled state.
    settleShownGeometry();
    std::vector<const PdfPage *> visible;
    for (int index : layout_.pagesIn(clipBounds()))
        visible.push_back(pageObject(index).get());
    const int current = currentPageIndex();
    const PdfPage *currentPage = current >= 0 ? pageObject(current).get() : nullptr;

    const bool scaleMoved = !sameScale(noticedScale_, scale_);
    const bool visibleMoved = forcePageNotices_ || visible != noticedVisible_;
    const bool pageMoved = forcePageNotices_ || currentPage != noticedCurrent_;
    forcePageNotices_ = false;
    const bool clipMoved = clipBounds() != noticedClip_;
    // All new values are stored before the first signal is emitted. A slot may change the view and
    // so enter this method again, and it then compares against the current state and does not
    // repeat these signals.
    noticedScale_ = scale_;
    noticedVisible_ = std::move(visible);
    noticedCurrent_ = currentPage;
    noticedClip_ = clipBounds();

    scheduleRenders();
    viewport()->update();
    // The field's editor is placed again here because its page may have moved or changed scale.
    placeFieldEditor();
    if (scaleMoved)
        emit scaleChanged();
    if (visibleMoved)
        emit visiblePagesChanged();
    if (pageMoved)
        emit pageChanged();
    if (clipMoved)
        emit clipBoundsChanged();
}

// ---------------------------------------------------------------------------------------
// Navigation

void PdfView::goToPage(const std::shared_ptr<PdfPage> &page)
{
    const int index = indexOf(page.get());
    if (index < 0)
        return;
    settleGeometry(index);
    showRow(layout_.rowOfPage(index));
    const QRectF rect = layout_.pageRect(index);
    // Leaves the gap above the page in view and keeps the horizontal position.
    setOrigin(QPointF(origin_.x(), std::floor(rect.top() - layout_.gap())));
}

void PdfView::goToDestination(const PdfDestination &destination)
{
    // A destination does not keep its page alive; one whose page is gone leads nowhere.
    const std::shared_ptr<PdfPage> page = destination.page.lock();
    const int index = indexOf(page.get());
    if (index < 0)
        return;
    settleGeometry(index);
    showRow(layout_.rowOfPage(index));
    const PageEntry &entry = pages_[size_t(index)];
    // The displayed top-left corner, in page space, replaces coordinates the destination leaves
    // open. For an upright box from (0, 0) to (612, 792) it is (0, 792); a rotated page gives
    // another corner.
    const Point topLeft = pageFromDisplayed(entry.box, entry.rotation, QPointF(0, 0));
    Point point = destination.point;
    if (!std::isfinite(point.x) || std::abs(point.x) >= kPdfUnspecified)
        point.x = topLeft.x;
    if (!std::isfinite(point.y) || std::abs(point.y) >= kPdfUnspecified)
        point.y = topLeft.y;
    const QPointF at = viewPointFromPage(index, point);
    // The point is relative to the view, so adding the origin gives its place in the layout, which
    // then becomes the view's top-left corner.
    setOrigin(QPointF(origin_) + at);
}

void PdfView::goToRect(const Rect &rect, const std::shared_ptr<PdfPage> &page)
{
    const int index = indexOf(page.get());
    if (index < 0 || rect.isNull())
        return;
    settleGeometry(index);
    showRow(layout_.rowOfPage(index));
    // Brought from view to layout coordinates, the ones clipBounds uses.
    const QRectF target = convertRectFromPage(rect, *page).translated(origin_);
    const QRectF clip = clipBounds();
    // Per axis: leave it when the rect is in view, else bring its near edge in (its start
    // when it is larger than the view), rounding so that the edge is inside.
    auto axis = [](double start, double length, double viewStart, double viewLength) {
        // Example for a view from 100 to 700: a rect from 680 to 720 scrolls it to 120, so that
        // 720 is the far edge; one from 50 to 80 scrolls it to 50; one from 200 to 300 leaves it
        // at 100.
        if (start >= viewStart && start + length <= viewStart + viewLength)
            return viewStart;
        if (length > viewLength || start < viewStart)
            return std::floor(start);
        return std::ceil(start + length - viewLength);
    };
    const double x = axis(target.left(), target.width(), clip.left(), clip.width());
    const double y = axis(target.top(), target.height(), clip.top(), clip.height());
    setOrigin(QPointF(x, y));
}

// Goes to the first span that has a page in this view and non-null bounds; later spans are not
// considered, and a selection without such a span leaves the view where it is.
void PdfView::goToSelection(const PdfSelection &selection)
{
    for (const PdfSelection::PageSpan &span : selection.spans()) {
        if (!span.page || indexOf(span.page.get()) < 0)
            continue;
        const Rect bounds = selection.bounds(*span.page);
        if (bounds.isNull())
            continue;
        // A match out of view comes to the middle of it, not to its edge, so that what
        // surrounds it shows too.
        const int index = indexOf(span.page.get());
        settleGeometry(index);
        showRow(layout_.rowOfPage(index));
        const QRectF target = convertRectFromPage(bounds, *span.page).translated(origin_);
        const QRectF clip = clipBounds();
        auto axis = [](double start, double length, double viewStart, double viewLength) {
            if (start >= viewStart && start + length <= viewStart + viewLength)
                return viewStart;
            if (length > viewLength)
                return std::floor(start);
            // A match 40 long at 1000 in a view of 600 gives 1000 + 20 - 300 = 720, with the same
            // room on both sides. Near the ends of the document setOrigin clamps this.
            return std::floor(start + length / 2 - viewLength / 2);
        };
        setOrigin(QPointF(axis(target.left(), target.width(), clip.left(), clip.width()),
                          axis(target.top(), target.height(), clip.top(), clip.height())));
        return;
    }
}

std::shared_ptr<PdfPage> PdfView::currentPage() const
{
    const int index = currentPageIndex();
    return index >= 0 ? pageObject(index) : nullptr;
}

std::optional<PdfDestination> PdfView::currentDestination() const
{
    const int index = currentPageIndex();
    if (index < 0)
        return std::nullopt;
    // The point is the view's top-left corner in the space of the current page, and may lie
    // outside that page. goToDestination puts the same point back in that corner.
    return PdfDestination(pageObject(index), pagePointFromView(index, QPointF(0, 0)));
}

std::vector<std::shared_ptr<PdfPage>> PdfView::visiblePages() const
{
    std::vector<std::shared_ptr<PdfPage>> result;
    for (int index : layout_.pagesIn(clipBounds()))
        result.push_back(pageObject(index));
    return result;
}

// ---------------------------------------------------------------------------------------
// Geometry

QRectF PdfView::viewRectOfPage(int index) const
{
    return layout_.pageRect(index).translated(-QPointF(origin_));
}

// Uses the scale of the last layout, not scale_. The page rectangles come from that layout, and
// scale_ may already hold a value that has not been laid out yet, as in setScaleFactor.
QPointF PdfView::viewPointFromPage(int index, Point point) const
{
    const PageEntry &entry = pages_[size_t(index)];
    const QPointF d = displayedFromPage(entry.box, entry.rotation, point);
    return viewRectOfPage(index).topLeft() + d * layout_.params().scale;
}

Point PdfView::pagePointFromView(int index, QPointF viewPoint) const
{
    const PageEntry &entry = pages_[size_t(index)];
    const double s = layout_.params().scale;
    // Inverse of viewPointFromPage. A scale that is not positive is replaced by 1 to avoid
    // dividing by zero.
    const QPointF d = (viewPoint - viewRectOfPage(index).topLeft()) / (s > 0 ? s : 1);
    return pageFromDisplayed(entry.box, entry.rotation, d);
}

std::shared_ptr<PdfPage> PdfView::pageForPoint(QPointF viewPoint, bool nearest) const
{
    const int index = layout_.pageAt(viewPoint + origin_, nearest);
    return index >= 0 ? pageObject(index) : nullptr;
}

int PdfView::placedIndexOf(const PdfPage *page) const
{
    const int index = indexOf(page);
    // Asking where a page is reads it (and the pages before it) first; what is shown stays.
    if (index >= readThrough_)
        const_cast<PdfView *>(this)->settleGeometry(index);
    return index;
}

Point PdfView::convertPointToPage(QPointF viewPoint, const PdfPage &page) const
{
    const int index = placedIndexOf(&page);
    return index >= 0 ? pagePointFromView(index, viewPoint) : Point{};
}

Rect PdfView::convertRectToPage(const QRectF &viewRect, const PdfPage &page) const
{
    const int index = placedIndexOf(&page);
    if (index < 0)
        return Rect::null();
    const QRectF r = viewRect.normalized();
    // Two opposite corners are enough, because pages turn by quarter turns and a rectangle stays
    // upright.
    const Point a = pagePointFromView(index, r.topLeft());
    const Point b = pagePointFromView(index, r.bottomRight());
    return Rect::fromCorners(a, b);
}

QPointF PdfView::convertPointFromPage(Point pagePoint, const PdfPage &page) const
{
    const int index = placedIndexOf(&page);
    return index >= 0 ? viewPointFromPage(index, pagePoint) : QPointF();
}

QRectF PdfView::convertRectFromPage(const Rect &pageRect, const PdfPage &page) const
{
    const int index = placedIndexOf(&page);
    if (index < 0 || pageRect.isNull())
        return {};
    const Rect r = pageRect.standardized();
    // The page's y axis points up and the view's down, so the smallest page corner is not the
    // smallest in the view; boundingRect sorts that out.
    const QPointF corners[2] = {viewPointFromPage(index, {r.minX(), r.minY()}),
                                viewPointFromPage(index, {r.maxX(), r.maxY()})};
    return boundingRect(corners, 2);
}

// ---------------------------------------------------------------------------------------
// Selection

void PdfView::setCurrentSelection(const PdfSelection &selection)
{
    // Clearing what is already empty is silent. Otherwise the signal goes out even if the new
    // selection equals the old one.
    if (selection.isEmpty() && selection_.isEmpty())
        return;
    selection_ = selection;
    viewport()->update();
    emit selectionChanged();
}

void PdfView::clearSelection()
{
    setCurrentSelection(PdfSelection());
}

void PdfView::selectAll()
{
    PdfSelection all;
    // Fetches the text of each page, so the time grows with the document. Pages without an object
    // or without characters add nothing.
    for (size_t i = 0; i < pages_.size(); ++i) {
        const std::shared_ptr<PdfPage> &page = pageObject(int(i));
        if (!page)
            continue;
        const std::shared_ptr<const PdfTextPage> text = page->textPage();
        if (text && text->count() > 0)
            all.add(text->selection(0, text->count()));
    }
    setCurrentSelection(all);
}

void PdfView::copy()
{
    if (selection_.isEmpty() || (document_ && !document_->allowsCopying()))
        return;
    const QString text = selection_.string();
    // A selection that yields no text leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void PdfView::setHighlightedSelections(std::vector<PdfSelection> selections)
{
    highlights_ = std::move(selections);
    viewport()->update();
}

PdfSelection PdfView::selectionBetween(int fromIndex, Point from, int toIndex, Point to) const
{
    if (fromIndex == toIndex) {
        const std::shared_ptr<PdfPage> &page = pageObject(fromIndex);
        return page ? page->selection(from, to) : PdfSelection();
    }
    if (fromIndex > toIndex) {
        // Index and point are swapped together, so dragging upwards gives the same selection as
        // dragging down between the same two places.
        std::swap(fromIndex, toIndex);
        std::swap(from, to);
    }
    // From the first point to the end of its page, whole pages between, and the last page
    // up to the second point.
    PdfSelection result;
    for (int index = fromIndex; index <= toIndex; ++index) {
        const std::shared_ptr<PdfPage> &page = pageObject(index);
        const std::shared_ptr<const PdfTextPage> text = page ? page->textPage() : nullptr;
        if (!text || text->count() == 0)
            continue;
        int start = 0, end = text->count();
        if (index == fromIndex)
            start = std::max(0, text->nearestCharacter(from));
        // The character nearest to the end point is included, hence the 1 added. Should no
        // character be found, given as -1, the end is 0 and this page adds nothing.
        if (index == toIndex)
            end = text->nearestCharacter(to) + 1;
        if (end > start)
            result.add(text->selection(start, end - start));
    }
    return result;
}

void PdfView::pressForSelection(QMouseEvent *event, int clickCount)
{
    const QPointF pos = event->position();
    // Forgets any earlier drag. Word and line selections return without starting a new one, so
    // moving the mouse afterwards does not alter them.
    drag_ = {};
    const int index = layout_.pageAt(pos + origin_, false);
    if (clickCount >= 2) {
        if (index < 0)
            return;
        const std::shared_ptr<PdfPage> &page = pageObject(index);
        if (!page)
            return;
        const Point point = pagePointFromView(index, pos);
        setCurrentSelection(clickCount == 2 ? page->selectionForWord(point) : page->selectionForLine(point));
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    if (extend && anchorPage_.expired() && !selection_.isEmpty()) {
        // Extend from the start of a selection made elsewhere (a search result, select all).
        for (const PdfSelection::PageSpan &span : selection_.spans()) {
            if (span.page && indexOf(span.page.get()) >= 0 && !span.chars.empty()) {
                anchorPage_ = span.page;
                // The middle of the first character is used, a point that falls back on that same
                // character.
                anchorPoint_ = span.chars.front().ch.rect.center();
                break;
            }
        }
    }
    const int anchorIndex = indexOf(anchorPage_.lock().get());
    if (extend && anchorIndex >= 0) {
        // An extension may end beside a page, so the nearest one is taken, whereas a plain press
        // has to hit a page.
        const int to = index >= 0 ? index : layout_.pageAt(pos + origin_, true);
        if (to >= 0)
            setCurrentSelection(selectionBetween(anchorIndex, anchorPoint_, to, pagePointFromView(to, pos)));
        drag_.active = true;
        // The selection has already changed, so the drag goes on at once without waiting for the
        // start distance.
        drag_.moved = true;
        drag_.pressPos = pos;
        return;
    }
    clearSelection();
    if (index < 0) {
        // A press outside the pages also drops the anchor, so a later Shift-click does not extend
        // from an old place.
        anchorPage_.reset();
        return;
    }
    // Held weakly and in page space: scrolling or zooming during a drag leaves the anchor in
    // place, and a page that goes away simply ends the extension.
    anchorPage_ = pageObject(index);
    anchorPoint_ = pagePointFromView(index, pos);
    drag_.active = true;
    drag_.pressPos = pos;
}

// ---------------------------------------------------------------------------------------
// Events

bool PdfView::viewMousePressEvent(QMouseEvent *, int)
{
    // False means the event was not taken, and the caller goes on with the view's own handling;
    // true would end it there. The other hooks below work the same way.
    return false;
}

bool PdfView::viewMouseMoveEvent(QMouseEvent *)
{
    return false;
}

bool PdfView::viewMouseReleaseEvent(QMouseEvent *)
{
    return false;
}

bool PdfView::viewWheelEvent(QWheelEvent *)
{
    return false;
}

bool PdfView::viewKeyPressEvent(QKeyEvent *)
{
    return false;
}

// Called by paintPage after everything else on the page, between a save and a restore of the
// painter. The rectangle is in view coordinates and not rounded to pixels.
void PdfView::drawPageOverlay(QPainter &, const std::shared_ptr<PdfPage> &, const QRectF &) {}

void PdfView::mousePressEvent(QMouseEvent *event)
{
    // Qt reports the second click as a double-click event; a press soon after it, close by,
    // is the third.
    int clicks = 1;
    if (lastDoubleClick_.isValid()
        && lastDoubleClick_.elapsed() <= QApplication::styleHints()->mouseDoubleClickInterval()
        && (event->position() - lastDoubleClickPos_).manhattanLength() <= QApplication::startDragDistance())
        clicks = 3;
    // Used up by this press, so a fourth click counts as a single one again.
    lastDoubleClick_.invalidate();
    cancelPendingLink();
    linkPress_ = {};
    // A press anywhere but on the field's editor leaves the field.
    endFormFieldEditing();
    if (viewMousePressEvent(event, clicks))
        return;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Links and fields come before text, so a press on one of them does not start a selection.
    if (pressOnLinkOrField(event, clicks))
        return;
    pressForSelection(event, clicks);
}

void PdfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Starts the time and place that mousePressEvent uses to recognize a third click.
    lastDoubleClick_.start();
    lastDoubleClickPos_ = event->position();
    // The first click's link waits for this: a double-click is not a click on the link.
    cancelPendingLink();
    linkPress_ = {};
    endFormFieldEditing();
    if (viewMousePressEvent(event, 2))
        return;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    if (pressOnLinkOrField(event, 2))
        return;
    pressForSelection(event, 2);
}

void PdfView::mouseMoveEvent(QMouseEvent *event)
{
    if (viewMouseMoveEvent(event))
        return;
    const QPointF pos = event->position();
    // With no selection drag going on, a move only updates the cursor and tool tip.
    if (!(event->buttons() & Qt::LeftButton) || !drag_.active) {
        updateCursor(pos);
        return;
    }
    // Small movements during a click don't count as a drag. Once the distance has been passed the
    // drag stays one, even when the pointer returns to where it started.
    if (!drag_.moved && (pos - drag_.pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    drag_.moved = true;
    // Looked up on each move, because the anchor's page may have been removed since the press.
    const int anchorIndex = indexOf(anchorPage_.lock().get());
    const int index = layout_.pageAt(pos + origin_, true);
    if (anchorIndex < 0 || index < 0)
        return;
    setCurrentSelection(selectionBetween(anchorIndex, anchorPoint_, index, pagePointFromView(index, pos)));
}

void PdfView::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared before the hook runs, so a press is used once even when the hook takes the
    // release.
    const LinkPress press = std::exchange(linkPress_, LinkPress{});
    if (viewMouseReleaseEvent(event))
        return;
    if (event->button() == Qt::LeftButton) {
        // The link is followed only when the button comes up about where it went down and no
        // selection was dragged.
        const bool inPlace = !drag_.moved
            && (event->position() - press.pos).manhattanLength() < QApplication::startDragDistance();
        if (press.active && inPlace && press.link.followable) {
            pendingLink_ = press.link;
            // Waits out the double-click interval; another press or a double-click before then
            // cancels it.
            linkTimer_->start(QApplication::styleHints()->mouseDoubleClickInterval());
        }
        drag_ = {};
    } else {
        QAbstractScrollArea::mouseReleaseEvent(event);
    }
}

// Picks the cursor by precedence: form field, then link, then text. A field that cannot be filled
// still covers the link or text under it and shows the arrow.
void PdfView::updateCursor(QPointF viewPoint)
{
    const int index = layout_.pageAt(viewPoint + origin_, false);
    QString tip;
    Qt::CursorShape shape = Qt::ArrowCursor;
    std::optional<LinkHit> link;
    std::optional<PdfFormWidget> widget;
    if (followsLinksAndFields()) {
        widget = formWidgetAt(viewPoint, nullptr);
        if (!widget)
            link = linkAt(viewPoint);
    }
    if (widget && widget->isFillable()) {
        shape = widget->kind == PdfFormFieldKind::text ? Qt::IBeamCursor : Qt::PointingHandCursor;
    } else if (link && link->followable) {
        shape = Qt::PointingHandCursor;
        if (!link->destination)
            tip = link->url.toDisplayString();
    } else if (!widget && index >= 0 && pageObject(index)
               && pageObject(index)->characterIndex(pagePointFromView(index, viewPoint)) >= 0) {
        shape = Qt::IBeamCursor;
    }
    viewport()->setCursor(shape);
    // Set only when it differs, as moves arrive constantly.
    if (viewport()->toolTip() != tip)
        viewport()->setToolTip(tip);
}

void PdfView::wheelEvent(QWheelEvent *event)
{
    if (viewWheelEvent(event))
        return;
    const int dy = event->angleDelta().y();
    // In a continuous layout the rows follow each other on one surface, so ordinary scrolling is
    // enough.
    if (!layout_.isContinuous() && dy != 0) {
        // At the end of the page shown, the wheel turns to the next one (and back).
        const int maxY = verticalScrollBar()->maximum();
        // A negative delta scrolls down. The row turns only from its very end; before that the
        // event goes to the base class and scrolls.
        if (dy < 0 && origin_.y() >= maxY && currentRow_ + 1 < layout_.rowCount()) {
            showRow(currentRow_ + 1);
            setOrigin(QPointF(origin_.x(), 0));
            event->accept();
            return;
        }
        if (dy > 0 && origin_.y() <= 0 && currentRow_ > 0) {
            showRow(currentRow_ - 1);
            // The maximum is read after showRow, so it is that of the row now shown, and turning
            // back arrives at its bottom.
            setOrigin(QPointF(origin_.x(), verticalScrollBar()->maximum()));
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Scrolls by view pixels, positive `dy` being down, the opposite of a wheel delta. Page keys and
// Space pass `flipsRows` and turn to the next row at the end; the arrow keys stop there.
void PdfView::scrollByKey(int dx, int dy, bool flipsRows)
{
    if (flipsRows && !layout_.isContinuous()) {
        if (dy > 0 && origin_.y() >= verticalScrollBar()->maximum() && currentRow_ + 1 < layout_.rowCount()) {
            showRow(currentRow_ + 1);
            setOrigin(QPointF(origin_.x(), 0));
            return;
        }
        if (dy < 0 && origin_.y() <= 0 && currentRow_ > 0) {
            showRow(currentRow_ - 1);
            setOrigin(QPointF(origin_.x(), verticalScrollBar()->maximum()));
            return;
        }
    }
    setOrigin(QPointF(origin_ + QPoint(dx, dy)));
}

void PdfView::keyPressEvent(QKeyEvent *event)
{
    // A form field gets the key first, then the hook, and only then the view's own shortcuts and
    // scrolling.
    if (fieldKeyPress(event))
        return;
    if (viewKeyPressEvent(event))
        return;
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // The same step as the vertical bar's page step.
    const int page = std::max(1, int(viewportSize_.height()) - kPageOverlap);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Up:
        scrollByKey(0, -kLineStep, false);
        return;
    case Qt::Key_Down:
        scrollByKey(0, kLineStep, false);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (horizontalScrollBar()->maximum() > 0) {
            scrollByKey(direction * kLineStep, 0, false);
            return;
        }
        // Nothing to scroll across: the arrows turn pages.
        const int current = currentPageIndex();
        if (current < 0)
            return;
        // Moves by rows, not pages, so that pages shown side by side turn together. Beyond the
        // first or last row the key does nothing.
        const int row = layout_.rowOfPage(current) + direction;
        if (row >= 0 && row < layout_.rowCount())
            goToPage(pageObject(layout_.firstPageOfRow(row)));
        return;
    }
    case Qt::Key_PageUp:
        scrollByKey(0, -page, true);
        return;
    case Qt::Key_PageDown:
        scrollByKey(0, page, true);
        return;
    case Qt::Key_Space:
        scrollByKey(0, shift ? -page : page, true);
        return;
    case Qt::Key_Home:
        if (!pages_.empty())
            goToPage(pageObject(0));
        return;
    case Qt::Key_End:
        if (!pages_.empty()) {
            // In a continuous layout this does nothing and the maximum is the end of the document.
            // If reading the last pages then changes their sizes, restoreTop keeps the view at the
            // end.
            showRow(layout_.rowCount() - 1);
            setOrigin(QPointF(origin_.x(), verticalScrollBar()->maximum()));
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------------------
// Painting

void PdfView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Covers everything exposed, gaps included, which the opaque-paint attribute set in the
    // constructor requires.
    painter.fillRect(event->rect(), background_);
    // The layout works in its own coordinates, so the exposed rectangle is moved by the scroll
    // position.
    const QRectF area = QRectF(event->rect()).translated(QPointF(origin_));
    for (int index : layout_.pagesIn(area)) {
        if (!pageObject(index))
            continue;
        paintPage(painter, index, viewRectOfPage(index));
    }
    // The first screen is up: the pages not yet read are read in the time left over.
    if (readThrough_ < int(pages_.size()) && !geometryTimer_->isActive())
        geometryTimer_->start();
}

// A faint line just outside the page. Over an opaque background it is drawn as four opaque
// strips of the background darkened as the line would darken it: Qt blends a translucent
// stroke this long in pieces on its own worker threads and waits for them, and when those
// threads are slow to get the processor, so is the frame.
void PdfView::paintPageFrame(QPainter &painter, const QRectF &page) const
{
    constexpr int kAlpha = 70;
    if (background_.alpha() != 255) {
        painter.save();
        painter.setPen(QPen(QColor(0, 0, 0, kAlpha), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.restore();
        return;
    }
    // Blends black over one colour channel; adding 127 rounds to the nearest value. A channel of
    // 200 gives (200 * 185 + 127) / 255 = 145.
    const auto darker = [](int channel) { return (channel * (255 - kAlpha) + 127) / 255; };
    const QColor line(darker(background_.red()), darker(background_.green()), darker(background_.blue()));
    const double l = page.left(), t = page.top(), w = page.width(), h = page.height();
    // The top and bottom strips include the corners and the side strips lie between them, so no
    // pixel is covered twice.
    painter.fillRect(QRectF(l - 1, t - 1, w + 2, 1), line);
    painter.fillRect(QRectF(l - 1, t + h, w + 2, 1), line);
    painter.fillRect(QRectF(l - 1, t, 1, h), line);
    painter.fillRect(QRectF(l + w, t, 1, h), line);
}

void PdfView::paintPage(QPainter &painter, int index, const QRectF &rect)
{
    const PageEntry &entry = pages_[size_t(index)];
    const PdfViewRenderCache::Entry *picture = cache_.find(entry.page.get());
    // Whole view pixels keep the picture's edges sharp and the frame next to them.
    const QRectF aligned(QPointF(std::round(rect.left()), std::round(rect.top())),
                         QSizeF(std::round(rect.width()), std::round(rect.height())));
    const double wanted = renderScaleFor(index);
    // An exact picture belongs to the page's present content and to the scale wanted now. Any
    // other is still shown, stretched, until its replacement arrives.
    const bool exact = picture && picture->generation == entry.generation && sameScale(picture->scale, wanted);
    if (picture) {
        startup::firstPagePainted();
        if (exact) {
            // Drawn pixel for pixel (the picture's size may differ from the rect's by rounding).
            const QSizeF size = QSizeF(picture->image.size()) * (layout_.params().scale / picture->scale);
            // At view scale 1.5 on a display of ratio 2 the picture was made at 3: a page 612 wide
            // is 1836 pixels, drawn 1836 * 1.5 / 3 = 918 wide.
            painter.drawImage(QRectF(aligned.topLeft(), size), picture->image);
        } else {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(aligned, picture->image);
            painter.restore();
        }
    } else {
        painter.fillRect(aligned, Qt::white);
    }
    // Painting itself asks for what is missing. Repeated calls cost little, because one pump is
    // scheduled at a time.
    if (!exact)
        scheduleRenders();
    // A page still without a picture gets a frame even with page breaks off.
    if (pageBreaks_ || !picture)
        paintPageFrame(painter, aligned);

    painter.save();
    painter.setClipRect(aligned);
    // Multiplying darkens the paper but leaves black text black, so highlighted words stay
    // readable.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const PdfSelection &highlight : highlights_) {
        const QColor color = highlight.color().isValid() ? highlight.color() : QColor(255, 230, 0, 140);
        paintSelection(painter, highlight, index, color);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor selectionColor = palette().color(QPalette::Highlight);
    // The selection is painted normally over the picture, so it has to be translucent for the text
    // to show through.
    selectionColor.setAlpha(110);
    paintSelection(painter, selection_, index, selectionColor);
    painter.restore();
    paintFieldFocus(painter, index);

    painter.save();
    drawPageOverlay(painter, entry.page, rect);
    painter.restore();
}

// Characters are gathered into one rectangle per line before filling. Filling them one by one with
// a translucent colour would leave darker bands wherever their boxes overlap.
void PdfView::paintSelection(QPainter &painter, const PdfSelection &selection, int index, const QColor &color)
{
    const PdfPage *page = pageObject(index).get();
    for (const PdfSelection::PageSpan &span : selection.spans()) {
        if (span.page.get() != page)
            continue;
        // One rect per text line, the union of its characters.
        int line = -1;
        Rect lineRect = Rect::null();
        auto flush = [&] {
            if (!lineRect.isNull())
                painter.fillRect(convertRectFromPage(lineRect, *page), color);
            lineRect = Rect::null();
        };
        for (const PdfSelection::Entry &entry : span.chars) {
            // An empty box has nothing to paint and must not start a new line.
            if (entry.ch.rect.isEmpty())
                continue;
            if (entry.ch.line != line) {
                flush();
                line = entry.ch.line;
            }
            lineRect = lineRect.isNull() ? entry.ch.rect.standardized() : lineRect.unionWith(entry.ch.rect);
        }
        // The last line has no following one to trigger its fill.
        flush();
    }
}

// ---------------------------------------------------------------------------------------
// Rendering

double PdfView::renderScaleFor(int index) const
{
    // Device pixels per view pixel; without it pictures would look blurred on a high-density
    // display.
    const double ratio = viewport()->devicePixelRatioF();
    double scale = layout_.params().scale * ratio;
    // One picture never takes more than a quarter of the cache: at extreme zoom the page is
    // rendered at a lower resolution and stretched rather than evicting everything else.
    const QSizeF size = layout_.pageSize(index);
    const double area = size.width() * size.height();
    if (area > 0) {
        // A quarter of the cache at four bytes a pixel. A 64 MB cache allows 4,194,304 pixels; a
        // 612 by 792 page then has a cap of about 2.94, so a scale of 4 is rendered at 2.94 and
        // stretched.
        const double maxPixels = double(cache_.limit()) / 4 / 4;
        const double cap = std::sqrt(maxPixels / area);
        scale = std::min(scale, cap);
    }
    return scale;
}

// Many calls within one event-loop turn lead to one pump, and nothing is rendered here, so it may
// be called from painting.
void PdfView::scheduleRenders()
{
    if (pumpScheduled_ || pages_.empty())
        return;
    pumpScheduled_ = true;
    QTimer::singleShot(0, this, &PdfView::pumpRenders);
}

void PdfView::pumpRenders()
{
    // Cleared at the start so that the pump can schedule itself again further down.
    pumpScheduled_ = false;
    if (pages_.empty())
        return;
    // What is on screen first, then a screenful below and one above.
    const QRectF clip = clipBounds();
    std::vector<int> order = layout_.pagesIn(clip);
    // Indexes below this count are on screen and get the higher priority when submitted.
    const size_t visibleCount = order.size();
    // Otherwise the layout holds only the row shown, and there is nothing to render ahead.
    if (layout_.isContinuous()) {
        const std::vector<int> below = layout_.pagesIn(clip.translated(0, clip.height()));
        const std::vector<int> above = layout_.pagesIn(clip.translated(0, -clip.height()));
        for (const std::vector<int> *more : {&below, &above}) {
            for (int index : *more) {
                if (std::find(order.begin(), order.end(), index) == order.end())
                    order.push_back(index);
            }
        }
    }
    // Kept after the pump, because onRendered hands this set to the cache with each new picture.
    wanted_.clear();
    for (int index : order)
        wanted_.insert(pageObject(index).get());
    // Pages scrolled away from don't get rendered.
    for (auto it = inFlight_.begin(); it != inFlight_.end();) {
        if (wanted_.count(it->first)) {
            ++it;
            continue;
        }
        // The worker is told to stop and the ticket is forgotten, so a result that still arrives
        // is ignored.
        it->second.cancel->cancel();
        tickets_.erase(it->second.ticket);
        it = inFlight_.erase(it);
    }

    QElapsedTimer budget;
    budget.start();
    for (size_t i = 0; i < order.size(); ++i) {
        const int index = order[i];
        const PageEntry &entry = pages_[size_t(index)];
        const PdfPage *page = pageObject(index).get();
        if (!page)
            continue;
        const double scale = renderScaleFor(index);
        const PdfViewRenderCache::Entry *picture = cache_.find(page);
        if (picture && picture->generation == entry.generation && sameScale(picture->scale, scale))
            continue;
        const auto failed = failed_.find(page);
        // A failure at the same generation and scale is not tried again. Since painting keeps
        // asking for missing pictures, the page would otherwise be requested over and over.
        if (failed != failed_.end() && failed->second.first == entry.generation && sameScale(failed->second.second, scale))
            continue;
        const auto running = inFlight_.find(page);
        if (running != inFlight_.end()) {
            // A request for the present content and scale is left to finish; an outdated one is
            // cancelled and replaced.
            if (running->second.generation == entry.generation && sameScale(running->second.scale, scale))
                continue;
            cancelRender(page);
        }
        if (budget.elapsed() >= kSnapshotBudgetMs) {
            // Taking snapshots is main-thread work: leave the rest to the next turn.
            scheduleRenders();
            break;
        }
        // Taken here on the main thread; the worker gets the snapshot, not the page object.
        std::shared_ptr<const PdfPageSnapshot> snapshot = entry.page->snapshot();
        if (!snapshot) {
            // A page that gives no snapshot is recorded as failed, which stops further attempts
            // until it changes or another scale is wanted.
            failed_[page] = {entry.generation, scale};
            continue;
        }
        PdfViewRenderer::Request request;
        // Each request has its own number, so a late result of a cancelled one cannot pass for
        // that of a newer request for the same page.
        request.ticket = nextTicket_++;
        request.snapshot = std::move(snapshot);
        request.options = PdfRenderOptions::atScale(scale, box_);
        request.cancel = std::make_shared<PdfRenderCancel>();
        request.priority = i < visibleCount ? 1 : 0;
        // Both tables are filled before the request is submitted, so its result finds its ticket.
        inFlight_[page] = InFlight{request.ticket, entry.generation, scale, request.cancel};
        tickets_[request.ticket] = page;
        renderer_->submit(std::move(request));
    }
}

void PdfView::onRendered(quint64 ticket, const QImage &image)
{
    const auto t = tickets_.find(ticket);
    // The request was cancelled or replaced in the meantime.
    if (t == tickets_.end())
        return;
    const PdfPage *page = t->second;
    tickets_.erase(t);
    const auto running = inFlight_.find(page);
    if (running == inFlight_.end() || running->second.ticket != ticket)
        return;
    // Copied, because erasing the entry invalidates the iterator.
    const InFlight done = running->second;
    inFlight_.erase(running);
    const int index = indexOf(page);
    if (index < 0)
        return;
    if (image.isNull()) {
        // Recorded with the generation and scale of the request, the pair pumpRenders compares
        // before trying again.
        failed_[page] = {done.generation, done.scale};
    } else {
        failed_.erase(page);
        cache_.insert({page, done.generation, done.scale, image}, wanted_);
    }
    // Only this page is repainted, widened by one pixel on each side for the frame drawn just
    // outside it.
    viewport()->update(viewRectOfPage(index).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Removes the request from both tables together; they describe the same set of requests.
// Cancelling a page that has none is harmless.
void PdfView::cancelRender(const PdfPage *page)
{
    const auto it = inFlight_.find(page);
    if (it == inFlight_.end())
        return;
    it->second.cancel->cancel();
    tickets_.erase(it->second.ticket);
    inFlight_.erase(it);
}

void PdfView::cancelAllRenders()
{
    for (auto &[page, request] : inFlight_)
        request.cancel->cancel();
    inFlight_.clear();
    tickets_.clear();
}

// Keeps requests for pages on screen and drops the rest, including those made ahead for the
// screens above and below.
void PdfView::cancelPendingRequests()
{
    std::unordered_set<const PdfPage *> onScreen;
    // A page without its object yet has no render to keep.
    for (int index : layout_.pagesIn(clipBounds()))
        onScreen.insert(pages_[size_t(index)].page.get());
    // Collected first, because cancelRender erases from the table being walked.
    std::vector<const PdfPage *> off;
    for (const auto &[page, request] : inFlight_) {
        if (!onScreen.count(page))
            off.push_back(page);
    }
    for (const PdfPage *page : off)
        cancelRender(page);
}

void PdfView::setRenderCacheLimit(qint64 bytes)
{
    cache_.setLimit(std::max<qint64>(0, bytes));
    // The limit also caps the render scale, so a repaint finds pictures that are no longer exact
    // and requests new ones.
    viewport()->update();
}

int PdfView::pendingRenderCount() const
{
    // A scheduled pump counts as one, since it may still submit requests; zero means that nothing
    // is running or about to be looked for.
    return int(inFlight_.size()) + (pumpScheduled_ ? 1 : 0);
}

} // namespace qmd
