/*
 * Lays out, paints and scrolls one column of page thumbnails and exposes it to assistive tools.
 * relayout() rebuilds items_ on a resize or a document signal; a timer then runs
 * readMoreGeometry() in slices until each item has its own height. Painting, hit testing and the
 * accessible rectangles all work from items_ less the scroll bar's value, so after heights change
 * placeItems() must run first, then updateScrollRange(), and only then may a scroll position be
 * set. Clicks, page keys and the accessible press action meet in goToPage(), which only tells the
 * app state; the list scrolls when the tab's page index changes.
 */
#include "panels/PageList.h"

#include "panels/ThumbnailCache.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "theme/CardStyles.h"
#include "theme/Compat.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace qmd {

namespace {

constexpr int kTopPadding = 6;
constexpr int kBottomPadding = 6 + 16;
constexpr int kCaptionSpacing = 6;
constexpr qreal kCornerRadius = 8;
constexpr int kScrollMs = 150;
// Pages whose geometry is read as the list is laid out; the rest are read after, in slices
// of at most this many milliseconds between other events. Reading a long document's whole
// page tree at once held its opening up.
constexpr int kReadAtOnce = 200;
constexpr int kReadBudgetMs = 8;

// Width over height of a page's cell: the crop box's proportions, never wider than 5 : 1;
// a box one point wide or less counts as portrait 1 : 1.3.
double cellAspect(const PdfPageGeometry &geometry)
{
    const Rect crop = geometry.bounds(PdfDisplayBox::Crop);
    // The result is height over width, the factor faceHeight() applies to the face's width. A 612
    // by 792 crop box gives about 1.29; a 1000 by 100 one gives 0.1, which is raised to 0.2.
    const double aspect = crop.width() > 1 ? crop.height() / crop.width() : 1.3;
    return std::max(0.2, aspect);
}

QFont captionFont(bool current)
{
    return Theme::systemFont(12, current ? QFont::DemiBold : QFont::Normal);
}

QString pageName(int index)
{
    return QStringLiteral("Page %1").arg(index + 1);
}

// One thumbnail as assistive tools see it: a list item named after its page, selected while
// it is the current page; pressing it goes to the page.
class ThumbnailAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ThumbnailAccessible(PageList *list, int index) : list_(list), index_(index) {}

    // The index is fixed while the page count can shrink, so an interface past the new end reports
    // itself invalid, and becomes valid again if the count grows back.
    bool isValid() const override { return list_ && index_ < list_->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? pageName(index_) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!list_)
            return {};
        // An index past the end yields a null rectangle here, and the same null rectangle makes
        // state() report the item as off screen.
        const QRect face = list_->faceRect(index_);
        return QRect(list_->viewport()->mapToGlobal(face.topLeft()), face.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        const bool current = list_ && list_->tab() && list_->tab()->currentPageIndex() == index_;
        state.selected = current;
        state.focused = current && list_->hasFocus();
        state.offscreen = !list_ || !list_->viewport()->rect().intersects(list_->faceRect(index_));
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && list_)
            list_->goToPage(index_);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Becomes null when the list is destroyed, which the methods above test before using it, since
    // a tool may ask for this interface later than that.
    QPointer<PageList> list_;
    int index_;
};

