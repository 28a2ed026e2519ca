// The pages panel on a real canvas and workspace: thumbnails drawn off the main thread into
// the shared cache, clicks that go to a page, the current page followed, cell proportions,
// the outline mode with its picker, and when the outline is walked again.
#include "canvas/annotationtools/ToolsWindow.h"
#include "panels/OutlineList.h"
#include "panels/PageList.h"
#include "panels/ThumbnailCache.h"
#include "panels/ThumbnailPanelView.h"
#include "platform/pdf/PdfOutline.h"
#include "theme/Theme.h"
#include "workspace/PDFHistoryController.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollBar>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

QByteArray lettered(int count)
{
    QList<PageSpec> pages;
    for (int i = 1; i <= count; ++i)
        pages << PageSpec{612, 792, 0, 0, 0, 0, 0, {QStringLiteral("Lettered page %1").arg(i)}};
    return textPdf(pages);
}

std::unique_ptr<ThumbnailPanelView> showPanel(const std::shared_ptr<AppState> &state, int height = 700)
{
    auto panel = std::make_unique<ThumbnailPanelView>(state);
    panel->resize(ThumbnailPanelView::kWidth, height);
    panel->show();
    drainMainQueue();
    return panel;
}

bool allThumbnailsDrawn()
{
    drainMainQueue();
    return !ThumbnailCache::shared().isBusy();
}

void clickThumbnail(PageList &list, int index)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.faceRect(index).center());
    drainMainQueue();
}

} // namespace

TEST(PagesPanel, WithoutADocumentOnlyTheHeadingShows)
{
    const std::shared_ptr<AppState> state = AppState::create();
    const auto panel = showPanel(state);
    EXPECT_EQ(panel->width(), 176);
    EXPECT_FALSE(panel->pageList());
    EXPECT_FALSE(panel->picker()->isVisible());
}

TEST(PagesPanel, AClickGoesToThePageAndTheListFollowsTheCurrentPage)
{
    ToolsWindow w(lettered(12));
    w.tab->setCurrentPageIndex(8);
    const auto panel = showPanel(w.state, 500);
    PageList &list = *panel->pageList();
    ASSERT_EQ(list.count(), 12);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0) << "showing the panel does not scroll it";
    EXPECT_FALSE(panel->picker()->isVisible()) << "no outline, no picker";

    clickThumbnail(list, 1);
    EXPECT_EQ(w.tab->currentPageIndex(), 1);
    EXPECT_EQ(w.canvas().currentPage(), w.page(1)) << "the canvas shows the page";

    // Going to a far page scrolls it to the middle of the list.
    w.state->goToPage(10);
    // Centred and at rest: under load the scroll can still be a pixel short when centred.
    int scrolled = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int before = list.verticalScrollBar()->value();
        QTest::qWait(50);
        scrolled = list.verticalScrollBar()->value();
        const QRect face = list.faceRect(10);
        return scrolled == before && std::abs(face.center().y() - list.viewport()->height() / 2) <= 1;
    }));
    EXPECT_GT(scrolled, 0);
    clickThumbnail(list, 10);
    QTest::qWait(200);
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled) << "the current page again: no scroll";
    EXPECT_EQ(list.indexAt(list.captionRect(10).center()), -1) << "the caption is not the button";
}

TEST(PagesPanel, ThumbnailsArriveFromTheBackgroundAndAChangeDrawsThemAnew)
{
    ToolsWindow w(lettered(3));
    const auto panel = showPanel(w.state);
    PageList &list = *panel->pageList();
    ThumbnailCache &cache = ThumbnailCache::shared();
    const qint64 revision = w.history().contentRevision();
    // The first paint only asks; the pictures land in the cache later.
    ASSERT_TRUE(QTest::qWaitFor([] { return allThumbnailsDrawn(); }));
    const QImage first = cache.thumbnail(w.page(0), revision);
    ASSERT_FALSE(first.isNull());
    // Thumbnails are made for a box of 260 × 340.
    EXPECT_EQ(first.width(), 260) << "a letter page fills the box's width";
    EXPECT_LE(first.height(), 340);

    // The same page object at the same revision keeps its key; another page or revision does not.
    EXPECT_EQ(ThumbnailCache::key(*w.page(0), revision), ThumbnailCache::key(*w.page(0), revision));
    EXPECT_NE(ThumbnailCache::key(*w.page(0), revision), ThumbnailCache::key(*w.page(1), revision));
    EXPECT_NE(ThumbnailCache::key(*w.page(0), revision), ThumbnailCache::key(*w.page(0), revision + 1));
    // A page freed and another made in its place never share a key, even at the same address.
    QString freedKey;
    {
        auto detached = PdfPage::fromImage(first);
        freedKey = ThumbnailCache::key(*detached, 0);
    }
    auto another = PdfPage::fromImage(first);
    EXPECT_NE(ThumbnailCache::key(*another, 0), freedKey);

    // A registered change gives a new revision: the thumbnail is drawn again.
    w.state->rotateCurrentPage();
    drainMainQueue();
    ASSERT_NE(w.history().contentRevision(), revision);
    EXPECT_FALSE(cache.thumbnail(w.page(0), revision).isNull()) << "the earlier picture stays until evicted";
    list.viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([] { return allThumbnailsDrawn(); }));
    const QImage turned = cache.thumbnail(w.page(0), w.history().contentRevision());
    ASSERT_FALSE(turned.isNull());
    EXPECT_GT(turned.width(), turned.height()) << "the turned page is drawn landscape";
}

