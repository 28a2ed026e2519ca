// Stamps and sticky notes armed for the next click on a page, custom stamp words, the list
// of the document's notes, and signatures placed at once; on the real canvas, each one
// undo step.

#include "workspace/documents/ScriptedWorkspace.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/NoteEditorPopover.h"
#include "canvas/StampPreset.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/ui/Beep.h"
#include "support/EditingWindow.h"
#include "tools/Stamps.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <iostream>

using namespace qmd;
using namespace qmd::test;

namespace {

QImage picture(int width, int height, const QColor &colour = Qt::blue)
{
    // The constructor leaves the pixels uninitialised, so the fill is needed before two pictures
    // can be compared or placed.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Runs the stamp functions against a window with a real canvas, by default on three numbered
// pages. `ui` comes before `window`, so that the scripted answers exist before the window does and
// until after it is gone.
class StampsTest : public ::testing::Test {
protected:
    explicit StampsTest(const QByteArray &pdf = numberedPdf(3)) : window(pdf) {}

    AppState &state() { return *window.state; }
    MarkupPDFView &canvas() { return window.canvas(); }
    PDFHistoryController &history() { return window.tab->history(); }
    void clickOnPage(int index, Point point)
    {
        // Turns the page point into viewport coordinates at the current scroll position. Rounding
        // to a whole pixel moves the click a little, which is why positions are later compared
        // with a tolerance of 1.
        const QPointF at = canvas().convertPointFromPage(point, *window.page(index));
        QTest::mouseClick(canvas().viewport(), Qt::LeftButton, {}, at.toPoint());
        drainMainQueue();
    }
    std::vector<std::shared_ptr<PdfAnnotation>> annotationsOf(int index, const QString &type) const
    {
        // Builds a new list from the page at each call, so a list taken before an undo does not
        // change with it and has to be asked for again.
        std::vector<std::shared_ptr<PdfAnnotation>> found;
        for (const auto &annotation : window.page(index)->annotations())
            if (annotation->type() == type)
                found.push_back(annotation);
        return found;
    }
    // Each of the user's actions takes its own turn, so it is its own undo step.
    static void endTurn() { drainMainQueue(); }

    ScriptedUi ui;
    EditingWindow window;
};

TEST(CustomStampText, IsTrimmedUpperCasedAndCutAfter24Characters)
{
    EXPECT_EQ(customStampText(QStringLiteral(" \n\t ")), QString());
    EXPECT_EQ(customStampText(QStringLiteral("  urgent  ")), QStringLiteral("URGENT"));
    // The input has 33 characters, 26 letters and 7 digits. The cut after 24 ends at X.
    EXPECT_EQ(customStampText(QStringLiteral("abcdefghijklmnopqrstuvwxyz1234567")),
              QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX"));
    // Upper-casing can lengthen the text: six letters become seven here, as ß turns into SS.
    EXPECT_EQ(customStampText(QStringLiteral("straße")), QStringLiteral("STRASSE"));
}

TEST_F(StampsTest, AStampArmedByPictureLandsWhereTheUserClicksAndUndoRemovesIt)
{
    // Starts from another tool so that the switch to select can be seen.
    state().setSelectedTool(AnnotationTool::hand);
    placeStampImage(state(), picture(120, 60));
    EXPECT_EQ(state().selectedTool(), AnnotationTool::select);
    ASSERT_TRUE(canvas().pendingPlacement());
    EXPECT_EQ(canvas().pendingPlacement()->kind, MarkupPDFView::PendingPlacement::Kind::stamp);
    // The placement is armed at once, but the hint is read only after the queued work has run.
    drainMainQueue();
    EXPECT_EQ(state().placementHint(), QStringLiteral("Click on the page where the stamp should go. Esc cancels."));

    clickOnPage(0, {300, 400});
    const auto stamps = annotationsOf(0, QStringLiteral("Stamp"));
    ASSERT_EQ(stamps.size(), 1u);
    // The stamp is centred on the click and does not start there with a corner.
    EXPECT_NEAR(stamps[0]->bounds().midX(), 300, 1);
    EXPECT_NEAR(stamps[0]->bounds().midY(), 400, 1);
    // One click uses up the placement, so a second click would not add another stamp.
    EXPECT_FALSE(canvas().pendingPlacement());
    EXPECT_EQ(history().undoActionName(), QStringLiteral("Add Stamp"));
    // Ends the turn in which the stamp was added, so that the undo below takes back this step
    // alone.
    endTurn();
    state().undo();
    EXPECT_TRUE(annotationsOf(0, QStringLiteral("Stamp")).empty());
}

TEST_F(StampsTest, CustomStampReplacesAnArmedNoteAndUsesTheChosenColour)
{
    // Only one placement can be armed at a time. With the note armed first, the kind checked
    // further down shows that the stamp took its place.
    addStickyNote(state());
    ASSERT_EQ(canvas().pendingPlacement()->kind, MarkupPDFView::PendingPlacement::Kind::note);

    AlertResponse answer = pressButton(0);
    // The accessories answer by position, the text field first and the pop-up second, in the order
    // in which the dialog lists them. For the pop-up only the chosen index, 2, matters here.
    answer.accessories = {AlertAccessory::textField(QStringLiteral("  paid in full ")),
                          AlertAccessory::popUpButton({}, 2)};
    // The answer has to be in place before the call, because customStamp asks its question and
    // uses the reply before it returns.
    ui.alertAnswers = {answer};
    customStamp(state());
    ASSERT_EQ(ui.alerts.size(), 1u);
    const AlertRequest &shown = ui.alerts[0];
    EXPECT_EQ(shown.messageText, QStringLiteral("Custom Stamp"));
    EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
    ASSERT_EQ(shown.accessories.size(), 2u);
    EXPECT_EQ(shown.accessories[0].placeholder, QStringLiteral("For example: URGENT"));
    EXPECT_EQ(shown.accessories[1].items,
              (QStringList{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
                           QStringLiteral("Orange"), QStringLiteral("Black")}));
    EXPECT_EQ(shown.accessories[1].selectedItem, 0);

    ASSERT_TRUE(canvas().pendingPlacement());
    ASSERT_EQ(canvas().pendingPlacement()->kind, MarkupPDFView::PendingPlacement::Kind::stamp);
    // The words are trimmed and upper-cased before they are drawn, and index 2 is Blue in the list
    // of colours above.
    const QImage expected =
        makeStampImage(QStringLiteral("PAID IN FULL"), std::nullopt, customStampColours()[2].colour);
    // Images of different formats never compare equal, so both sides are brought to one format and
    // only the pixels decide.
    EXPECT_EQ(canvas().pendingPlacement()->asset->cgImage().convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(StampsTest, CustomStampOfBlankWordsBeepsAndAColourOutOfRangeIsClamped)
{
    BeepRecorder beeps;
    AlertResponse blank = pressButton(0);
    // The answer holds no colour at all: blank words must end the action before anything is armed.
    blank.accessories = {AlertAccessory::textField(QStringLiteral("   "))};
    ui.alertAnswers = {blank};
    customStamp(state());
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(canvas().pendingPlacement());

    // There are five colours, so -3 is raised to index 0 and 9 is lowered to index 4.
    for (const auto &[chosen, used] : {std::pair{-3, 0}, std::pair{9, 4}}) {
        AlertResponse answer = pressButton(0);
        answer.accessories = {AlertAccessory::textField(QStringLiteral("x")), AlertAccessory::popUpButton({}, chosen)};
        ui.alertAnswers = {answer};
        customStamp(state());
        ASSERT_TRUE(canvas().pendingPlacement());
        // In the second pass a stamp is already armed from the first. Comparing the picture, not
        // just the presence of a placement, shows that the new one replaced it.
        EXPECT_EQ(canvas().pendingPlacement()->asset->cgImage().convertToFormat(QImage::Format_ARGB32),
                  makeStampImage(QStringLiteral("X"), std::nullopt, customStampColours()[size_t(used)].colour)
                      .convertToFormat(QImage::Format_ARGB32))
            << chosen;
    }

    ui.alertAnswers = {pressButton(1)};
    // The loop left a stamp armed. It is cleared so that the last check sees only what the
    // cancelled dialog does.
    canvas().setPendingPlacement(std::nullopt);
    customStamp(state());
    EXPECT_FALSE(canvas().pendingPlacement()) << "Cancel arms nothing";
}

TEST_F(StampsTest, AStickyNoteIsPlacedAtTheClickAndKeptWithItsText)
{
    addStickyNote(state());
    drainMainQueue();
    EXPECT_EQ(state().placementHint(),
              QStringLiteral("Click on the page where the sticky note should go. Esc cancels."));
    // Unlike a stamp, a note is not finished by the click: it opens an editor, and the text is
    // typed there before the note is looked for.
    clickOnPage(1, {200, 500});
    NoteEditorPopover *editor = canvas().noteEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->textView(), QStringLiteral("Check this"));
    // Ctrl+Return ends the editing and keeps the text, while Return alone is left free for a new
    // line.
    QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ControlModifier);
    drainMainQueue();
    const auto notes = annotationsOf(1, QStringLiteral("Text"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->contents().trimmed(), QStringLiteral("Check this"));
    EXPECT_EQ(history().undoActionName(), QStringLiteral("Add Note"));
    const std::vector<NoteRow> rows = noteRows(state(), 500);
    ASSERT_EQ(rows.size(), 1u);
    // Rows use zero-based page numbers, so the second page is 1.
    EXPECT_EQ(rows[0].pageIndex, 1);
    endTurn();
    state().undo();
    EXPECT_TRUE(annotationsOf(1, QStringLiteral("Text")).empty());
}

TEST_F(StampsTest, ASignatureIsPlacedAtOnceInTheMiddleOfTheVisiblePageAtMost170PointsWide)
{
    // A picture 600 wide is scaled down to 170 by 85, and one 100 wide stays at 100 by 50. The
    // limit only shrinks, and the height keeps its ratio to the width.
    const struct {
        int pixels;
        double width;
    } cases[] = {{600, 170}, {100, 100}};
    for (const auto &c : cases) {
        // Set again for each case, since placing a signature switches the tool to select.
        state().setSelectedTool(AnnotationTool::highlight);
        addSignature(state(), picture(c.pixels, c.pixels / 2, Qt::darkBlue));
        drainMainQueue();
        EXPECT_EQ(state().selectedTool(), AnnotationTool::select);
        EXPECT_FALSE(canvas().pendingPlacement()) << "no click is needed";
        EXPECT_EQ(history().undoActionName(), QStringLiteral("Add Signature"));
        const auto stamps = annotationsOf(0, QStringLiteral("Stamp"));
        ASSERT_EQ(stamps.size(), 1u) << c.pixels;
        const Rect placed = stamps[0]->bounds();
        EXPECT_NEAR(placed.width(), c.width, 0.01);
        EXPECT_NEAR(placed.height(), c.width / 2, 0.01);
        // Centred on the middle of what the canvas shows of the page.
        const QRectF visible = canvas().viewport()->rect();
        // The centre is worked out from the viewport and not from the page, so the check holds for
        // whatever part of page 0 is in view.
        const Point centre = canvas().convertPointToPage(visible.center(), *window.page(0));
        EXPECT_NEAR(placed.midX(), centre.x, 1);
        EXPECT_NEAR(placed.midY(), centre.y, 1);
        // Saved with the signature, the file passes an outside check.
        const QString saved = writeTemp({}, QStringLiteral("Signed.pdf"));
        // An empty optional means the file was written; a value would be the failure.
        ASSERT_EQ(AppState::writeSafely(*window.document(), saved, 3), std::nullopt);
        expectQpdfCheckPasses(saved);
        // Rewrites the file with its streams expanded and no object streams, and sends it to
        // standard output, so that the annotation can be counted as plain text.
        const ToolResult listed = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), saved, QStringLiteral("-")});
        ASSERT_TRUE(listed.available);
        EXPECT_EQ(listed.output.count("/Subtype /Stamp"), 1) << "the signature is a stamp annotation in the file";
        // The undo is part of the loop: the next case expects exactly one stamp on the page, and a
        // signature left over from this one would make it two.
        endTurn();
        state().undo();
        EXPECT_TRUE(annotationsOf(0, QStringLiteral("Stamp")).empty());
        endTurn();
    }
}

TEST(StampsWithoutDocument, DoNothing)
{
    ScriptedUi ui;
    const std::shared_ptr<AppState> state = AppState::create();
    state->setSelectedTool(AnnotationTool::hand);
    placeStampImage(*state, picture(10, 10));
    addStickyNote(*state);
    addSignature(*state, picture(10, 10));
    // No answer is scripted for a dialog. Without a document the function must return before it
    // asks anything.
    customStamp(*state);
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(state->selectedTool(), AnnotationTool::hand);
    EXPECT_TRUE(noteRows(*state, 500).empty());
}

// Notes of a document: text notes only, once each although they carry pop-ups, in page
// order, up to the limit, with new ids every listing.
TEST(NoteRows, ListTextNotesOnceInPageOrderUpToTheLimit)
{
    ScriptedUi ui;
    WorkspaceFiles files;
    const auto source = PdfDocument::fromData(numberedPdf(3)).document;
    int made = 0;
    // Pages are filled from the last to the first, so that page order in the list cannot come from
    // the order in which the notes were added.
    for (int page = 2; page >= 0; --page) {
        for (int k = 0; k < 300; ++k) {
            auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{10.0 + k, 10, 20, 20});
            // The first note of each page has no contents. It must still be listed, and it takes
            // up a place under the limit.
            note->setContents(k == 0 ? QString() : QStringLiteral("p%1 n%2").arg(page).arg(k));
            source->page(page)->addAnnotation(note);
            ++made;
        }
    }
    source->page(1)->addAnnotation(std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect{0, 0, 50, 50}));
    const std::shared_ptr<AppState> state = AppState::create();
    // The document is written to a file and opened again, so the rows come from annotations read
    // back and not from the objects made above.
    state->open(files.write(QStringLiteral("Notes.pdf"), *source->dataRepresentation()));
    ASSERT_TRUE(state->activeTab());
    const auto document = state->activeTab()->pdfDocument();
    int popups = 0;
    for (int page = 0; page < 3; ++page)
        for (const auto &annotation : document->page(page)->annotations())
            popups += annotation->type() == QStringLiteral("Popup");

    // The limit is far above the 900 notes made, so this listing is complete and its size can be
    // compared with `made`.
    const std::vector<NoteRow> all = noteRows(*state, 10000);
    ASSERT_EQ(int(all.size()), made) << "each note once, pop-ups (" << popups << ") and the square not listed";
    const std::vector<NoteRow> rows = noteRows(*state, 500);
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows[0].pageIndex, 0);
    EXPECT_EQ(rows[0].text, QString()) << "a note without contents has an empty text";
    EXPECT_EQ(rows[1].text, QStringLiteral("p0 n1"));
    // Each page holds 300 notes: rows 0 to 299 are from page 0 and rows 300 to 499 from page 1.
    // Row 499 is therefore note 199 of page 1, and page 2 is not reached.
    EXPECT_EQ(rows[299].pageIndex, 0);
    EXPECT_EQ(rows[300].pageIndex, 1);
    EXPECT_EQ(rows[499].text, QStringLiteral("p1 n199"));
    // Both listings start with the same note, so the ids differ because of the listing and not
    // because of the note. An id kept from one listing cannot be looked up in the next.
    EXPECT_NE(rows[0].id, all[0].id) << "every listing makes new ids";
    EXPECT_NE(rows[0].id, rows[1].id);
}

