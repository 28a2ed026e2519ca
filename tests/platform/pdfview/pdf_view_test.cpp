// The page view driven as a person would: shown under the offscreen platform, with
// simulated mouse and keys, on fixture documents whose page sizes, rotations and text are
// known.
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/pdf/PdfViewLayout.h"
#include "support/FixturePdfs.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qmd;
using namespace qmd::test;

namespace {

std::shared_ptr<PdfDocument> load(const QByteArray &bytes)
{
    return PdfDocument::fromData(bytes).document;
}

std::unique_ptr<PdfView> shownView(const std::shared_ptr<PdfDocument> &document, QSize size = QSize(700, 900))
{
    auto view = std::make_unique<PdfView>();
    view->resize(size);
    view->setDocument(document);
    view->show();
    return view;
}

bool settle(PdfView &view)
{
    return QTest::qWaitFor([&] { return view.pendingRenderCount() == 0; }, 20000);
}

QPoint rounded(QPointF p)
{
    return p.toPoint();
}

bool near(QPointF a, QPointF b, double tolerance = 1.0)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Dark pixels of the viewport's picture within a rect.
int darkPixels(const QImage &image, const QRect &rect)
{
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Geometry on rotated and cropped pages

struct CornerCase {
    int page;
    Point pagePoint;
    QPointF fraction;   // where it shows within the page as displayed (0...1, y down)
};

TEST(PdfViewGeometry, ConversionsHonourRotationAndCropBox)
{
    auto document = load(mixedPagesPdf());
    ASSERT_TRUE(document);
    auto view = shownView(document, QSize(900, 1000));
    view->setScaleFactor(0.5);
    // Page sizes as displayed: 612 x 792, 595 x 842 (turned), 595 x 842, 600 x 400 (turned),
    // 300 x 600 (crop box at 40, 50).
    const std::vector<CornerCase> cases = {
        {0, {0, 0}, {0, 1}},        {0, {612, 792}, {1, 0}},
        {1, {0, 0}, {0, 0}},        {1, {0, 595}, {1, 0}},     {1, {842, 0}, {0, 1}},
        {2, {0, 0}, {1, 0}},        {2, {595, 842}, {0, 1}},
        {3, {0, 0}, {1, 1}},        {3, {0, 600}, {0, 1}},     {3, {400, 0}, {1, 0}},
        {4, {40, 50}, {0, 1}},      {4, {340, 650}, {1, 0}},
    };
    const QSizeF displayed[] = {{612, 792}, {595, 842}, {595, 842}, {600, 400}, {300, 600}};
    for (const CornerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " point " << c.pagePoint.x << "," << c.pagePoint.y);
        const std::shared_ptr<PdfPage> page = document->page(c.page);
        view->goToPage(page);
        const QRectF rect = view->convertRectFromPage(page->bounds(PdfDisplayBox::Crop), *page);
        EXPECT_NEAR(rect.width(), displayed[c.page].width() * 0.5, 0.01);
        EXPECT_NEAR(rect.height(), displayed[c.page].height() * 0.5, 0.01);
        const QPointF at = view->convertPointFromPage(c.pagePoint, *page);
        EXPECT_NEAR((at.x() - rect.left()) / rect.width(), c.fraction.x(), 1e-9);
        EXPECT_NEAR((at.y() - rect.top()) / rect.height(), c.fraction.y(), 1e-9);
    }
}

TEST(PdfViewGeometry, ConversionsRoundTripOnEveryPage)
{
    auto document = load(mixedPagesPdf());
    ASSERT_TRUE(document);
    auto view = shownView(document);
    view->setScaleFactor(1.3);
    for (int i = 0; i < document->pageCount(); ++i) {
        SCOPED_TRACE(i);
        const std::shared_ptr<PdfPage> page = document->page(i);
        view->goToPage(page);
        const Rect box = page->bounds(PdfDisplayBox::Crop);
        const Point inside{box.minX() + box.width() * 0.3, box.minY() + box.height() * 0.8};
        const QPointF viewPoint = view->convertPointFromPage(inside, *page);
        const Point back = view->convertPointToPage(viewPoint, *page);
        EXPECT_NEAR(back.x, inside.x, 1e-6);
        EXPECT_NEAR(back.y, inside.y, 1e-6);
        EXPECT_EQ(view->pageForPoint(viewPoint, false), page);

        const Rect rect(box.minX() + 20, box.minY() + 30, 50, 70);
        const Rect rectBack = view->convertRectToPage(view->convertRectFromPage(rect, *page), *page);
        EXPECT_NEAR(rectBack.minX(), rect.minX(), 1e-6);
        EXPECT_NEAR(rectBack.minY(), rect.minY(), 1e-6);
        EXPECT_NEAR(rectBack.width(), rect.width(), 1e-6);
        EXPECT_NEAR(rectBack.height(), rect.height(), 1e-6);
    }
}

// The conversions must agree with the picture the renderer draws: the text of each page,
// converted into the view, is where the dark pixels are.
TEST(PdfViewGeometry, TextShowsWhereConversionsPutItOnRotatedPages)
{
    auto document = load(mixedPagesPdf());
    ASSERT_TRUE(document);
    auto view = shownView(document, QSize(900, 1000));
    view->setScaleFactor(1.0);
    for (int i = 0; i < document->pageCount(); ++i) {
        SCOPED_TRACE(i);
        const std::shared_ptr<PdfPage> page = document->page(i);
        view->goToPage(page);
        ASSERT_TRUE(settle(*view));
        const QImage shot = view->viewport()->grab().toImage();
        const int chars = page->numberOfCharacters();
        ASSERT_GT(chars, 5);
        Rect text = Rect::null();
        for (int c = 0; c < chars; ++c) {
            const Rect r = page->characterBounds(c);
            if (!r.isEmpty())
                text = text.isNull() ? r : text.unionWith(r);
        }
        const QRect textRect = view->convertRectFromPage(text, *page).toAlignedRect().adjusted(-2, -2, 2, 2);
        const QRect pageRect = view->convertRectFromPage(page->bounds(PdfDisplayBox::Crop), *page).toAlignedRect();
        const int inside = darkPixels(shot, textRect);
        const int all = darkPixels(shot, pageRect.adjusted(2, 2, -2, -2));
        EXPECT_GT(inside, 30);
        EXPECT_GE(inside, all * 95 / 100);
    }
}

TEST(PdfViewGeometry, DisplayBoxChoosesTheBoxShown)
{
    auto document = load(mixedPagesPdf());
    auto view = shownView(document);
    const std::shared_ptr<PdfPage> cropped = document->page(4);
    view->goToPage(cropped);
    EXPECT_NEAR(view->convertRectFromPage(cropped->bounds(PdfDisplayBox::Crop), *cropped).width(), 300, 0.01);
    view->setDisplayBox(PdfDisplayBox::Media);
    const QRectF media = view->convertRectFromPage(cropped->bounds(PdfDisplayBox::Media), *cropped);
    EXPECT_NEAR(media.width(), 500, 0.01);
    EXPECT_NEAR(media.height(), 700, 0.01);
    // Page space is unchanged: the media box's origin is now the displayed bottom-left.
    EXPECT_TRUE(near(view->convertPointFromPage({0, 0}, *cropped), media.bottomLeft(), 1e-6));
}

// ---------------------------------------------------------------------------------------
// Scale

TEST(PdfViewScale, ScaleChangesAreClampedAndNoticedOnce)
{
    auto view = shownView(load(manyTextPagesPdf(10)));
    QSignalSpy scaled(view.get(), &PdfView::scaleChanged);
    view->setScaleFactor(2);
    EXPECT_EQ(scaled.count(), 1);
    view->setScaleFactor(2);
    EXPECT_EQ(scaled.count(), 1);
    view->setScaleFactor(10);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 4.0);
    EXPECT_FALSE(view->canZoomIn());
    view->setScaleFactor(0.01);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 0.25);
    EXPECT_EQ(scaled.count(), 3);
    view->zoomIn();
    EXPECT_GT(view->scaleFactor(), 0.25);
    EXPECT_TRUE(view->canZoomOut());
}

