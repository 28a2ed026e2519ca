// The "Create PDF" sheet on a real window, offscreen: opened from the start screen and the
// sidebar, composed with the mouse and keys, and the new document checked by outside tools
// as saved; the sheet rendered in light and dark.
#include "shell/sheets/SheetsWindow.h"
#include "sheets/newpdf/NewPDFTesting.h"

#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"
#include "shell/HomeView.h"
#include "sheets/NewPDFPreview.h"
#include "sheets/FormControls.h"
#include "panels/ThemedText.h"
#include "sheets/NewPDFSheetView.h"
#include "theme/UxButtons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace qmd;
using namespace qmd::test;

namespace {

using Config = NewPDFConfiguration;

// Adds typed access to the sheet and short names for the shared click, menu and pixel helpers.
class NewPDFWindowTest : public SheetsWindowTest {
protected:
    // Gives null when no such sheet is open, so the tests also use it to see whether the sheet has
    // closed. Ask again after each opening instead of keeping an old pointer.
    NewPDFSheetView *newPDFSheet() const { return qobject_cast<NewPDFSheetView *>(content().newPDFSheetDialog()); }

    static void click(QAbstractButton *button) { clickButton(button); }
    static void choose(QComboBox *menu, const QString &title) { chooseByKeys(menu, title); }
    static int marks(const QImage &image, const QRect &area) { return darkPixels(image, area); }
};

} // namespace

TEST_F(NewPDFWindowTest, TheStartScreenSheetMakesAnA5LandscapeDottedDocument)
{
    window = newWindow();
    ASSERT_TRUE(content().homeView());
    click(content().homeView()->newPDFButton());
    NewPDFSheetView *shown = newPDFSheet();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(state().isShowingNewPDFSheet());
    EXPECT_TRUE(shown->isVisible());

    choose(shown->pageSizeMenu(), QStringLiteral("A5 (5.83 \u00d7 8.27 in)"));
    click(shown->orientationButton(Config::Orientation::landscape));
    // Two clicks add two pages to the one the sheet starts with, which gives the 3 pages expected
    // below.
    click(shown->morePagesButton());
    click(shown->morePagesButton());
    click(shown->styleButton(Config::BackgroundStyle::dotted));
    choose(shown->marginMenu(), QStringLiteral("Narrow (0.5 in)"));
    // Landscape swaps the sides named in the menu: 5.83 × 8.27 becomes 8.27 × 5.83 inches, which
    // at 72 points to the inch is about 595 × 420.
    EXPECT_EQ(shown->preview()->description(), QStringLiteral("A5 \u2022 8.27 \u00d7 5.83 in (595 \u00d7 420 pt)"));

    // The preview shows dots inside the margins and plain paper in them.
    const QImage preview = shown->preview()->image();
    ASSERT_NEAR(preview.width(), NewPDFPreview::kFittedSide, 1);
    // The narrow margin of 0.5 in is 36 points. Multiplying by kFittedSide / 595.28 turns it into
    // preview pixels, and 2 pixels are taken off so that dots lying right on the margin's edge
    // count as inside.
    const int margin = int(36 * NewPDFPreview::kFittedSide / 595.28) - 2;
    EXPECT_GT(marks(preview, preview.rect().adjusted(margin, margin, -margin, -margin)), 200);
    // Only the strip along the top is checked, one pixel short of the reduced margin, so a
    // softened dot edge cannot spill into it.
    EXPECT_EQ(marks(preview, QRect(0, 0, preview.width(), margin - 1)), 0);
    // And the sheet on screen shows that page.
    const QImage onScreen = shown->grab().toImage();
    // The area is measured from the sheet's right edge, where the preview sits, so it leaves out
    // the text of the options on the left.
    EXPECT_GT(marks(onScreen, QRect(shown->width() - 340, 150, 300, 300)), 100);

    click(shown->createButton());
    // Creating closes the sheet during the click itself; the queue is not drained before this
    // check.
    EXPECT_EQ(newPDFSheet(), nullptr);
    EXPECT_FALSE(state().isShowingNewPDFSheet());
    ASSERT_TRUE(state().activeTab());
    ASSERT_EQ(document().pageCount(), 3);

    const QString path = saveCopy(QStringLiteral("New.pdf"));
    ASSERT_FALSE(path.isEmpty());
    // The page count and size are read from the saved copy by another program, so a mistake shared
    // by the app's own writing and reading would still show.
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.available) << "pdfinfo is needed to read the saved copy";
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    const QString report = QString::fromUtf8(info.output);
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Pages: +3\n")))) << info.output.toStdString();
    // 595.28 × 419.53 points is A5 on its side, written with the sides themselves swapped.
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Page size: +595.28 x 419.53 pts"))))
        << info.output.toStdString();

    QTemporaryDir dir;
    // Page 3 is drawn to show that the added pages carry the dots too. At 144 dpi each point is 2
    // pixels, and -singlefile keeps the page number out of the name, so the result is page.png.
    const ToolResult drawn = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"),
                                                                  QStringLiteral("-f"), QStringLiteral("3"),
                                                                  QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                                  path, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(drawn.available) << "pdftoppm is needed to see the page as another reader does";
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output.toStdString();
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    // 595.28 points at 2 pixels each is 1190.56, rounded up to 1191. The height is 839.06, where a
    // pixel either way is allowed.
    ASSERT_EQ(page.width(), 1191);
    ASSERT_NEAR(page.height(), 839, 1);
    // 18-point dots from the narrow margin: 31 × 21 of them, none in the margin.
    EXPECT_GT(marks(page, page.rect().adjusted(66, 66, -66, -66)), 31 * 21);
    // The 36-point margin is 72 pixels here, so a strip of 60 stays clear of the first row of
    // dots.
    EXPECT_EQ(marks(page, QRect(0, 0, page.width(), 60)), 0);
    // The corner lies 72 pixels from the left and from the bottom, so y is counted up from the
    // last row. The limit of 240 is close to white because a small dot may be softened when drawn.
    EXPECT_LT(qGray(page.pixel(72, page.height() - 1 - 72)), 240); // the dot on the margin corner
}

