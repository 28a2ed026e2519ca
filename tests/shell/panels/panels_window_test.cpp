// The pages panel and the search panel in a real document window, offscreen, used as a
// person would on an 11-page document with an outline: thumbnails in page order, a click
// on a thumbnail, an outline entry and a search result, and pictures of both panels in the
// light and the dark appearance.
#include "panels/sidebar/SidebarTesting.h"

#include "panels/OutlineList.h"
#include "panels/PageList.h"
#include "panels/SearchPanelView.h"
#include "panels/ThumbnailCache.h"
#include "panels/ThumbnailPanelView.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "shell/WindowClosing.h"
#include "shell/ContentView.h"
#include "shell/DocumentWindow.h"
#include "shell/WindowManagement.h"
#include "support/FixturePdfs.h"
#include "theme/Theme.h"
#include "tools/Search.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QDir>
#include <QLineEdit>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// "Chapter page n" on page n above 3n lines of capitals, so that neighbouring pages look
// different even in a thumbnail, with an outline: "Opening" → page 1 with "Middle" → page 6
// under it, then "Closing" → page 11.
QByteArray elevenPagesWithOutline()
{
    // Page n gets its title and 3n lines of 40 letters: 4 lines in all on page 1, 34 on page 11.
    // The growing block of text is what meanDifference() later tells apart.
    QList<PageSpec> pages;
    for (int n = 1; n <= 11; ++n) {
        PageSpec page;
        page.lines = {QStringLiteral("Chapter page %1").arg(n)};
        for (int i = 0; i < 3 * n; ++i)
            page.lines << QString(40, QLatin1Char('M'));
        pages << page;
    }
    // An empty array stands for failure, when the PDF just made cannot be read back.
    const auto document = PdfDocument::fromData(textPdf(pages)).document;
    if (!document)
        return {};
    auto root = PdfOutline::create();
    // Appends an entry after the parent's existing children, so the order of the calls is the
    // order in the outline. page counts from 0; the destination is 72 points from the left and 720
    // up from the bottom of the page.
    auto entry = [&](const std::shared_ptr<PdfOutline> &parent, const QString &label, int page) {
        auto item = PdfOutline::create(label);
        item->setDestination(PdfDestination(document->page(page), Point{72, 720}));
        parent->insertChild(item, parent->numberOfChildren());
        return item;
    };
    auto opening = entry(root, QStringLiteral("Opening"), 0);
    entry(opening, QStringLiteral("Middle"), 5);
    entry(root, QStringLiteral("Closing"), 10);
    document->setOutlineRoot(root);
    // Returned as file data so that the tests open the document from disk, as the app would open
    // any other.
    return document->dataRepresentation().value_or(QByteArray());
}

// Mean difference of the channels of two pictures, 0...255, both first reduced to a coarse
// grid: the layout of the text blocks counts, not how each scaler drew the tiny glyphs.
double meanDifference(const QImage &a, const QImage &b)
{
    // Scaling both pictures to 24 × 32, whatever their shape, lets pictures of different sizes be
    // compared pixel by pixel.
    const QSize grid(24, 32);
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Dividing by 3 × 24 × 32 = 2304 gives the mean per channel: 0 for equal pictures, 255 for
    // black against white.
    return total / (3.0 * x.width() * x.height());
}