TEST(PdfViewScale, ZoomAboutPointKeepsTheDocumentPointUnderIt)
{
    auto document = load(manyTextPagesPdf(10));
    auto view = shownView(document);
    view->goToPage(document->page(3));
    const QPointF pointer(250, 300);
    const std::shared_ptr<PdfPage> page = view->pageForPoint(pointer, true);
    ASSERT_TRUE(page);
    const Point under = view->convertPointToPage(pointer, *page);
    view->zoomAboutPoint(2.5, pointer);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 2.5);
    EXPECT_TRUE(near(view->convertPointFromPage(under, *page), pointer));
    view->zoomAboutPoint(1.5, pointer);
    EXPECT_TRUE(near(view->convertPointFromPage(under, *page), pointer));
    // Zoomed out until the page is narrower than the view, it is centred across: only the
    // height can be kept.
    view->zoomAboutPoint(0.6, pointer);
    EXPECT_NEAR(view->convertPointFromPage(under, *page).y(), pointer.y(), 1.0);
}

TEST(PdfViewScale, ZoomAboutPointClampsSkipsTinyStepsAndEndsAutoScaling)
{
    auto view = shownView(load(manyTextPagesPdf(3)));
    view->zoomAboutPoint(5, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 4.0);

    QSignalSpy scaled(view.get(), &PdfView::scaleChanged);
    QSignalSpy moved(view.get(), &PdfView::clipBoundsChanged);
    view->zoomAboutPoint(4.00005, QPointF(100, 100));
    EXPECT_EQ(scaled.count(), 0);
    EXPECT_EQ(moved.count(), 0);

    view->setAutoScales(true);
    const double fitted = view->scaleFactor();
    view->zoomAboutPoint(fitted, QPointF(100, 100));
    EXPECT_FALSE(view->autoScales());
    EXPECT_DOUBLE_EQ(view->scaleFactor(), fitted);
}

TEST(PdfViewScale, AutoScalingFitsThePageWidthAndFollowsTheViewSize)
{
    auto document = load(manyTextPagesPdf(5));
    auto view = shownView(document, QSize(700, 600));
    view->setAutoScales(true);
    const std::shared_ptr<PdfPage> first = document->page(0);
    auto pageWidth = [&] { return view->convertRectFromPage(first->bounds(PdfDisplayBox::Crop), *first).width(); };
    const double gaps = 2 * PdfViewLayout::kPageBreakGap;
    EXPECT_NEAR(pageWidth(), view->viewport()->width() - gaps, 0.5);
    EXPECT_NEAR(view->scaleFactor(), view->scaleFactorForSizeToFit(), 1e-9);

    QSignalSpy scaled(view.get(), &PdfView::scaleChanged);
    view->resize(900, 600);
    EXPECT_EQ(scaled.count(), 1);
    EXPECT_NEAR(pageWidth(), view->viewport()->width() - gaps, 0.5);

    // A single page is fitted whole.
    view->setDisplayMode(PdfDisplayMode::SinglePage);
    const QRectF whole = view->convertRectFromPage(first->bounds(PdfDisplayBox::Crop), *first);
    EXPECT_NEAR(whole.height(), view->viewport()->height() - gaps, 0.5);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
}

// ---------------------------------------------------------------------------------------
// Long documents, laid out before every page is read