TEST_F(NewPDFWindowTest, SidebarOpensItEscClosesItAndEachTimeItStartsAfresh)
{
    openDocument();
    clickRow(sidebar(), QStringLiteral("New PDF"));
    drainMainQueue();
    NewPDFSheetView *shown = newPDFSheet();
    ASSERT_TRUE(shown);
    // Changes something before the sheet is dismissed, so that the check for default settings
    // below can tell a fresh sheet from a kept one.
    click(shown->orientationButton(Config::Orientation::landscape));
    QTest::keyClick(shown, Qt::Key_Escape);
    drainMainQueue();
    EXPECT_EQ(newPDFSheet(), nullptr);
    EXPECT_FALSE(state().isShowingNewPDFSheet());
    // Still the three pages of the opened document: Esc must not create anything.
    EXPECT_EQ(document().pageCount(), 3);

    // Opened through the workspace's flag this time, which shows that the sheet follows the flag
    // and not just the sidebar row.
    state().setIsShowingNewPDFSheet(true);
    drainMainQueue();
    ASSERT_TRUE(newPDFSheet());
    EXPECT_EQ(newPDFSheet()->configuration(), NewPDFSheetView::defaultConfiguration());
    click(newPDFSheet()->closeButton());
    EXPECT_EQ(newPDFSheet(), nullptr);
    EXPECT_FALSE(state().isShowingNewPDFSheet());
}

// A changed document asks to be saved first; "Cancel" there makes nothing and closes the sheet.
TEST_F(NewPDFWindowTest, CancellingTheSavePromptKeepsTheDocument)
{
    openDocument();
    state().activeTab()->setIsDirty(true);
    state().setIsShowingNewPDFSheet(true);
    drainMainQueue();
    ASSERT_TRUE(newPDFSheet());
    // The answer has to be queued before the click, because the prompt comes up while Create is
    // being handled.
    ui.alertAnswers.push_back(pressButton(2));
    click(newPDFSheet()->createButton());
    EXPECT_EQ(newPDFSheet(), nullptr);
    EXPECT_EQ(document().pageCount(), 3);
    // Makes sure the prompt really appeared. Otherwise a Create button that only closed the sheet
    // would pass as well.
    ASSERT_FALSE(ui.alerts.empty());
}