// A long file opened afresh, its notes on two pages far apart and a square on another: the
// notes are found although no page was made before, and only theirs.
TEST(NoteRows, NotesOnPagesNotYetMadeAreFound)
{
    ScriptedUi ui;
    WorkspaceFiles files;
    const auto source = PdfDocument::fromData(numberedPdf(40)).document;
    for (const int page : {3, 37}) {
        auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{10, 10, 20, 20});
        // The text counts pages from 1 and the index from 0, so the note on index 3 reads "on page
        // 4".
        note->setContents(QStringLiteral("on page %1").arg(page + 1));
        source->page(page)->addAnnotation(note);
    }
    source->page(20)->addAnnotation(std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect{0, 0, 50, 50}));
    const std::shared_ptr<AppState> state = AppState::create();
    state->open(files.write(QStringLiteral("Far notes.pdf"), *source->dataRepresentation()));
    ASSERT_TRUE(state->activeTab());
    const std::vector<NoteRow> rows = noteRows(*state, 500);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pageIndex, 3);
    EXPECT_EQ(rows[0].text, QStringLiteral("on page 4"));
    EXPECT_EQ(rows[1].pageIndex, 37);
    const auto document = state->activeTab()->pdfDocument();
    // The page with the square can be ruled out for notes but not for squares: the question is
    // answered for each type, not for annotations as a whole.
    EXPECT_FALSE(document->pageMayHoldAnnotation(20, "Text"));
    EXPECT_TRUE(document->pageMayHoldAnnotation(20, "Square"));
}