// A small first page and larger pages after it of several sizes and turns: a page not yet
// read stands in with the first page's size, far from its own.
QByteArray smallFirstPagePdf(int pages)
{
    QList<PageSpec> specs{PageSpec{300, 200, 0, 0, 0, 0, 0, {"Small first page"}}};
    for (int i = 1; i < pages; ++i)
        specs.push_back(PageSpec{i % 2 ? 600.0 : 500.0, i % 3 ? 900.0 : 700.0, i % 4 == 3 ? 90 : 0, 0, 0, 0, 0,
                                 {QStringLiteral("Page %1").arg(i + 1)}});
    return textPdf(specs);
}

// Where every page belongs in the document view (scroll offsets added), from the page
// objects' own sizes, and where the view has it.
struct Placement {
    std::vector<QRectF> expected;
    PdfViewLayout layout;
};

Placement expectedPlacement(const PdfDocument &document, const PdfView &view)
{
    Placement placement;
    std::vector<QSizeF> sizes;
    for (int i = 0; i < document.pageCount(); ++i) {
        const std::shared_ptr<PdfPage> page = document.page(i);
        const Rect box = page->bounds(PdfDisplayBox::Crop);
        const bool turned = page->rotation() % 180 != 0;
        sizes.emplace_back(turned ? box.height() : box.width(), turned ? box.width() : box.height());
    }
    placement.layout.setPageSizes(std::move(sizes));
    PdfViewLayoutParams params;
    params.scale = view.scaleFactor();
    params.viewport = QSizeF(view.viewport()->size());
    placement.layout.update(params);
    for (int i = 0; i < document.pageCount(); ++i)
        placement.expected.push_back(placement.layout.pageRect(i));
    return placement;
}

QRectF placedRect(const PdfView &view, const PdfPage &page)
{
    const QPointF scrolled(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    return view.convertRectFromPage(page.bounds(PdfDisplayBox::Crop), page).translated(scrolled);
}

bool isBackground(QRgb pixel)
{
    return std::abs(qGray(pixel) - 128) < 12;
}

bool isPaper(QRgb pixel)
{
    return qGray(pixel) > 240;
}

TEST(PdfViewLongDocuments, ScrolledToTheEndTheLastPagesShowAtTheirOwnSizes)
{
    auto document = load(smallFirstPagePdf(40));
    ASSERT_TRUE(document);
    auto view = shownView(document, QSize(700, 900));
    view->setScaleFactor(0.5);
    QTest::keyClick(view.get(), Qt::Key_End);
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

    // The last page, turned, 700 x 600 points: whole, just above the bottom margin, drawn at
    // its size with the background right around it.
    const std::shared_ptr<PdfPage> last = document->page(39);
    const QRectF rect = view->convertRectFromPage(last->bounds(PdfDisplayBox::Crop), *last);
    EXPECT_NEAR(rect.width(), 350, 0.5);
    EXPECT_NEAR(rect.height(), 300, 0.5);
    EXPECT_NEAR(rect.bottom(), view->viewport()->height() - PdfViewLayout::kPageBreakGap, 1);
    const QImage shot = view->viewport()->grab().toImage();
    const QPoint centre = rect.center().toPoint();
    EXPECT_TRUE(isPaper(shot.pixel(centre)));
    EXPECT_TRUE(isPaper(shot.pixel(int(rect.right()) - 3, centre.y())));
    EXPECT_TRUE(isBackground(shot.pixel(int(rect.right()) + 4, centre.y())));
    EXPECT_TRUE(isPaper(shot.pixel(centre.x(), int(rect.top()) + 3)));
    EXPECT_TRUE(isBackground(shot.pixel(centre.x(), int(rect.top()) - 4)));
    EXPECT_EQ(view->pageForPoint(QPointF(centre), false), last);

    // Once every page is read, each is where its own size puts it.
    const Placement placement = expectedPlacement(*document, *view);
    const int expectedMax = int(placement.layout.documentSize().height()) - view->viewport()->height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->maximum() == expectedMax; }, 20000))
        << view->verticalScrollBar()->maximum() << " instead of " << expectedMax;
    for (int i = 0; i < document->pageCount(); ++i) {
        SCOPED_TRACE(i);
        const QRectF placed = placedRect(*view, *document->page(i));
        EXPECT_TRUE(near(placed.topLeft(), placement.expected[size_t(i)].topLeft(), 0.5));
        EXPECT_TRUE(near(placed.bottomRight(), placement.expected[size_t(i)].bottomRight(), 0.5));
    }
}

TEST(PdfViewLongDocuments, GoingToAPageNotYetReadLandsOnItAndItStaysThere)
{
    auto document = load(smallFirstPagePdf(40));
    ASSERT_TRUE(document);
    auto view = shownView(document, QSize(700, 900));
    view->setScaleFactor(0.5);
    const std::shared_ptr<PdfPage> target = document->page(27);
    view->goToPage(target);
    const auto top = [&] { return view->convertRectFromPage(target->bounds(PdfDisplayBox::Crop), *target).top(); };
    EXPECT_NEAR(top(), PdfViewLayout::kPageBreakGap, 1);
    EXPECT_EQ(view->pageForPoint(QPointF(350, PdfViewLayout::kPageBreakGap + 5), false), target);
    ASSERT_TRUE(settle(*view));
    const QImage shot = view->viewport()->grab().toImage();
    EXPECT_TRUE(isBackground(shot.pixel(350, 3)));
    EXPECT_TRUE(isPaper(shot.pixel(350, int(PdfViewLayout::kPageBreakGap) + 150)));

    // The rest read later moves nothing on screen.
    const Placement placement = expectedPlacement(*document, *view);
    const int expectedMax = int(placement.layout.documentSize().height()) - view->viewport()->height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->maximum() == expectedMax; }, 20000));
    EXPECT_NEAR(top(), PdfViewLayout::kPageBreakGap, 1);
    EXPECT_TRUE(near(placedRect(*view, *target).topLeft(), placement.expected[27].topLeft(), 0.5));
}

