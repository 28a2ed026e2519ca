// The page tools as a user meets them on the real canvas of a long document: the top of a
// page turned a quarter is cropped and the canvas shows that page less its visible top.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfPage.h"
#include "support/EditingWindow.h"
#include "tools/PageTools.h"
#include "workspace/PageIdentity.h"

#include <QTest>

using namespace qmd;
using namespace qmd::test;

namespace {

// The page as the canvas shows it, once every picture has arrived.
QImage shownPage(MarkupPDFView &canvas, const std::shared_ptr<PdfPage> &page)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas.pendingRenderCount() == 0; }, 10000));
    drainMainQueue();
    const QRectF rect = canvas.convertRectFromPage(page->bounds(canvas.displayBox()), *page);
    const QImage viewport = canvas.viewport()->grab().toImage();
    const double ratio = viewport.devicePixelRatio();
    return viewport.copy(QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect().adjusted(2, 2, -2, -2));
}

TEST(PageToolsOnTheCanvas, CroppingTheTopOfARotatedPageShrinksWhatTheUserSeesAtTheTop)
{
    ScriptedUi ui;
    EditingWindow window(manyTextPagesPdf(300));
    AppState &state = *window.state;
    MarkupPDFView &canvas = window.canvas();
    state.goToPage(4);
    state.rotateCurrentPage();
    const std::shared_ptr<PdfPage> page = window.page(4);
    ASSERT_EQ(page->rotation(), 90);
    state.goToPage(4);
    const QImage before = shownPage(canvas, page);
    const double scale = canvas.scaleFactor();
    ASSERT_GT(before.width(), before.height()) << "a portrait page turned a quarter shows wide";

    ASSERT_EQ(cropPages(state, false, {120, 0, 0, 0}), std::nullopt);
    state.goToPage(4);
    const QImage after = shownPage(canvas, page);
    const double ratio = after.devicePixelRatio();
    const int cut = int(std::lround(120 * scale * ratio));
    EXPECT_NEAR(after.width(), before.width(), 1);
    EXPECT_NEAR(after.height(), before.height() - cut, 2);
    // What is left is what was shown below the trimmed band.
    const QImage expected = before.copy(0, cut, before.width(), before.height() - cut);
    int differing = 0;
    for (int y = 0; y < std::min(after.height(), expected.height()) - 2; ++y)
        for (int x = 0; x < std::min(after.width(), expected.width()); ++x)
            differing += !pixelNear(after.pixel(x, y), expected.pixelColor(x, y), 60);
    EXPECT_LT(differing, after.width() * 3) << "the visible top was cropped, not another edge";

    drainMainQueue();
    state.undo();
    EXPECT_EQ(shownPage(canvas, page).size(), before.size());
    pruneLivePageRegistry(nullptr);
}

} // namespace