// The Custom Stamp dialog itself, typed into and chosen from as a person would, in light and
// dark; the pictures are left in the temporary folder's qmd-renders to look at.
TEST(CustomStampDialog, IsTypedIntoAndItsColourChosenOnTheRealWidgets)
{
    for (const bool dark : {false, true}) {
        // The palette belongs to the whole application, so it is kept here to be put back before
        // the next pass and the tests that follow.
        const QPalette original = QApplication::palette();
        if (dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, QColor(0x1F, 0x20, 0x24));
            palette.setColor(QPalette::WindowText, QColor(0xF1, 0xF2, 0xF5));
            palette.setColor(QPalette::Base, QColor(0x16, 0x17, 0x1B));
            palette.setColor(QPalette::Text, QColor(0xF1, 0xF2, 0xF5));
            palette.setColor(QPalette::Button, QColor(0x2A, 0x2B, 0x31));
            palette.setColor(QPalette::ButtonText, QColor(0xF1, 0xF2, 0xF5));
            palette.setColor(QPalette::PlaceholderText, QColor(0x9C, 0xA3, 0xAF));
            QApplication::setPalette(palette);
        }
        // Made after the palette is set, so that the window and its dialog are built with the
        // colours of this pass.
        EditingWindow window(numberedPdf(1));
        QString savedPicture;
        bool driven = false;
        // customStamp blocks in the dialog until it is closed. The timer is set before the call
        // and fires inside the dialog's own event loop, where it can drive the widgets. The
        // captured locals are still alive then, as the call has not returned.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            // If the dialog or one of its fields is not found, the function leaves early and
            // `driven` stays false, which the check after the call reports.
            if (!dialog)
                return;
            auto *field = dialog->findChild<QLineEdit *>();
            auto *colours = dialog->findChild<QComboBox *>();
            if (!field || !colours)
                return;
            QTest::keyClicks(field, QStringLiteral("approved by qa"));
            // Down twice on the pop-up: Red → Green → Blue.
            colours->setFocus();
            QTest::keyClick(colours, Qt::Key_Down);
            QTest::keyClick(colours, Qt::Key_Down);
            // Saving does not create missing folders, so the folder is made first.
            QDir().mkpath(QDir::temp().filePath(QStringLiteral("qmd-renders")));
            savedPicture = QDir::temp().filePath(dark ? QStringLiteral("qmd-renders/custom-stamp-dark.png")
                                                      : QStringLiteral("qmd-renders/custom-stamp-light.png"));
            // The picture is taken after the typing and choosing but before Continue, which closes
            // the dialog.
            dialog->grab().save(savedPicture);
            // The button is found by its text, so its place in the dialog does not matter.
            for (auto *button : dialog->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Continue"))
                    QTest::mouseClick(button, Qt::LeftButton);
            driven = true;
        });
        customStamp(*window.state);
        // Put back before the first assertion, since a failed one leaves the test at once and
        // would keep the dark colours for later tests.
        QApplication::setPalette(original);
        ASSERT_TRUE(driven);
        std::cout << "custom stamp dialog: " << savedPicture.toStdString() << "\n";
        ASSERT_TRUE(window.canvas().pendingPlacement());
        // The words were typed in lower case and the colour was reached with two presses of Down.
        // The armed picture shows that both went through the same trimming, upper-casing and
        // choice of colour as a scripted answer.
        EXPECT_EQ(window.canvas().pendingPlacement()->asset->cgImage().convertToFormat(QImage::Format_ARGB32),
                  makeStampImage(QStringLiteral("APPROVED BY QA"), std::nullopt, customStampColours()[2].colour)
                      .convertToFormat(QImage::Format_ARGB32));
    }
}

} // namespace