// Scrolled into pages not read yet, the page that came to the top of the view stays there,
// to the point, when the pages above it are read and prove larger than they stood in.
TEST(PdfViewLongDocuments, PagesReadAsTheyComeIntoViewMoveNothingShown)
{
    // Sixty pages of 300 x 200 points but for six of 600 x 900 (30 to 35).
    QList<PageSpec> specs;
    for (int i = 0; i < 60; ++i) {
        const bool large = i >= 30 && i < 36;
        specs.push_back(PageSpec{large ? 600.0 : 300.0, large ? 900.0 : 200.0, 0, 0, 0, 0, 0,
                                 {QStringLiteral("Page %1").arg(i + 1)}});
    }
    auto document = load(textPdf(specs));
    ASSERT_TRUE(document);
    auto view = shownView(document, QSize(700, 900));
    view->setScaleFactor(0.5);
    // Standing in at 100 pixels, page 36 starts 8 + 36 * 108 down; the bar is dragged to 30
    // pixels into it.
    const double gap = PdfViewLayout::kPageBreakGap;
    const int into = 30;
    view->verticalScrollBar()->setValue(int(gap + 36 * (100 + gap)) + into);
    const std::shared_ptr<PdfPage> page = document->page(36);
    const QRectF rect = view->convertRectFromPage(page->bounds(PdfDisplayBox::Crop), *page);
    EXPECT_NEAR(rect.top(), -into, 1);
    EXPECT_NEAR(rect.height(), 100, 0.5);
    const Placement placement = expectedPlacement(*document, *view);
    EXPECT_TRUE(near(placedRect(*view, *page).topLeft(), placement.expected[36].topLeft(), 0.5));
}

// ---------------------------------------------------------------------------------------
// Navigation and notices

TEST(PdfViewNavigation, GoToPageNoticesOncePerChange)
{
    auto document = load(manyTextPagesPdf(30));
    auto view = shownView(document, QSize(700, 850));
    ASSERT_EQ(view->currentPage(), document->page(0));
    QSignalSpy paged(view.get(), &PdfView::pageChanged);
    QSignalSpy visible(view.get(), &PdfView::visiblePagesChanged);
    QSignalSpy moved(view.get(), &PdfView::clipBoundsChanged);

    view->goToPage(document->page(10));
    EXPECT_EQ(paged.count(), 1);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(view->currentPage(), document->page(10));
    const auto pages = view->visiblePages();
    EXPECT_NE(std::find(pages.begin(), pages.end(), document->page(10)), pages.end());

    view->goToPage(document->page(10));
    EXPECT_EQ(paged.count(), 1);

    view->goToPage(document->page(29));
    EXPECT_EQ(paged.count(), 2);
    EXPECT_EQ(view->currentPage(), document->page(29));
}

TEST(PdfViewNavigation, DestinationsRoundTrip)
{
    auto document = load(manyTextPagesPdf(30));
    auto view = shownView(document);
    view->setScaleFactor(1.5);
    view->goToDestination(PdfDestination(document->page(12), Point{100, 500}));
    EXPECT_EQ(view->currentPage(), document->page(12));
    const std::optional<PdfDestination> here = view->currentDestination();
    ASSERT_TRUE(here);
    EXPECT_EQ(here->page.lock(), document->page(12));
    EXPECT_NEAR(here->point.x, 100, 1);
    EXPECT_NEAR(here->point.y, 500, 1);

    const QRectF clip = view->clipBounds();
    view->goToPage(document->page(2));
    view->goToDestination(*here);
    EXPECT_EQ(view->clipBounds(), clip);

    // Unspecified coordinates take the page's top-left corner.
    view->goToDestination(PdfDestination(document->page(5), Point{kPdfUnspecified, kPdfUnspecified}));
    EXPECT_TRUE(near(view->convertPointFromPage({0, 792}, *document->page(5)), QPointF(0, 0), 1));
}

TEST(PdfViewNavigation, GoToRectScrollsOnlyWhenNeeded)
{
    auto document = load(manyTextPagesPdf(10));
    auto view = shownView(document, QSize(700, 600));
    const std::shared_ptr<PdfPage> page = document->page(4);
    const Rect nearBottom(72, 40, 200, 30);
    view->goToRect(nearBottom, page);
    const QRectF shown = view->convertRectFromPage(nearBottom, *page);
    EXPECT_TRUE(QRectF(view->viewport()->rect()).contains(shown));

    QSignalSpy moved(view.get(), &PdfView::clipBoundsChanged);
    view->goToRect(Rect(80, 45, 20, 10), page);
    EXPECT_EQ(moved.count(), 0);
}

TEST(PdfViewNavigation, GoToSelectionRevealsItsFirstPage)
{
    auto document = load(manyTextPagesPdf(20));
    auto view = shownView(document);
    const PdfSelection found = document->page(17)->selection(0, 4);
    ASSERT_FALSE(found.isEmpty());
    view->goToSelection(found);
    const QRectF bounds = view->convertRectFromPage(found.bounds(*document->page(17)), *document->page(17));
    EXPECT_TRUE(QRectF(view->viewport()->rect()).contains(bounds));
    // Brought from out of view, it stands in the middle, not at the view's edge.
    const double middle = view->viewport()->height() / 2.0;
    EXPECT_NEAR(bounds.center().y(), middle, 2);

    // One already in view stays where it is.
    const QRectF before = bounds;
    view->goToSelection(found);
    EXPECT_EQ(view->convertRectFromPage(found.bounds(*document->page(17)), *document->page(17)), before);
}