TEST_F(NewPDFWindowTest, RendersInLightAndDark)
{
    openDocument();
    // Each round opens its own sheet and closes it at the end, so the dark round starts from a new
    // sheet and not from the light one's choices.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        state().setIsShowingNewPDFSheet(true);
        drainMainQueue();
        NewPDFSheetView *shown = newPDFSheet();
        ASSERT_TRUE(shown);
        shown->setPalette(appearancePalette(dark));
        click(shown->styleButton(Config::BackgroundStyle::grid));
        click(shown->backgroundButton(2));
        // The custom setting brings up the four margin fields that the rest of this round looks
        // at.
        chooseByKeys(shown->marginMenu(), QStringLiteral("Custom"));
        drainMainQueue();
        const QImage picture = shown->grab().toImage();
        picture.save(QStringLiteral("%1/new-pdf-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
        // Options taller than the column scroll, with a bar that says so, down to the margins.
        QScrollBar *bar = shown->optionScroll()->verticalScrollBar();
        // Whether the options overflow depends on the height they need, so the bar is required
        // only when there is something to scroll.
        if (bar->maximum() > 0)
            EXPECT_TRUE(bar->isVisible());
        // Field 3 is the last of the margin fields, so being able to scroll it fully into view
        // shows that the column reaches its end.
        shown->optionScroll()->ensureWidgetVisible(shown->marginField(3));
        drainMainQueue();
        const QWidget *viewport = shown->optionScroll()->viewport();
        // The field's position is mapped into the viewport, because its own coordinates are
        // relative to its parent and would not tell whether it is visible.
        const QRect field(shown->marginField(3)->mapTo(viewport, QPoint()), shown->marginField(3)->size());
        EXPECT_TRUE(viewport->rect().contains(field));
        shown->grab().save(QStringLiteral("%1/new-pdf-margins-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
        // The unit after each margin field is shown whole, not cut to an ellipsis.
        int units = 0;
        for (ThemedText *text : shown->findChildren<ThemedText *>()) {
            if (text->text() != QLatin1String("pt") || !text->isVisibleTo(shown))
                continue;
            ++units;
            // Inside this loop shown is the text as it would be drawn, and hides the sheet of the
            // same name. elidedText() returns its input unchanged when it fits, so equal strings
            // mean that nothing is cut.
            const QString shown = QFontMetrics(text->font()).elidedText(text->text(), Qt::ElideRight,
                                                                         text->contentsRect().width());
            EXPECT_EQ(shown, text->text());
        }
        // One unit for each margin field. The count also keeps the loop from passing because it
        // found no labels at all.
        EXPECT_EQ(units, 4);
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        // A point 3 pixels from the left edge at half height lies on bare background, clear of the
        // controls.
        EXPECT_TRUE(pixelNear(picture.pixel(3, picture.height() / 2), Theme::panelBackground.resolve(look)));
        // The sheet's own symbols follow the palette too (they used to stay light).
        const QImage symbol = shown->closeButton()->icon().pixmap(QSize(14, 14)).toImage();
        // Takes the most opaque pixel as the symbol's colour, since the softened edges are partly
        // transparent and less reliable. It starts fully transparent, so the first visible pixel
        // replaces it.
        QRgb ink = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                if (qAlpha(symbol.pixel(x, y)) > qAlpha(ink))
                    ink = symbol.pixel(x, y);
        EXPECT_TRUE(pixelNear(ink, Theme::textSecondary.resolve(look), 8));
        QTest::keyClick(shown, Qt::Key_Escape);
        drainMainQueue();
        ASSERT_EQ(newPDFSheet(), nullptr);
    }
}