TEST(PagesPanel, CellsKeepTheCropBoxProportionsWithinLimits)
{
    struct Case {
        const char *name;
        PageSpec page;
        double heightOverWidth;
    };
    const std::vector<Case> cases = {
        {"letter", PageSpec{612, 792, 0, 0, 0, 0, 0, {}}, 792.0 / 612},
        {"a crop box one point wide counts as 1 : 1.3", PageSpec{612, 792, 0, 0, 0, 1, 500, {}}, 1.3},
        {"more than five times wider than high stops at 5 : 1", PageSpec{1000, 100, 0, 0, 0, 0, 0, {}}, 0.2},
    };
    QList<PageSpec> pages;
    for (const Case &c : cases)
        pages << c.page;
    ToolsWindow w(textPdf(pages));
    const auto panel = showPanel(w.state);
    PageList &list = *panel->pageList();
    const int width = list.faceRect(0).width();
    EXPECT_EQ(width, 176 - 1 - 2 * PageList::kSidePadding);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(list.faceRect(int(i)).height(), width * cases[i].heightOverWidth, 1) << cases[i].name;
}

// A long document's pages past the first take their own shapes a slice at a time after the
// list appears: a landscape page far down ends up landscape, every thumbnail below the one
// before it, and a click on it goes to its page.
TEST(PagesPanel, PagesOfALongDocumentTakeTheirShapesAfterTheListAppears)
{
    constexpr int kPages = 600, kLandscape = 540;
    QList<PageSpec> pages;
    for (int i = 0; i < kPages; ++i)
        pages << (i == kLandscape ? PageSpec{792, 612, 0, 0, 0, 0, 0, {}} : PageSpec{612, 792, 0, 0, 0, 0, 0, {}});
    ToolsWindow w(textPdf(pages));
    const auto panel = showPanel(w.state);
    PageList &list = *panel->pageList();
    ASSERT_EQ(list.count(), kPages);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.faceRect(kLandscape).width() > list.faceRect(kLandscape).height(); }, 5000));
    for (int i = 1; i < kPages; ++i)
        ASSERT_GT(list.faceRect(i).top(), list.captionRect(i - 1).bottom()) << i;
    list.verticalScrollBar()->setValue(list.faceRect(kLandscape).top() + list.verticalScrollBar()->value() - 20);
    clickThumbnail(list, kLandscape);
    EXPECT_EQ(w.tab->currentPageIndex(), kLandscape);
}

TEST(PagesPanel, TheOutlineModeListsEntriesAndAClickShowsTheirPage)
{
    ToolsWindow w(outlinePdf());
    const auto panel = showPanel(w.state);
    ASSERT_TRUE(panel->picker()->isVisible());
    EXPECT_FALSE(panel->showOutline());
    QTest::mouseClick(panel->segment(true), Qt::LeftButton);
    ASSERT_TRUE(panel->showOutline());
    OutlineList &outline = *panel->outlineList();
    ASSERT_TRUE(outline.isVisible());
    ASSERT_EQ(outline.count(), 3);
    EXPECT_EQ(outline.item(1)->text(), QStringLiteral("Section 1.1"));
    EXPECT_EQ(outline.item(1)->data(Qt::UserRole).toLongLong(), 1);

    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualItemRect(outline.item(2)).center());
    drainMainQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.canvas().currentPage() == w.page(2); }));

    // An entry without a destination does nothing.
    w.canvas().goToPage(w.page(0));
    drainMainQueue();
    std::vector<OutlineRow> rows = panel->outlineRows();
    rows.push_back({QUuid::createUuid(), QStringLiteral("Nowhere"), 0, std::nullopt});
    outline.setRows(rows);
    outline.activate(3);
    drainMainQueue();
    EXPECT_EQ(w.canvas().currentPage(), w.page(0));

    QTest::mouseClick(panel->segment(false), Qt::LeftButton);
    EXPECT_TRUE(panel->pageList()->isVisible());
}