TEST(PdfViewNavigation, KeysScrollAndTurnPages)
{
    auto document = load(manyTextPagesPdf(6));
    auto view = shownView(document, QSize(700, 600));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->clipBounds().top(), 40);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->clipBounds().top(), 40 + view->clipBounds().height() - 40);
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(view->currentPage(), document->page(5));
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(view->currentPage(), document->page(0));
    EXPECT_EQ(view->clipBounds().top(), 0);

    // One page at a time: Page Down at the bottom of a page shows the next one.
    view->setDisplayMode(PdfDisplayMode::SinglePage);
    view->setScaleFactor(0.5);
    EXPECT_EQ(view->visiblePages().size(), 1u);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->currentPage(), document->page(1));
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->currentPage(), document->page(2));
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(view->currentPage(), document->page(1));
}

void sendWheel(QWidget *target, QPointF at, int angleY)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST(PdfViewNavigation, WheelTurnsPagesWhenOnePageIsShown)
{
    auto document = load(manyTextPagesPdf(4));
    auto view = shownView(document, QSize(700, 600));
    view->setDisplayMode(PdfDisplayMode::SinglePage);
    view->setScaleFactor(0.5);
    QSignalSpy paged(view.get(), &PdfView::pageChanged);
    sendWheel(view->viewport(), QPointF(300, 300), -120);
    EXPECT_EQ(view->currentPage(), document->page(1));
    sendWheel(view->viewport(), QPointF(300, 300), 120);
    EXPECT_EQ(view->currentPage(), document->page(0));
    sendWheel(view->viewport(), QPointF(300, 300), 120);
    EXPECT_EQ(view->currentPage(), document->page(0));
    EXPECT_EQ(paged.count(), 2);
}

TEST(PdfViewNavigation, DisplayModesKeepTheCurrentPage)
{
    auto document = load(manyTextPagesPdf(12));
    auto view = shownView(document, QSize(900, 700));
    view->setScaleFactor(0.5);
    view->goToPage(document->page(7));
    QSignalSpy paged(view.get(), &PdfView::pageChanged);

    view->setDisplayMode(PdfDisplayMode::TwoUp);
    auto pages = view->visiblePages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], document->page(6));
    EXPECT_EQ(pages[1], document->page(7));

    // Two pages showing alike: the earlier one is current, and stays in view as a book.
    EXPECT_EQ(view->currentPage(), document->page(6));
    view->setDisplaysAsBook(true);
    pages = view->visiblePages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], document->page(5));
    EXPECT_EQ(pages[1], document->page(6));

    view->setDisplayMode(PdfDisplayMode::TwoUpContinuous);
    pages = view->visiblePages();
    EXPECT_NE(std::find(pages.begin(), pages.end(), document->page(7)), pages.end());
    EXPECT_GT(pages.size(), 2u);
}

TEST(PdfViewNavigation, PagesOfAnotherDocumentAreIgnored)
{
    auto document = load(manyTextPagesPdf(3));
    auto other = load(manyTextPagesPdf(3));
    auto view = shownView(document);
    QSignalSpy moved(view.get(), &PdfView::clipBoundsChanged);
    view->goToPage(other->page(2));
    view->goToRect(Rect(0, 0, 10, 10), other->page(2));
    EXPECT_EQ(moved.count(), 0);
    EXPECT_TRUE(view->convertRectFromPage(Rect(0, 0, 10, 10), *other->page(0)).isNull());
}

// ---------------------------------------------------------------------------------------
// Document changes

TEST(PdfViewDocumentChanges, InsertedMovedAndRemovedPagesFollowTheDocument)
{
    auto document = load(manyTextPagesPdf(10));
    auto view = shownView(document, QSize(700, 900));
    const std::shared_ptr<PdfPage> five = document->page(5);
    view->goToPage(five);
    PageSpec square;
    square.width = 300;
    square.height = 300;
    auto other = load(textPdf({square}));

    QSignalSpy visible(view.get(), &PdfView::visiblePagesChanged);
    const std::shared_ptr<PdfPage> inserted = document->insertPage(other->page(0), 0);
    ASSERT_TRUE(inserted);
    // The view stays on the page it showed.
    EXPECT_EQ(view->currentPage(), five);
    view->goToPage(inserted);
    EXPECT_NEAR(view->convertRectFromPage(inserted->bounds(PdfDisplayBox::Crop), *inserted).width(), 300, 0.01);
    EXPECT_GE(visible.count(), 1);

    ASSERT_TRUE(document->movePage(6, 0));   // page five, shifted by the insertion
    view->goToPage(five);
    EXPECT_EQ(view->clipBounds().top(), 0);

    ASSERT_TRUE(document->removePage(1));    // the inserted page
    EXPECT_TRUE(view->convertRectFromPage(Rect(0, 0, 10, 10), *inserted).isNull());
    EXPECT_EQ(view->currentPage(), five);
    EXPECT_EQ(view->visiblePages().front(), five);
}

