// The sheets on the real window, as a person uses them: the crop sheet from the sidebar
// trims every page and undo brings the pages back; the page number sheet writes numbers
// that pdftotext finds (and without the engine shows the refusal); the welcome sheet comes
// on the first start only; a new request replaces the sheet shown; pictures of each sheet
// in light and dark.
#include "shell/sheets/SheetsWindow.h"
#include "support/EngineTestBasics.h"

#include "panels/ThemedText.h"
#include "platform/pdf/PdfPage.h"
#include "sheets/CropSheetView.h"
#include "sheets/DecorationSheetView.h"
#include "sheets/FormControls.h"
#include "support/SystemFiles.h"
#include "theme/UxButtons.h"
#include "tools/ToolTesting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

using namespace qmd;
using namespace qmd::test;

namespace {

// Sends a real left click to the middle of the button and then drains the main queue, so whatever
// the click sets off has run before the caller checks it. A null button fails the test, but the
// assertion returns only from this helper: the calling test goes on.
void press(QAbstractButton *button)
{
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    drainMainQueue();
}

} // namespace

// Checks the trim three ways: in the open document's crop boxes, in a saved copy read by pdfinfo,
// and again in the document after undo.
TEST_F(SheetsWindowTest, CropSheetFromTheSidebarTrimsEveryPageAndUndoRestoresThem)
{
    openDocument();
    // Taken before the sheet opens. Both the trim and the undo are measured against these boxes,
    // page by page.
    std::vector<Rect> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(document().page(i)->bounds(PdfDisplayBox::Crop));

    clickRow(sidebar(), QStringLiteral("Pages"));
    drainMainQueue();
    clickRow(sidebar(), QStringLiteral("Crop Pages\u2026"));
    drainMainQueue();
    auto *crop = qobject_cast<CropSheetView *>(sheet());
    ASSERT_TRUE(crop);
    EXPECT_TRUE(crop->isVisible());
    EXPECT_EQ(crop->parentWidget(), window) << "a sheet of its own window";
    EXPECT_TRUE(crop->isModal());

    // Chosen by its label, so the order of the units doesn't matter. The 36 typed below then
    // counts as points, which the height check relies on.
    crop->unitPicker()->setCurrentIndex(crop->unitPicker()->findText(QStringLiteral("Points")));
    QLineEdit *top = crop->trimField(0)->lineEdit();
    // Selects what the field already holds, so the typed digits replace it instead of joining it.
    top->selectAll();
    QTest::keyClicks(top, QStringLiteral("36"));
    QTest::mouseClick(crop->scopePicker()->segment(1), Qt::LeftButton);
    press(crop->cropButton());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(state().activeSheet(), std::nullopt) << "closing the sheet clears the request";
    // PDF coordinates grow upwards from the bottom left, so a trim at the top shortens the height
    // and leaves the origin alone. All three pages must change, not just the current one.
    for (int i = 0; i < 3; ++i) {
        const Rect after = document().page(i)->bounds(PdfDisplayBox::Crop);
        EXPECT_NEAR(after.size.height, before[size_t(i)].size.height - 36, 1e-6) << i;
        EXPECT_EQ(after.origin, before[size_t(i)].origin) << "the top moved down, the bottom stayed";
    }
    const QString cropped = saveCopy(QStringLiteral("Cropped.pdf"));
    // Without a last page pdfinfo reports on the first page only; "-l 3" makes it print the boxes
    // of all three.
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), QStringLiteral("-l"),
                                                                QStringLiteral("3"), cropped});
    ASSERT_TRUE(info.available) << "pdfinfo is needed to check the saved file";
    const QString boxes = QString::fromUtf8(info.output);
    // The pages are 792 points high before the trim, and 792 - 36 = 756. Width and lower left
    // corner are unchanged, and three matches mean one for each page.
    EXPECT_EQ(boxes.count(QRegularExpression(QStringLiteral("CropBox: +0\\.00 +0\\.00 +612\\.00 +756\\.00"))), 3)
        << info.output.toStdString();

    // One undo has to bring back all three pages, so the crop must be a single step in the
    // history.
    state().undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document().page(i)->bounds(PdfDisplayBox::Crop), before[size_t(i)]) << i;
}