TEST(PagesPanel, TheOutlineIsWalkedAgainOnlyWhenTheOutlineOrThePageListChanges)
{
    ToolsWindow w(outlinePdf());
    const auto panel = showPanel(w.state);
    const int walks = panel->outlineWalks();

    // Page changes, zoom and content edits leave the outline alone.
    w.state->goToPage(2);
    w.tab->setZoomPercent(150);
    w.state->rotateCurrentPage();
    drainMainQueue();
    EXPECT_EQ(panel->outlineWalks(), walks);

    w.state->duplicateCurrentPage();
    drainMainQueue();
    EXPECT_GT(panel->outlineWalks(), walks) << "the page list changed";

    // A new outline, registered as a change: the picker goes with the outline's rows.
    const int before = panel->outlineWalks();
    w.tab->pdfDocument()->setOutlineRoot(PdfOutline::create());
    w.history().registerChange(QStringLiteral("Outline"), {}, {});
    drainMainQueue();
    EXPECT_GT(panel->outlineWalks(), before);
    EXPECT_FALSE(panel->picker()->isVisible());
}

// Each thumbnail is a list item named after its page for assistive tools, the current one
// selected; with keyboard focus the keys go from page to page and a ring marks the page.
TEST(PagesPanel, ThumbnailsAreNamedListItemsAndTheKeysGoFromPageToPage)
{
    ToolsWindow w(lettered(6));
    const auto panel = showPanel(w.state, 500);
    PageList &list = *panel->pageList();
    QAccessibleInterface *pages = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->role(), QAccessible::List);
    ASSERT_EQ(pages->childCount(), 6);
    for (int i = 0; i < 6; ++i) {
        QAccessibleInterface *item = pages->child(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Page %1").arg(i + 1));
        EXPECT_EQ(item->state().selected, i == 0) << i;
        EXPECT_EQ(pages->indexOfChild(item), i);
    }
    // Pressing an item goes to its page.
    QAccessibleActionInterface *press = pages->child(3)->actionInterface();
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    drainMainQueue();
    EXPECT_EQ(w.tab->currentPageIndex(), 3);
    EXPECT_TRUE(pages->child(3)->state().selected);

    // The keys, with the list focused.
    ASSERT_TRUE(QTest::qWaitFor(allThumbnailsDrawn, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.viewport()->rect().contains(list.faceRect(3).adjusted(-4, -4, 4, 4)); }));
    QTest::qWait(200); // the list at rest
    list.clearFocus();
    drainMainQueue();
    ASSERT_FALSE(list.hasFocus());
    EXPECT_FALSE(pages->child(3)->state().focused);
    const QImage unfocused = list.viewport()->grab().toImage();
    list.setFocus();
    drainMainQueue();
    ASSERT_TRUE(list.hasFocus());
    EXPECT_TRUE(pages->child(3)->state().focused);
    EXPECT_NE(list.viewport()->grab().toImage(), unfocused) << "the focus ring shows";
    const struct {
        Qt::Key key;
        int page;
    } keys[] = {{Qt::Key_Down, 4}, {Qt::Key_Right, 5}, {Qt::Key_Down, 5}, {Qt::Key_Home, 0},
                {Qt::Key_Up, 0},   {Qt::Key_End, 5},   {Qt::Key_Left, 4}};
    for (const auto &k : keys) {
        QTest::keyClick(&list, k.key);
        drainMainQueue();
        EXPECT_EQ(w.tab->currentPageIndex(), k.page) << k.key;
    }
    EXPECT_EQ(w.canvas().currentPage(), w.page(4)) << "the canvas shows the page";
}

// Titles as long as a file likes (200 of 20,000 characters once froze the window for 12 s):
// they are kept whole, and showing them lays out only what a row's two lines can show, so
// the work is the same whatever their length.
TEST(PagesPanel, LongOutlineTitlesAreKeptWholeAndCostWhatTheirRowsShow)
{
    const int lineSpacing = QFontMetrics(Theme::systemFont(12, QFont::Normal)).lineSpacing();
    const auto workToShow = [&](int titleLength) -> qint64 {
        SCOPED_TRACE(titleLength);
        const std::shared_ptr<PdfDocument> document =
            PdfDocument::fromData(longTitleOutlinePdf(200, titleLength)).document;
        if (!document || !document->outlineRoot()) {
            ADD_FAILURE() << "the outline did not read";
            return -1;
        }
        std::vector<OutlineRow> rows;
        OutlineRow::flatten(*document->outlineRoot(), 0, rows);
        EXPECT_EQ(rows.size(), 200u);
        for (const OutlineRow &row : rows)
            EXPECT_EQ(row.label.size(), titleLength);

        OutlineList list(AppState::create());
        list.resize(ThumbnailPanelView::kWidth, 600);
        list.setRows(rows);
        list.show();
        drainMainQueue();
        (void)list.grab();
        list.resize(ThumbnailPanelView::kWidth - 40, 500);
        drainMainQueue();
        (void)list.grab();
        // Two lines a row, the words and the one long word alike.
        for (int i : {0, 1}) {
            const int height = list.visualItemRect(list.item(i)).height();
            EXPECT_GT(height, lineSpacing * 3 / 2) << i;
            EXPECT_LT(height, lineSpacing * 5 / 2 + 8) << i;
        }
        return list.laidOutCharacters();
    };
    const qint64 work = workToShow(1000);
    EXPECT_GT(work, 0);
    EXPECT_EQ(workToShow(20000), work);
}