// The view makes page objects only for pages it needs: pages it never showed still map to
// the document's own objects after pages changed, came, went and moved elsewhere, and whoever
// hears the view's notices meets only pages of the document.
TEST(PdfViewDocumentChanges, PagesNeverShownFollowChangesElsewhere)
{
    auto other = load(textPdf({PageSpec{300, 200, 90, 0, 0, 0, 0, {"Other"}}}));
    struct Edit {
        const char *name;
        std::function<void(PdfDocument &)> apply;
    };
    const std::vector<Edit> edits = {
        {"remove a page far below", [](PdfDocument &d) { d.removePage(30); }},
        {"insert a page far below", [&](PdfDocument &d) { d.insertPage(other->page(0), 20); }},
        {"move a page from far below to the top", [](PdfDocument &d) { d.movePage(33, 0); }},
        {"move the top page far below", [](PdfDocument &d) { d.movePage(0, 30); }},
        {"exchange a shown page with one far below", [](PdfDocument &d) { d.exchangePage(1, 32); }},
        {"turn a page far below", [](PdfDocument &d) { d.page(26)->setRotation(90); }},
        {"crop a page far below", [](PdfDocument &d) { d.page(27)->setBounds(PdfDisplayBox::Crop, Rect(0, 0, 100, 50)); }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        auto document = load(mixedSizePagesPdf(40));
        ASSERT_TRUE(document);
        auto view = shownView(document);
        view->setScaleFactor(0.5);
        int strays = 0;
        const auto check = [&] {
            for (const std::shared_ptr<PdfPage> &page : view->visiblePages())
                strays += !page || page->document() != document;
            const std::shared_ptr<PdfPage> current = view->currentPage();
            strays += !current || current->document() != document;
        };
        QObject::connect(view.get(), &PdfView::visiblePagesChanged, check);
        QObject::connect(view.get(), &PdfView::pageChanged, check);
        edit.apply(*document);
        EXPECT_EQ(strays, 0);
        for (int i = 0; i < document->pageCount(); ++i) {
            SCOPED_TRACE(i);
            const std::shared_ptr<PdfPage> page = document->page(i);
            const Rect box = page->bounds(PdfDisplayBox::Crop);
            const bool turned = page->rotation() % 180 != 0;
            const QRectF rect = view->convertRectFromPage(box, *page);
            EXPECT_NEAR(rect.width(), (turned ? box.height() : box.width()) * 0.5, 0.01);
            EXPECT_NEAR(rect.height(), (turned ? box.width() : box.height()) * 0.5, 0.01);
        }
        const std::shared_ptr<PdfPage> far = document->page(35);
        view->goToPage(far);
        ASSERT_FALSE(view->visiblePages().empty());
        EXPECT_EQ(view->visiblePages().front(), far);
        EXPECT_EQ(view->pageForPoint(view->convertPointFromPage(far->bounds(PdfDisplayBox::Crop).center(), *far), false), far);
    }
}

TEST(PdfViewDocumentChanges, LockedDocumentShowsPagesOnceUnlocked)
{
    auto document = load(encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")));
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->isLocked());
    auto view = shownView(document);
    EXPECT_TRUE(view->visiblePages().empty());
    QSignalSpy paged(view.get(), &PdfView::pageChanged);
    ASSERT_TRUE(document->unlock(QStringLiteral("user")));
    EXPECT_EQ(view->currentPage(), document->page(0));
    EXPECT_EQ(paged.count(), 1);
}

TEST(PdfViewDocumentChanges, SwappingDocumentsReportsTheNewPages)
{
    auto first = load(manyTextPagesPdf(3));
    auto second = load(manyTextPagesPdf(3));
    auto view = shownView(first);
    view->goToPage(first->page(2));
    QSignalSpy paged(view.get(), &PdfView::pageChanged);
    QSignalSpy visible(view.get(), &PdfView::visiblePagesChanged);
    view->setDocument(second);
    EXPECT_EQ(paged.count(), 1);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(view->currentPage(), second->page(0));
    EXPECT_EQ(view->clipBounds().top(), 0);
    view->setDocument(nullptr);
    EXPECT_EQ(paged.count(), 2);
    EXPECT_FALSE(view->currentPage());
}

// ---------------------------------------------------------------------------------------
// Text selection

class PdfViewSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        PageSpec first;
        first.lines = {QStringLiteral("The quick brown fox"), QStringLiteral("jumps over the lazy dog")};
        PageSpec second;
        second.lines = {QStringLiteral("Second page words")};
        document = load(textPdf({first, second}));
        ASSERT_TRUE(document);
        view = shownView(document, QSize(800, 900));
        view->setScaleFactor(0.55);   // both pages in view
        page = document->page(0);
    }

    // The view point at the middle of the character that starts `word` (plus `offset`).
    QPoint at(const std::shared_ptr<PdfPage> &onPage, const QString &word, int offset = 0)
    {
        const int index = onPage->string().indexOf(word);
        EXPECT_GE(index, 0) << word.toStdString();
        const Rect r = onPage->characterBounds(index + offset);
        return rounded(view->convertPointFromPage(r.center(), *onPage));
    }

    std::shared_ptr<PdfDocument> document;
    std::unique_ptr<PdfView> view;
    std::shared_ptr<PdfPage> page;
};

TEST_F(PdfViewSelection, DraggingSelectsTheTextBetween)
{
    QSignalSpy changed(view.get(), &PdfView::selectionChanged);
    const QPoint from = at(page, QStringLiteral("quick"));
    const QPoint to = at(page, QStringLiteral("brown"), 4);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), (from + to) / 2);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(view->currentSelection().string(), QStringLiteral("quick brown"));
    EXPECT_GE(changed.count(), 1);

    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("quick brown"));

    // A plain click clears it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(page, QStringLiteral("lazy")));
    EXPECT_TRUE(view->currentSelection().isEmpty());
}

TEST_F(PdfViewSelection, DoubleClickSelectsAWordAndTripleClickALine)
{
    const QPoint brown = at(page, QStringLiteral("brown"), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, brown);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, brown);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, brown);
    EXPECT_EQ(view->currentSelection().string(), QStringLiteral("brown"));

    const QPoint over = at(page, QStringLiteral("over"), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, over);
    EXPECT_EQ(view->currentSelection().string().trimmed(), QStringLiteral("jumps over the lazy dog"));
}

TEST_F(PdfViewSelection, ShiftClickExtendsFromWhereTheSelectionStarted)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(page, QStringLiteral("quick")));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(page, QStringLiteral("fox"), 2));
    EXPECT_EQ(view->currentSelection().string(), QStringLiteral("quick brown fox"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(page, QStringLiteral("brown"), 4));
    EXPECT_EQ(view->currentSelection().string(), QStringLiteral("quick brown"));
}