// Ends in one of two ways: without the engine the refusal is checked and the test returns early;
// with it the numbers are read back from a saved file.
TEST_F(SheetsWindowTest, PageNumberSheetWritesNumbersThatPdftotextFinds)
{
    openDocument();
    clickRow(sidebar(), QStringLiteral("Stamp Pages"));
    drainMainQueue();
    clickRow(sidebar(), QStringLiteral("Page Numbers\u2026"));
    drainMainQueue();
    auto *numbers = qobject_cast<DecorationSheetView *>(sheet());
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->kind(), DecorationOptions::Kind::pageNumbers);
    numbers->positionPicker()->setCurrentIndex(numbers->positionPicker()->findText(QStringLiteral("Top right")));
    numbers->formatPicker()->setCurrentIndex(numbers->formatPicker()->findText(QStringLiteral("Page 1 of N")));
    press(numbers->addButton());

    if (engineIsAbsentInThisRun()) {
        ASSERT_EQ(sheet(), numbers) << "the sheet stays open with the refusal";
        EXPECT_EQ(numbers->errorText(), QStringLiteral("This tool needs the PDFium engine, which could not be loaded. Run scripts/bootstrap "
                                   "to install it and try again."));
        // A refused sheet must leave no step behind, or Undo would offer to take back something
        // that never happened.
        EXPECT_FALSE(state().activeTab()->history().canUndo());
        QTest::keyClick(numbers, Qt::Key_Escape);
        drainMainQueue();
        EXPECT_EQ(state().activeSheet(), std::nullopt);
        return;
    }
    EXPECT_EQ(sheet(), nullptr);
    // The sheet's step is the latest in the history, under the name the person would see for Undo.
    EXPECT_EQ(state().activeTab()->history().undoManager().undoActionName(), QStringLiteral("Add Page Numbers"));
    const QStringList pages = pdfTextPages(saveCopy(QStringLiteral("Numbered.pdf")));
    // Has to stop the test on a wrong count, because the loop below indexes three entries. Index 0
    // must hold "Page 1 of 3", index 2 "Page 3 of 3".
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1))) << pages[i].toStdString();

    // Each presentation starts from the defaults, also after a sheet was filled in and left.
    state().setActiveSheet(ActiveSheet::watermark);
    drainMainQueue();
    auto *watermark = qobject_cast<DecorationSheetView *>(sheet());
    ASSERT_TRUE(watermark);
    watermark->watermarkTextField()->setText(QStringLiteral("DRAFT"));
    QTest::keyClick(watermark, Qt::Key_Escape);
    drainMainQueue();
    state().setActiveSheet(ActiveSheet::watermark);
    drainMainQueue();
    // Fetched again, since the earlier pointer belongs to the sheet that Escape closed. "DRAFT"
    // must be gone: the options have to equal freshly constructed ones.
    watermark = qobject_cast<DecorationSheetView *>(sheet());
    ASSERT_TRUE(watermark);
    EXPECT_EQ(watermark->options(), DecorationOptions());
}