// Each test starts with its own window showing the eleven-page file, with the pages panel present
// and the thumbnail cache idle.
class PanelsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, closing the last window at the end of one test could quit the application
        // that the following tests still need.
        QApplication::setQuitOnLastWindowClosed(false);
        window = new DocumentWindow;
        window->resize(1400, 900);
        window->show();
        drainMainQueue();
        const QString file = files.write(QStringLiteral("Chapters.pdf"), elevenPagesWithOutline());
        ASSERT_FALSE(file.isEmpty());
        // The fixture itself is a sound file with the outline in it.
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        ASSERT_TRUE(check.available);
        ASSERT_EQ(check.exitCode, 0) << check.output.toStdString();
        // qpdf only checks the structure, so mutool is asked for the outline itself. "Middle" is
        // the nested entry, and finding it shows that the second level was written too.
        const ToolResult outline =
            runTool(QStringLiteral("mutool"), {QStringLiteral("show"), file, QStringLiteral("outline")});
        ASSERT_TRUE(outline.available);
        ASSERT_TRUE(outline.output.contains("Middle")) << outline.output.toStdString();
        state().open(file);
        ASSERT_TRUE(state().activeTab());
        // The panel may come some time after the file is opened, so it is waited for; panel()
        // dereferences it unchecked.
        ASSERT_TRUE(QTest::qWaitFor([this] { return content().pagesPanel() != nullptr; }));
        // The cache is shared by all windows. Draining the queue inside the condition lets
        // finished pictures be handed over, so that the cache can become idle.
        ASSERT_TRUE(QTest::qWaitFor([] {
            drainMainQueue();
            return !ThumbnailCache::shared().isBusy();
        }));
    }
    void TearDown() override
    {
        closeWindowsAsAtQuit({window});
    }

    // These accessors dereference without checking and rely on SetUp() having opened the file; a
    // test that closes the tab must not use them afterwards.
    AppState &state() const { return *window->appState(); }
    ContentView &content() const { return *window->content(); }
    ThumbnailPanelView &panel() const { return *content().pagesPanel(); }
    PdfDocument &document() const { return *state().activeTab()->pdfDocument(); }
    PdfView &canvas() const { return *state().activePDFView(); }

    void savePictures(const QString &name)
    {
        // The pictures go to a fixed folder under the temporary directory, so a later run
        // overwrites them.
        const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-panels"));
        QDir().mkpath(pictures);
        for (const bool dark : {false, true}) {
            window->setPalette(appearancePalette(dark));
            drainMainQueue();
            const QString path = pictures + QStringLiteral("/%1-%2.png").arg(name, dark ? "dark" : "light");
            ASSERT_TRUE(window->grab().toImage().save(path)) << path.toStdString();
        }
        // Back to the light palette, so that checks after the pictures do not run in dark colours.
        window->setPalette(appearancePalette(false));
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    DocumentWindow *window = nullptr;
};

} // namespace

TEST_F(PanelsWindowTest, ThumbnailsShowThePagesInOrderAndAClickGoesToAPage)
{
    // The panel's place is measured in window coordinates: its left edge must equal the sidebar's
    // width, with no gap or overlap.
    EXPECT_EQ(panel().width(), 176);
    EXPECT_EQ(panel().mapTo(window, QPoint()).x(), content().sidebar()->width()) << "right of the sidebar";
    PageList &list = *panel().pageList();
    ASSERT_EQ(list.count(), 11);

    // Thumbnail 3 shows page 3 (and not its neighbour), once the pictures have come.
    const qint64 revision = state().activeTab()->history().contentRevision();
    // Each round repaints the list and drains the queue until the cache holds pages 3 and 4 for
    // the current revision. Until then the list could be showing placeholders, and the comparison
    // would mean nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list.viewport()->repaint();
        drainMainQueue();
        return !ThumbnailCache::shared().thumbnail(document().page(2), revision).isNull()
               && !ThumbnailCache::shared().thumbnail(document().page(3), revision).isNull();
    }));
    list.viewport()->repaint();
    // 3 pixels are cut from each side so that the border of the face is not compared with the
    // page. pageAt() makes the same cut.
    const QImage shown = list.viewport()->grab().toImage().copy(list.faceRect(2).adjusted(3, 3, -3, -3));
    const QSize size = list.faceRect(2).size();
    // Draws the page at twice the size and scales it down to the face, giving a reference that
    // does not come from the list.
    auto pageAt = [&](int index) {
        return document().page(index)->thumbnail(size * 2).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .copy(QRect(QPoint(3, 3), size - QSize(6, 6)));
    };
    const double same = meanDifference(shown, pageAt(2));
    const double neighbour = meanDifference(shown, pageAt(3));
    EXPECT_LT(same, 3.0);
    // An absolute limit alone could pass for two nearly equal pages, so the neighbour must also
    // differ more than three times as much: with same at 2, neighbour has to be above 6.
    EXPECT_LT(same * 3, neighbour) << "page 3 differs from page 4 only in its number";

    // Click thumbnail 5: the canvas goes there and the marks move.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.faceRect(4).center());
    drainMainQueue();
    // Thumbnail 5 has index 4. The workspace is checked at once, while the canvas is given time to
    // follow.
    EXPECT_EQ(state().activeTab()->currentPageIndex(), 4);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas().currentPage() == document().page(4); }));
    // The list's scroll to the new page has ended with its thumbnail in view.
    const QVariantAnimation *scroll = list.findChild<QVariantAnimation *>();
    ASSERT_TRUE(scroll);
    // The face moves as long as the list scrolls, so positions taken earlier would point to the
    // wrong pixels in the picture grabbed below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return scroll->state() == QAbstractAnimation::Stopped && list.viewport()->rect().contains(list.faceRect(4));
    }));
    list.viewport()->repaint();
    const QImage after = list.viewport()->grab().toImage();
    const QColor accent = Theme::accent.resolve(&list);
    // Adds up the differences of the three channels and allows less than 40, so slight softening
    // of the edges still counts as the accent colour.
    auto accentAt = [&](QPoint at) {
        const QColor c = after.pixelColor(at);
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                   + std::abs(c.blue() - accent.blue()) < 40;
    };
    const QRect face = list.faceRect(4);
    // 8 pixels in from the right and 12 up from the bottom falls inside the badge, past the
    // border.
    EXPECT_TRUE(accentAt(QPoint(face.right() - 8, face.bottom() - 12))) << "the badge in its corner";
    EXPECT_TRUE(accentAt(QPoint(face.center().x(), face.top()))) << "the accent border";
    EXPECT_FALSE(accentAt(QPoint(list.faceRect(0).center().x(), list.faceRect(0).top()))) << "not page 1 any more";
    savePictures(QStringLiteral("pages"));
}