TEST_F(PdfViewSelection, DraggingAcrossPagesSelectsUpToThePointer)
{
    const std::shared_ptr<PdfPage> second = document->page(1);
    const QPoint from = at(page, QStringLiteral("lazy"));
    const QPoint to = at(second, QStringLiteral("page"), 3);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    const PdfSelection selection = view->currentSelection();
    ASSERT_EQ(selection.pages().size(), 2u);
    EXPECT_TRUE(selection.string().contains(QStringLiteral("lazy dog")));
    EXPECT_TRUE(selection.string().contains(QStringLiteral("Second page")));
    EXPECT_FALSE(selection.string().contains(QStringLiteral("words")));
    EXPECT_FALSE(selection.string().contains(QStringLiteral("over")));
}

TEST_F(PdfViewSelection, SelectAllAndDocumentSwapDropIt)
{
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(view->currentSelection().string().contains(QStringLiteral("Second page words")));
    PdfSelection highlight = page->selection(4, 5);
    highlight.setColor(QColor(255, 255, 0, 140));
    view->setHighlightedSelections({highlight});

    QSignalSpy changed(view.get(), &PdfView::selectionChanged);
    QSignalSpy swapped(view.get(), &PdfView::documentChanged);
    auto other = load(manyTextPagesPdf(2));
    view->setDocument(other);
    EXPECT_EQ(swapped.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(view->currentSelection().isEmpty());
    EXPECT_TRUE(view->highlightedSelections().empty());
    EXPECT_EQ(view->currentPage(), other->page(0));
}

TEST_F(PdfViewSelection, CursorIsAnIBeamOverText)
{
    auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        return view->viewport()->cursor().shape();
    };
    EXPECT_EQ(hover(at(page, QStringLiteral("brown"), 1)), Qt::IBeamCursor);
    const QPoint blank = rounded(view->convertPointFromPage({300, 300}, *page));
    EXPECT_EQ(hover(blank), Qt::ArrowCursor);
}

TEST_F(PdfViewSelection, HighlightsAreDrawnInTheirColour)
{
    ASSERT_TRUE(settle(*view));
    PdfSelection highlight = page->selection(page->string().indexOf(QStringLiteral("quick")), 5);
    highlight.setColor(QColor(0, 200, 0));
    view->setHighlightedSelections({highlight});
    const QImage shot = view->viewport()->grab().toImage();
    const QRect where = view->convertRectFromPage(highlight.bounds(*page), *page).toAlignedRect();
    int green = 0;
    for (int x = where.left() + 1; x < where.right(); ++x) {
        const QColor c = shot.pixelColor(x, where.top() + 1);
        if (c.green() > 150 && c.red() < 60 && c.blue() < 60)
            ++green;
    }
    EXPECT_GT(green, where.width() / 2);
}

// ---------------------------------------------------------------------------------------
// Subclass hooks

class HookedView : public PdfView {
public:
    bool takePresses = false;
    int presses = 0;
    int keys = 0;
    std::vector<std::pair<PdfPage *, QRectF>> overlays;

protected:
    bool viewMousePressEvent(QMouseEvent *, int) override
    {
        ++presses;
        return takePresses;
    }
    bool viewKeyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        return event->key() == Qt::Key_Down;
    }
    void drawPageOverlay(QPainter &painter, const std::shared_ptr<PdfPage> &page, const QRectF &rect) override
    {
        overlays.emplace_back(page.get(), rect);
        painter.fillRect(rect.adjusted(10, 10, -rect.width() + 30, -rect.height() + 30), Qt::red);
    }
};

TEST(PdfViewHooks, SubclassGetsEventsFirstAndDrawsOverPages)
{
    PageSpec spec;
    spec.lines = {QStringLiteral("Hooked words here")};
    auto document = load(textPdf({spec, spec}));
    HookedView view;
    view.resize(700, 900);
    view.setDocument(document);
    view.show();
    view.setScaleFactor(0.5);
    const std::shared_ptr<PdfPage> page = document->page(0);
    const QPoint word = rounded(view.convertPointFromPage(page->characterBounds(0).center(), *page));

    view.takePresses = true;
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, word);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, word);
    EXPECT_EQ(view.presses, 1);
    EXPECT_TRUE(view.currentSelection().isEmpty());
    view.takePresses = false;
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, word);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, word);
    EXPECT_EQ(view.currentSelection().string(), QStringLiteral("Hooked"));

    const QRectF before = view.clipBounds();
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.clipBounds(), before);
    EXPECT_EQ(view.keys, 1);

    view.overlays.clear();
    const QImage shot = view.viewport()->grab().toImage();
    ASSERT_EQ(view.overlays.size(), 2u);
    for (const auto &[overlayPage, rect] : view.overlays) {
        const QRectF expected = view.convertRectFromPage(overlayPage->bounds(PdfDisplayBox::Crop), *overlayPage);
        EXPECT_TRUE(near(rect.topLeft(), expected.topLeft(), 1e-6));
        EXPECT_EQ(shot.pixelColor(rounded(rect.topLeft() + QPointF(15, 15))), QColor(Qt::red));
    }
}

// ---------------------------------------------------------------------------------------
// Rendering

TEST(PdfViewRendering, PlaceholderFirstThenThePicture)
{
    PageSpec spec;
    spec.lines = {QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM")};
    auto document = load(textPdf({spec}));
    auto view = shownView(document);
    view->setScaleFactor(1);
    const std::shared_ptr<PdfPage> page = document->page(0);
    const QRect text = view->convertRectFromPage(Rect(72, 712, 200, 20), *page).toAlignedRect();
    // Nothing has been rendered yet: the page shows white.
    const QImage early = view->viewport()->grab().toImage();
    EXPECT_EQ(darkPixels(early, text), 0);
    EXPECT_EQ(early.pixelColor(text.center()), QColor(Qt::white));
    EXPECT_GT(view->pendingRenderCount(), 0);

    ASSERT_TRUE(settle(*view));
    EXPECT_GT(darkPixels(view->viewport()->grab().toImage(), text), 100);
}

TEST(PdfViewRendering, AnnotationsAreDrawnOnThePage)
{
    auto document = load(annotatedPdf());
    ASSERT_TRUE(document);
    auto view = shownView(document, QSize(800, 900));
    ASSERT_TRUE(settle(*view));
    const std::shared_ptr<PdfPage> page = document->page(0);
    // The red square annotation (350, 400)-(500, 500): its outline is red.
    const QRect square = view->convertRectFromPage(Rect(350, 400, 150, 100), *page).toAlignedRect();
    const QImage shot = view->viewport()->grab().toImage();
    int red = 0;
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                ++red;
        }
    }
    EXPECT_GT(red, 200);
}