// A new request while a sheet is up replaces it; clearing the request takes it away.
TEST_F(SheetsWindowTest, OneSheetAtATimeFollowsTheRequest)
{
    openDocument(1);
    state().setActiveSheet(ActiveSheet::crop);
    drainMainQueue();
    // A QPointer turns null when its dialog is deleted, so the check further down can accept a
    // sheet that is either deleted or merely hidden without touching a dead object.
    QPointer<QDialog> first = sheet();
    ASSERT_TRUE(qobject_cast<CropSheetView *>(first));
    state().setActiveSheet(ActiveSheet::headerFooter);
    drainMainQueue();
    ASSERT_TRUE(qobject_cast<DecorationSheetView *>(sheet()));
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(state().activeSheet(), ActiveSheet::headerFooter) << "the old sheet going does not clear the new one";
    state().setActiveSheet(std::nullopt);
    drainMainQueue();
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(SheetsWindowTest, WelcomeShowsOnTheFirstStartOnly)
{
    // A first start: defaults in a file of their own, holding nothing yet.
    UserDefaults::useStorageForTesting(files.path(QStringLiteral("first-start.bin")));
    // SetUp has already marked the welcome as shown, but in the storage used before the switch.
    // This confirms that the mark doesn't carry over; the switch must come before the window is
    // created.
    ASSERT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("quillmarkdesk.didShowWelcome")));
    // Assigned to the fixture's window because state() and sheet() go through it. No document is
    // opened, so the welcome has to come from the start alone.
    window = newWindow();
    EXPECT_EQ(state().activeSheet(), ActiveSheet::welcome);
    auto *welcome = qobject_cast<WelcomeSheetView *>(sheet());
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->isVisible());
    press(welcome->defaultButton());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(state().activeSheet(), std::nullopt);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("quillmarkdesk.didShowWelcome")));

    // Kept out of the fixture's window, so state() would still answer for the first one; hence the
    // direct calls. It is in the windows list all the same, and TearDown closes it.
    DocumentWindow *second = newWindow();
    EXPECT_EQ(second->appState()->activeSheet(), std::nullopt);
    EXPECT_EQ(second->content()->activeSheetDialog(), nullptr);
}

TEST_F(SheetsWindowTest, PicturesOfEachSheetInLightAndDark)
{
    openDocument(1);
    const std::pair<ActiveSheet, const char *> sheets[] = {
        {ActiveSheet::crop, "crop"},
        {ActiveSheet::watermark, "watermark"},
        {ActiveSheet::headerFooter, "header-footer"},
        {ActiveSheet::pageNumbers, "page-numbers"},
        {ActiveSheet::welcome, "welcome"},
    };
    // Each sheet is opened afresh for each look and closed at the end of the pass, which makes ten
    // pictures, such as "header-footer-dark.png".
    for (const auto &[kind, name] : sheets) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
            state().setActiveSheet(kind);
            drainMainQueue();
            QDialog *shown = sheet();
            ASSERT_TRUE(shown);
            shown->setPalette(appearancePalette(dark));
            if (auto *crop = qobject_cast<CropSheetView *>(shown))
                crop->apply(); // shows the refusal line too
            // Empty header and footer fields: the refusal, in full however many lines it takes.
            if (auto *decoration = qobject_cast<DecorationSheetView *>(shown); decoration && kind == ActiveSheet::headerFooter) {
                decoration->add();
                ASSERT_FALSE(decoration->errorText().isEmpty());
                ASSERT_TRUE(decoration->errorLine()->isVisibleTo(shown));
            }
            // The refusal line may just have appeared, so the layout has to settle before text
            // heights are measured and the picture is taken.
            drainMainQueue();
            // No wrapped text is cut short.
            for (ThemedText *text : shown->findChildren<ThemedText *>())
                if (text->isVisibleTo(shown) && text->hasHeightForWidth())
                    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            const QImage picture = shown->grab().toImage();
            picture.save(QStringLiteral("%1/%2-%3.png").arg(picturesFolder(), QString::fromUtf8(name),
                                                            dark ? QStringLiteral("dark") : QStringLiteral("light")));
            const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
            // Three pixels in from the left edge at half height, where the panel's own background
            // should show. It proves that the sheet took on the look set by the palette.
            EXPECT_TRUE(pixelNear(picture.pixel(3, picture.height() / 2), Theme::panelBackground.resolve(look)));
            QTest::keyClick(shown, Qt::Key_Escape);
            drainMainQueue();
            // Stops here if the sheet is still up, so the next pass can't photograph the previous
            // one.
            ASSERT_EQ(sheet(), nullptr);
        }
    }
}

// Both files of this folder once more without the engine.
QMD_ENGINE_ABSENT_PASS(ShellSheets)