TEST_F(PanelsWindowTest, AnOutlineEntryAndASearchResultTakeTheCanvasThere)
{
    ASSERT_TRUE(panel().picker()->isVisible());
    // The argument picks the segment: true is the outline, and the thumbnails give way to it.
    QTest::mouseClick(panel().segment(true), Qt::LeftButton);
    OutlineList &outline = *panel().outlineList();
    ASSERT_TRUE(outline.isVisible());
    // All three entries are listed, the nested one included, in reading order. "Middle" is
    // therefore row 1, between "Opening" and "Closing".
    ASSERT_EQ(outline.count(), 3);
    EXPECT_EQ(outline.item(1)->text(), QStringLiteral("Middle"));
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualItemRect(outline.item(1)).center());
    // "Middle" leads to page 6, which has index 5.
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas().currentPage() == document().page(5); }));
    savePictures(QStringLiteral("outline"));

    showFind(state());
    drainMainQueue();
    SearchPanelView *search = content().searchPanel();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->mapTo(window, QPoint()).x() + search->width(), window->width()) << "at the right edge";
    QTest::keyClicks(search->field(), QStringLiteral("chapter"));
    // The lower-case query matches the "Chapter" in each title, one result for each of the 11
    // pages; the lines of M add none. Waiting for the search to end as well keeps the rows from
    // changing under the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->resultRows().size() == 11 && !isSearching(state()); }));
    SearchResultRow *third = search->resultRows()[2];
    // The label counts pages from 1, while the row and searchIndex() count from 0, so row 2 reads
    // "Page 3".
    EXPECT_EQ(third->pageLabel(), QStringLiteral("Page 3"));
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    drainMainQueue();
    EXPECT_EQ(state().searchIndex(), 2);
    // The canvas shows the match on page 3, selected.
    const PdfSelection shown = canvas().currentSelection();
    // The selection holds the text as it stands on the page, with its capital, so it is lowered
    // before comparing.
    EXPECT_EQ(shown.string().toLower(), QStringLiteral("chapter"));
    ASSERT_FALSE(shown.pages().empty());
    EXPECT_EQ(shown.pages().front(), document().page(2));
    // The selection's bounds are in page coordinates. Converting their centre to the canvas shows
    // whether the match itself was scrolled into view, which the right page alone would not prove.
    const QPoint middle = canvas().convertPointFromPage(shown.bounds(*document().page(2)).center(), *document().page(2)).toPoint();
    EXPECT_TRUE(canvas().viewport()->rect().contains(middle));
    savePictures(QStringLiteral("search"));
}