TEST(PdfViewRendering, PageChangesReachTheScreen)
{
    auto document = load(manyTextPagesPdf(3));
    auto view = shownView(document, QSize(1000, 900));
    ASSERT_TRUE(settle(*view));
    const std::shared_ptr<PdfPage> page = document->page(0);
    const QRectF before = view->convertRectFromPage(page->bounds(PdfDisplayBox::Crop), *page);
    ASSERT_TRUE(page->setRotation(90));
    const QRectF after = view->convertRectFromPage(page->bounds(PdfDisplayBox::Crop), *page);
    EXPECT_NEAR(after.width(), before.height(), 0.01);
    EXPECT_NEAR(after.height(), before.width(), 0.01);
    ASSERT_TRUE(settle(*view));
    // The line of text now runs down the page: its picture is taller than wide.
    const Rect line = page->characterBounds(0).unionWith(page->characterBounds(10));
    const QRect shown = view->convertRectFromPage(line, *page).toAlignedRect().adjusted(-2, -2, 2, 2);
    EXPECT_GT(shown.height(), shown.width());
    EXPECT_GT(darkPixels(view->viewport()->grab().toImage(), shown), 20);
}

TEST(PdfViewRendering, JumpingAroundEndsWithTheRightPagesDrawn)
{
    auto document = load(manyTextPagesPdf(80));
    auto view = shownView(document, QSize(700, 900));
    view->setRenderCacheLimit(qint64(8) << 20);
    for (int target : {40, 3, 77, 20, 79}) {
        view->goToPage(document->page(target));
        QCoreApplication::processEvents();
    }
    // Renders of pages off screen are dropped; those on screen carry on.
    view->cancelPendingRequests();
    EXPECT_LE(view->pendingRenderCount(), int(view->visiblePages().size()) + 1);
    ASSERT_TRUE(settle(*view));
    const std::shared_ptr<PdfPage> last = document->page(79);
    const QRect line = view->convertRectFromPage(last->characterBounds(0).unionWith(last->characterBounds(8)), *last)
                           .toAlignedRect();
    EXPECT_GT(darkPixels(view->viewport()->grab().toImage(), line), 20);
    EXPECT_EQ(view->pendingRenderCount(), 0);
}

TEST(PdfViewRendering, APageIsFramedByAFaintLineJustOutsideIt)
{
    // One pixel all round the page, the background darkened by the line's 70/255 of black;
    // the next pixel out is the background, on light and dark backgrounds alike.
    for (const QColor background : {QColor(128, 128, 128), QColor(236, 236, 236), QColor(30, 30, 32)}) {
        SCOPED_TRACE(background.name().toStdString());
        auto doc = load(manyTextPagesPdf(2));
        ASSERT_TRUE(doc);
        auto view = shownView(doc, QSize(500, 500));
        view->setBackgroundColor(background);
        ASSERT_TRUE(settle(*view));
        const std::shared_ptr<PdfPage> page = doc->page(0);
        const QRectF shown = view->convertRectFromPage(page->bounds(PdfDisplayBox::Crop), *page);
        const int l = int(std::round(shown.left())), t = int(std::round(shown.top()));
        const int r = l + int(std::round(shown.width())), b = t + int(std::round(shown.height()));
        const QImage shot = view->viewport()->grab().toImage();
        ASSERT_GT(t, 2);
        ASSERT_GT(l, 2);
        const int midY = (t + std::min(b, shot.height())) / 2;
        const int midX = (l + std::min(r, shot.width())) / 2;
        const auto darkened = [&](int c) { return c * (255 - 70) / 255.0; };
        const auto expectLine = [&](QPoint at) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
            const QColor got = shot.pixelColor(at);
            EXPECT_NEAR(got.red(), darkened(background.red()), 1.0);
            EXPECT_NEAR(got.green(), darkened(background.green()), 1.0);
            EXPECT_NEAR(got.blue(), darkened(background.blue()), 1.0);
        };
        expectLine({l - 1, midY});
        expectLine({midX, t - 1});
        expectLine({l - 1, t - 1});
        if (r < shot.width())
            expectLine({r, midY});
        EXPECT_EQ(shot.pixelColor(l - 2, midY), background);
        EXPECT_EQ(shot.pixelColor(midX, t - 2), background);
        EXPECT_EQ(shot.pixelColor(l, midY), QColor(Qt::white));
    }
}

TEST(PdfViewRendering, EmptyAndMissingDocumentsShowOnlyBackground)
{
    PdfView view;
    view.resize(400, 400);
    view.setBackgroundColor(QColor(10, 20, 30));
    view.show();
    EXPECT_FALSE(view.currentPage());
    EXPECT_FALSE(view.currentDestination());
    EXPECT_TRUE(view.visiblePages().empty());
    EXPECT_FALSE(view.pageForPoint(QPointF(10, 10), true));
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(10, 20, 30));
    view.setDocument(PdfDocument::create());
    EXPECT_FALSE(view.currentPage());
    EXPECT_EQ(view.pendingRenderCount(), 0);
}

} // namespace