// The list with one child per page; the children are made on demand and kept, one per page.
class PageListAccessible : public QAccessibleWidget {
public:
    explicit PageListAccessible(PageList *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~PageListAccessible() override
    {
        // The children return no QObject, so Qt cannot drop them along with one; they are removed
        // by their registered ids.
        for (const QAccessible::Id id : children_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Fills the vector up to the index asked for, so that a child's position is its page
        // index: child(5) on an empty vector registers 0 to 5. The vector does not shrink with the
        // document; the range check above hides the surplus.
        while (int(children_.size()) <= index)
            children_.push_back(QAccessible::registerAccessibleInterface(
                new ThumbnailAccessible(list(), int(children_.size()))));
        return QAccessible::accessibleInterface(children_[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Compares only children already made, so looking one up creates none.
        for (size_t i = 0; i < children_.size(); ++i)
            if (QAccessible::accessibleInterface(children_[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // indexAt() accepts faces only, so a point on a caption or in a gap has no child.
        const int index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->tab() ? child(list()->tab()->currentPageIndex()) : nullptr;
    }

private:
    PageList *list() const { return static_cast<PageList *>(widget()); }
    mutable std::vector<QAccessible::Id> children_;
};

QAccessibleInterface *pageListAccessible(const QString &className, QObject *object)
{
    // Qt offers a factory objects of other classes too; the name has to match before the cast, and
    // null leaves the object to other factories.
    if (className == QLatin1String("qmd::PageList") && object && object->isWidgetType())
        return new PageListAccessible(static_cast<PageList *>(object));
    return nullptr;
}

// In place before any list exists: an interface asked for while a list is being made is
// kept for the list's life.
const bool pageListAccessibleInstalled = [] {
    QAccessible::installFactory(pageListAccessible);
    return true;
}();

} // namespace

PageList::PageList(std::shared_ptr<AppState> appState, std::shared_ptr<PDFTabDocument> tab, QWidget *parent)
    : QAbstractScrollArea(parent), appState_(std::move(appState)), tab_(std::move(tab))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hiddenScrollBackground(this);
    setAccessibleName(QStringLiteral("Pages"));
    setFocusPolicy(Qt::StrongFocus);
    scroll_ = new QVariantAnimation(this);
    scroll_->setDuration(kScrollMs);
    scroll_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));

    PDFTabDocument *tab_raw = tab_.get();
    connect(tab_raw, &PDFTabDocument::changed, viewport(), qOverload<>(&QWidget::update));
    connect(&tab_raw->history(), &PDFHistoryController::changed, viewport(), qOverload<>(&QWidget::update));
    // The getter holds a raw pointer; tab_ keeps that object alive as long as the list.
    onChangeCompat(tab_raw, &PDFTabDocument::changed, this, [tab_raw] { return tab_raw->currentPageIndex(); },
                   [this](int index) { scrollToCentre(index); });
    if (const std::shared_ptr<PdfDocument> &document = tab_->pdfDocument()) {
        connect(document.get(), &PdfDocument::pageInserted, this, &PageList::relayout);
        connect(document.get(), &PdfDocument::pageRemoved, this, &PageList::relayout);
        connect(document.get(), &PdfDocument::pageChanged, this, &PageList::relayout);
        connect(document.get(), &PdfDocument::pagesReread, this, &PageList::relayout);
    }
    connect(&ThumbnailCache::shared(), &ThumbnailCache::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
    geometryTimer_ = new QTimer(this);
    // Single shot, so each slice has to ask for the next one and the reading ends by itself once
    // all pages are done. The zero interval runs a slice as soon as the event loop is free.
    geometryTimer_->setSingleShot(true);
    geometryTimer_->setInterval(0);
    connect(geometryTimer_, &QTimer::timeout, this, &PageList::readMoreGeometry);
    // Comes after the timer is made, because a document of more than 200 pages starts it from
    // here.
    relayout();
}

PageList::~PageList() = default;

int PageList::captionHeight() const
{
    // Measured in the heavier font for all captions, so a page becoming current does not shift the
    // rows below it.
    return QFontMetrics(captionFont(true)).height();
}

void PageList::relayout()
{
    const std::shared_ptr<PdfDocument> &document = tab_->pdfDocument();
    // The stated count, as the page view lays out: checking it walks the whole page tree, and
    // a count found wrong comes back here through pagesReread.
    const int pages = document ? document->statedPageCount() : 0;
    items_.assign(size_t(pages), Item{});
    // Progress survives a new layout, within the new page count. With 1000 pages the first call
    // gives 200; if 600 have been read by the time of a resize, those 600 are measured again at
    // once and 400 stand in. With 150 pages all are read here.
    readThrough_ = std::min(pages, std::max(readThrough_, kReadAtOnce));
    // The loop runs upwards, so the first item has its height before a later one copies it.
    for (int i = 0; i < pages; ++i)
        items_[size_t(i)].height = i < readThrough_ || i == 0 ? faceHeight(i) : items_.front().height;
    placeItems();
    updateScrollRange();
    viewport()->update();
    if (readThrough_ < pages)
        geometryTimer_->start();
}

// Needs a document: callers come here only for an index within the laid out pages. With a viewport
// 200 wide the face is 200 - 36 = 164 wide, and a 612 by 792 page becomes 212 high. A page without
// geometry gets the fixed placeholder height.
int PageList::faceHeight(int index) const
{
    const int width = std::max(1, viewport()->width() - 2 * kSidePadding);
    const PdfPageGeometry geometry = tab_->pdfDocument()->pageGeometry(index);
    return geometry.exists ? int(std::lround(width * cellAspect(geometry))) : kPlaceholderHeight;
}

void PageList::placeItems()
{
    // With captions 15 high the step is 6 + 15 + 16 = 37, so faces 212 high start at 6, 255 and
    // 504. The step is positive, which keeps the tops in rising order, and the binary searches
    // over items_ depend on that.
    const int step = kCaptionSpacing + captionHeight() + kItemSpacing;
    int top = kTopPadding;
    for (Item &item : items_) {
        item.top = top;
        top += item.height + step;
    }
}

void PageList::readMoreGeometry()
{
    // Also covers an empty list, as 0 >= 0 returns, so the anchor below refers to an existing
    // item.
    if (!tab_->pdfDocument() || readThrough_ >= count())
        return;
    // The thumbnail at the top of the view stays where it is as the pages above it take
    // their own shapes.
    const int value = verticalScrollBar()->value();
    // Finds the first item starting below the scroll position; the one before it is the anchor.
    // With tops 6, 255 and 504 and a value of 300, the anchor is item 1 and the offset 45. At
    // value 0 no item starts above, so item 0 serves with offset -6.
    const auto next = std::upper_bound(items_.begin(), items_.end(), value,
                                       [](int y, const Item &item) { return y < item.top; });
    const int anchor = std::max(0, int(next - items_.begin()) - 1);
    const int offset = value - items_[size_t(anchor)].top;
    QElapsedTimer budget;
    budget.start();
    bool resized = false;
    while (readThrough_ < count() && budget.elapsed() < kReadBudgetMs) {
        // The clock is read between batches of up to 64 pages, and a batch once begun runs to its
        // end.
        for (const int end = std::min(count(), readThrough_ + 64); readThrough_ < end; ++readThrough_) {
            const int height = faceHeight(readThrough_);
            resized = resized || height != items_[size_t(readThrough_)].height;
            items_[size_t(readThrough_)].height = height;
        }
    }
    if (resized) {
        placeItems();
        // The range has to grow before the value is restored, because the scroll bar clamps a
        // value to its current maximum.
        updateScrollRange();
        // A running animation writes the scroll bar itself at its next step, so a value set here
        // would be overwritten.
        if (scroll_->state() != QAbstractAnimation::Running)
            verticalScrollBar()->setValue(items_[size_t(anchor)].top + offset);
        viewport()->update();
    }
    if (readThrough_ < count())
        geometryTimer_->start();
}

int PageList::contentHeight() const
{
    if (items_.empty())
        return kTopPadding + kBottomPadding;
    const Item &last = items_.back();
    // The last caption is followed by the bottom padding instead of the item spacing. Two faces
    // 212 high with 15 high captions give 255 + 212 + 6 + 15 + 22 = 510.
    return last.top + last.height + kCaptionSpacing + captionHeight() + kBottomPadding;
}

void PageList::updateScrollRange()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    // Content shorter than the viewport gives the range 0 to 0. A smaller range also pulls the
    // current value back inside it.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

QRect PageList::faceRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Item &item = items_[size_t(index)];
    return QRect(kSidePadding, item.top - verticalScrollBar()->value(), viewport()->width() - 2 * kSidePadding,
                 item.height);
}

QRect PageList::captionRect(int index) const
{
    const QRect face = faceRect(index);
    if (face.isNull())
        return {};
    // QRect::bottom() is the last row inside the face, hence the + 1: a face at 6 with height 212
    // has its bottom at 217, and its caption starts at 224.
    return QRect(face.left(), face.bottom() + 1 + kCaptionSpacing, face.width(), captionHeight());
}

int PageList::indexAt(QPoint point) const
{
    const int y = point.y() + verticalScrollBar()->value();
    // The last item starting at or above the point is the only candidate. The final contains()
    // then rejects its caption, the gap under it and the side padding, all of which lie beyond the
    // face.
    const auto next = std::upper_bound(items_.begin(), items_.end(), y,
                                       [](int value, const Item &item) { return value < item.top; });
    if (next == items_.begin())
        return -1;
    const int index = int(next - items_.begin()) - 1;
    return faceRect(index).contains(point) ? index : -1;
}

void PageList::scrollToCentre(int index)
{
    if (index < 0 || index >= count())
        return;
    // The pages up to this one take their own shapes first, so it is centred where it stays.
    if (index >= readThrough_) {
        // This runs without a time budget: a jump from 200 read pages to page index 5000 measures
        // all those between in one go. Pages read later lie below the target, so they cannot move
        // it.
        for (; readThrough_ <= index; ++readThrough_)
            items_[size_t(readThrough_)].height = faceHeight(readThrough_);
        placeItems();
        updateScrollRange();
    }
    const Item &item = items_[size_t(index)];
    // A face at 2000 with height 212 in a viewport 600 high gives 2000 + 106 - 300 = 1806. Near
    // either end the clamp applies, and the page sits off centre.
    const int target = std::clamp(item.top + item.height / 2 - viewport()->height() / 2, 0,
                                  verticalScrollBar()->maximum());
    // A jump during a running scroll starts again from wherever the list has got to, without
    // springing back.
    scroll_->stop();
    scroll_->setStartValue(verticalScrollBar()->value());
    scroll_->setEndValue(target);
    scroll_->start();
}

void PageList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const std::shared_ptr<PdfDocument> &document = tab_->pdfDocument();
    if (!document || items_.empty())
        return;
    const int current = tab_->currentPageIndex();
    const qint64 revision = tab_->history().contentRevision();
    const QColor accent = Theme::accent.resolve(this);
    const QRect exposed = event->rect();
    const int y = exposed.top() + verticalScrollBar()->value();
    // Starts at the last item whose top is at or above the exposed area, since its face or caption
    // may still reach into it.
    const auto first = std::upper_bound(items_.begin(), items_.end(), y,
                                        [](int value, const Item &item) { return value < item.top; });
    for (int i = std::max(0, int(first - items_.begin()) - 1); i < count(); ++i) {
        const QRect face = faceRect(i);
        // Tops only rise, so no later face can reach the exposed area either.
        if (face.top() > exposed.bottom())
            break;
        const bool isCurrent = i == current;
        const QPainterPath shape = roundedShape(face, kCornerRadius);
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(face, Qt::white);
        // A page without geometry is never requested from the document or the cache; its face
        // stays white.
        const QImage picture =
            document->pageGeometry(i).exists ? ThumbnailCache::shared().thumbnail(document->page(i), revision) : QImage();
        if (!picture.isNull()) {
            // The picture keeps its own proportions and is centred, so white shows beside it where
            // its shape differs from the face's.
            const QSize fitted = picture.size().scaled(face.size(), Qt::KeepAspectRatio);
            const QRect target(face.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.drawImage(target, picture);
        }
        if (isCurrent) {
            const QFont badgeFont = Theme::systemFont(11, QFont::Bold);
            const QString number = QString::number(i + 1);
            // At least 22 wide; a number 30 wide makes the badge 38. It is placed 5 in from the
            // face's right and bottom edges, so on a face spanning 18 to 182 a badge of 22 covers
            // 155 to 177.
            const int badgeWidth = std::max(22, QFontMetrics(badgeFont).horizontalAdvance(number) + 8);
            const QRect badge(face.right() + 1 - 5 - badgeWidth, face.bottom() + 1 - 5 - 20, badgeWidth, 20);
            paintCardFill(painter, badge, 5, accent);
            painter.setFont(badgeFont);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, number);
        }
        // The clip trims the outer half of the border.
        painter.setPen(QPen(isCurrent ? accent : Theme::border.resolve(this), isCurrent ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // Lifts the clip before the ring and the caption are drawn, as both lie outside the face.
        painter.restore();

        // The keyboard's place: a ring just outside the current thumbnail.
        if (isCurrent && hasFocus()) {
            painter.setPen(QPen(accent, 2));
            painter.drawPath(roundedShape(QRectF(face).adjusted(-4, -4, 4, 4), kCornerRadius + 3));
        }

        painter.setFont(captionFont(isCurrent));
        painter.setPen(isCurrent ? accent : Theme::textSecondary.resolve(this));
        painter.drawText(captionRect(i), Qt::AlignCenter, QString::number(i + 1));
    }
}

void PageList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The point of release decides, wherever the button went down. A miss gives -1, which
    // goToPage() ignores.
    goToPage(indexAt(event->position().toPoint()));
}

// Steps stop at the ends without wrapping: among 10 pages, Down on index 9 gives 9 again. That is
// still a page and not nullopt, so the key counts as handled.
std::optional<int> PageList::pageForKey(int key, int current, int count)
{
    if (count <= 0)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left: return std::max(0, current - 1);
    case Qt::Key_Down:
    case Qt::Key_Right: return std::min(count - 1, current + 1);
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return count - 1;
    default: return std::nullopt;
    }
}

void PageList::goToPage(int index)
{
    if (index >= 0 && index < count())
        appState_->goToPage(index);
}

void PageList::keyPressEvent(QKeyEvent *event)
{
    const std::optional<int> page = pageForKey(event->key(), tab_->currentPageIndex(), count());
    // A page key held with a modifier is left to the base class, like keys that lead nowhere.
    if (!page || event->modifiers() != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    goToPage(*page);
    if (QAccessible::isActive()) {
        // Keyboard focus stays on the one widget while the current page moves, so tools are told
        // which child now has it. The child number is the page index, as in
        // PageListAccessible::child().
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(*page);
        QAccessible::updateAccessibility(&focus);
    }
}

void PageList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus ring is painted only while the list has focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void PageList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PageList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Face heights follow from the viewport's width, so a new size needs the full layout and not
    // just a new scroll range.
    relayout();
}

} // namespace qmd
