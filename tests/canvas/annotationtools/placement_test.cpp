// Click-to-place stamps and sticky notes, and the sticky-note editor that a placed or
// double-clicked note opens.
#include "ToolsWindow.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/NoteEditorPopover.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

std::shared_ptr<ImageAsset> assetOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(180, 20, 20));
    return std::make_shared<ImageAsset>(image);
}

// Arms a placement without going through the window's controls. The canvas gets the value first
// and is told of the change afterwards, so that the hint in the editor state matches when the test
// reads it.
void arm(ToolsWindow &w, std::optional<MarkupPDFView::PendingPlacement> placement)
{
    w.canvas().setPendingPlacement(std::move(placement));
    w.canvas().pendingPlacementDidChange();
    drainMainQueue();
}

TEST(Placement, StampsArePlacedAtMostTheLimitWideAndKeptOnThePage)
{
    const struct {
        QSize pixels;
        Point click;
        // The width is capped at 190 with the height in proportion, the result is centred on the
        // click, and then it is shifted onto the page. 1000 × 500 becomes 190 × 95 at x 300 - 95 =
        // 205 and y 400 - 47.5 = 352.5. With a click at x 602 the left edge would be 552, so it
        // moves back to 612 - 100 = 512.
        Rect bounds;
        // Placed width divided by pixel width, the same for both axes: 190 / 1000 = 0.19 and 190 /
        // 500 = 0.38. A picture that fits the limit is not enlarged and has scale 1.
        double scale;
    } cases[] = {
        {{1000, 500}, {300, 400}, Rect(205, 352.5, 190, 95), 0.19},
        {{100, 40}, {300, 400}, Rect(250, 380, 100, 40), 1},
        {{100, 40}, {602, 400}, Rect(512, 380, 100, 40), 1}, // 10 from the right edge: flush with it
        {{500, 3000}, {300, 400}, Rect(205, 0, 190, 1140), 0.38}, // taller than the page: pinned low
    };
    for (const auto &c : cases) {
        ToolsWindow w;
        w.canvas().placeStamp(assetOfSize(c.pixels.width(), c.pixels.height()), QStringLiteral("Add Stamp"), w.page(0), 190,
                              c.click);
        drainMainQueue();
        const auto stamp = std::dynamic_pointer_cast<ImageStampAnnotation>(w.canvas().selectedAnnotation());
        ASSERT_TRUE(stamp);
        expectBounds(stamp->bounds(), c.bounds);
        EXPECT_NEAR(stamp->scaleX(), c.scale, 1e-9);
        EXPECT_NEAR(stamp->scaleY(), c.scale, 1e-9);
        EXPECT_EQ(stamp->edits(), ImageEdits{});
        EXPECT_EQ(stamp->type(), QStringLiteral("Stamp"));
    }
}

TEST(Placement, AClickPlacesTheArmedStampSelectedAndUndoable)
{
    ToolsWindow w;
    arm(w, MarkupPDFView::PendingPlacement::stamp(assetOfSize(100, 40)));
    EXPECT_EQ(w.state->placementHint(), QStringLiteral("Click on the page where the stamp should go. Esc cancels."));
    w.click(w.at(0, {300, 400}));
    // A placement is good for one click. It is used up here and its hint goes with it, so the next
    // click is an ordinary one.
    EXPECT_FALSE(w.canvas().pendingPlacement());
    EXPECT_EQ(w.state->placementHint(), std::nullopt);
    // Holding the shared pointer keeps the object alive after the undo, so the test can check that
    // redo puts back this same stamp and not a copy.
    const auto stamp = w.canvas().selectedAnnotation();
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(w.isOn(0, stamp));
    EXPECT_TRUE(w.state->hasSelectedAnnotation());
    EXPECT_EQ(w.state->selectedObjectKind(), EditorObjectKind::image);
    EXPECT_GT(w.state->selectedImageBytes(), 0);
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Add Stamp"));
    w.state->undo();
    EXPECT_FALSE(w.isOn(0, stamp));
    EXPECT_FALSE(w.tab->isDirty());

    // The undone stamp is no longer selected, so Delete has nothing to act on: the redo step,
    // the clean document and the page stay as they are.
    drainMainQueue();
    EXPECT_FALSE(w.canvas().selectedAnnotation());
    EXPECT_FALSE(w.state->hasSelectedAnnotation());
    QTest::keyClick(&w.canvas(), Qt::Key_Delete);
    drainMainQueue();
    EXPECT_TRUE(w.history().canRedo());
    EXPECT_EQ(w.history().redoActionName(), QStringLiteral("Add Stamp"));
    EXPECT_FALSE(w.tab->isDirty());
    w.state->redo();
    EXPECT_TRUE(w.isOn(0, stamp));
}

TEST(Placement, AnotherToolDisarmsAndGoesOnEscapeOnlyDisarms)
{
    ToolsWindow w;
    w.use(AnnotationTool::draw);
    arm(w, MarkupPDFView::PendingPlacement::stamp(assetOfSize(100, 40)));
    // The drag is the first gesture after arming. It both drops the pending stamp and draws its
    // stroke, so the page ends up with one ink annotation and no stamp.
    w.drag(w.at(0, {100, 100}), w.at(0, {150, 150}));
    EXPECT_FALSE(w.canvas().pendingPlacement());
    EXPECT_EQ(w.state->placementHint(), std::nullopt);
    // Fatal because the next line indexes the list.
    ASSERT_EQ(w.added(0).size(), 1u);
    EXPECT_EQ(w.added(0)[0]->kind(), PdfAnnotationKind::ink);

    w.use(AnnotationTool::select);
    arm(w, MarkupPDFView::PendingPlacement::note());
    EXPECT_EQ(w.state->placementHint(), QStringLiteral("Click on the page where the sticky note should go. Esc cancels."));
    // The ink stroke is the latest step at this point. Escape must leave it as the latest, which
    // shows that disarming records nothing.
    const QString lastStep = w.history().undoActionName();
    QTest::keyClick(&w.canvas(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_FALSE(w.canvas().pendingPlacement());
    EXPECT_EQ(w.state->placementHint(), std::nullopt);
    EXPECT_EQ(w.added(0).size(), 1u);
    EXPECT_EQ(w.history().undoActionName(), lastStep);
    EXPECT_FALSE(w.history().canRedo());
}

TEST(Placement, NotesAreKeptInsideThePage)
{
    const struct {
        // A note is 24 × 24 and centred on the click, then moved inside the 612 × 792 page. A
        // click at (300, 400) gives 300 - 12 = 288 and 400 - 12 = 388, and one at the far corner
        // gives 612 - 24 = 588 and 792 - 24 = 768.
        Point click;
        Point origin;
    } cases[] = {{{0, 0}, {0, 0}}, {{612, 792}, {588, 768}}, {{300, 400}, {288, 388}}};
    for (const auto &c : cases) {
        ToolsWindow w;
        w.canvas().placeNote(w.page(0), c.click);
        NoteEditorPopover *editor = w.canvas().noteEditor();
        ASSERT_TRUE(editor);
        const auto note = editor->note();
        EXPECT_EQ(note->type(), QStringLiteral("Text"));
        EXPECT_EQ(note->iconName(), QStringLiteral("Comment"));
        expectBounds(note->bounds(), Rect(c.origin, Size{24, 24}));
        // The editor is closed while its window still exists, as the window is destroyed at the
        // end of the round.
        editor->doneClicked();
        drainMainQueue();
    }
}

TEST(NoteEditor, ANewNoteIsAddedWithItsTextOrDroppedWhenBlank)
{
    for (const QString &text : {QStringLiteral("   "), QStringLiteral("Check the totals")}) {
        ToolsWindow w;
        arm(w, MarkupPDFView::PendingPlacement::note());
        w.click(w.at(0, {300, 400}));
        NoteEditorPopover *editor = w.canvas().noteEditor();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->popover()->isVisible());
        // The note is held here because the editor is gone after Done, and the checks below still
        // need the note itself.
        const auto note = editor->note();
        // The note goes onto the page as soon as it is placed, before any text is typed. Dropping
        // a blank one therefore means taking it off again and leaving no step behind.
        EXPECT_TRUE(w.isOn(0, note));
        QTest::keyClicks(editor->textView(), text);
        // A plain Return is a new line; Ctrl+Return is Done.
        QTest::keyClick(editor->textView(), Qt::Key_Return);
        QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ControlModifier);
        drainMainQueue();
        EXPECT_FALSE(w.canvas().noteEditor());
        // The Return typed above adds a line break to both texts, but three spaces and a line
        // break still count as blank.
        const bool kept = !text.trimmed().isEmpty();
        EXPECT_EQ(w.isOn(0, note), kept);
        EXPECT_EQ(w.tab->isDirty(), kept);
        EXPECT_EQ(w.history().canUndo(), kept);
        if (kept) {
            // Trimming only decides whether the note is kept. The stored text is exactly what was
            // typed, with the line break at its end.
            EXPECT_EQ(note->contents(), text + QLatin1Char('\n'));
            EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Add Note"));
            // The whole creation counts as one change to the comments: adding the note and giving
            // it its text do not raise the version separately.
            EXPECT_EQ(w.state->commentsVersion(), 1);
        }
    }
}

TEST(NoteEditor, AnExistingNoteIsEditedDeletedOrLeftAlone)
{
    const struct {
        const char *name;
        // Read with isNull and not isEmpty, because a text that was cleared and confirmed is a
        // case of its own and must not be taken for Delete.
        QString newText; // null: Delete pressed
        QString action;  // empty: nothing recorded
    } cases[] = {
        {"cleared and Done", QStringLiteral(""), QStringLiteral("Edit Note")},
        {"Delete", QString(), QStringLiteral("Delete Note")},
        {"unchanged", QStringLiteral("Sticky note text"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolsWindow w(annotatedPdf());
        const auto note = w.firstOfType(0, QStringLiteral("Text"));
        const QDateTime date = QDateTime(QDate(2020, 5, 4), QTime(10, 30));
        // Set directly on the note before the editor opens, so it is not an undo step. A date well
        // in the past lets the test tell a note that was stamped anew from one that was left
        // alone.
        note->setModificationDate(date);
        w.canvas().openNoteEditor(note, w.page(0), false);
        NoteEditorPopover *editor = w.canvas().noteEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->textView()->toPlainText(), QStringLiteral("Sticky note text"));
        if (c.newText.isNull()) {
            // The button is found by its label. If no button carried that label nothing would be
            // pressed, and the check below that the editor has closed would fail.
            for (QPushButton *button : editor->popover()->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Delete"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        } else {
            editor->textView()->setPlainText(c.newText);
            for (QPushButton *button : editor->popover()->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Done"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        drainMainQueue();
        EXPECT_FALSE(w.canvas().noteEditor());
        EXPECT_EQ(w.isOn(0, note), !c.newText.isNull());
        EXPECT_EQ(w.history().canUndo(), !c.action.isEmpty());
        EXPECT_EQ(w.tab->isDirty(), !c.action.isEmpty());
        if (c.action.isEmpty()) {
            // Closing without a change leaves the note exactly as it was, date included.
            EXPECT_EQ(note->modificationDate(), date);
            // Nothing was recorded, so there is no step to name or to undo.
            continue;
        }
        EXPECT_EQ(w.history().undoActionName(), c.action);
        if (!c.newText.isNull()) {
            // An existing note that is cleared stays on the page with empty contents. Only a newly
            // placed note is dropped for being blank.
            EXPECT_EQ(note->contents(), c.newText);
            EXPECT_GT(note->modificationDate(), date);
        }
        w.state->undo();
        EXPECT_TRUE(w.isOn(0, note));
        EXPECT_EQ(note->contents(), QStringLiteral("Sticky note text"));
        // The edit gave the note a new date, so undo has to restore the date together with the
        // text.
        EXPECT_EQ(note->modificationDate(), date);
        EXPECT_FALSE(w.tab->isDirty());
    }
}

TEST(NoteEditor, AClickElsewhereClosesAndCommitsLikeDone)
{
    ToolsWindow w(annotatedPdf());
    const auto note = w.firstOfType(0, QStringLiteral("Text"));
    w.canvas().openNoteEditor(note, w.page(0), false);
    NoteEditorPopover *editor = w.canvas().noteEditor();
    editor->textView()->setPlainText(QStringLiteral("Changed"));
    // The pop-up closes itself on a click outside it.
    editor->popover()->close();
    // The result is read only after the queue is drained, since closing the pop-up may leave work
    // waiting there.
    drainMainQueue();
    EXPECT_EQ(note->contents(), QStringLiteral("Changed"));
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Edit Note"));
}

// The author and date line reads whole, on its own line between the text and the buttons;
// pictured in light and dark.
TEST(NoteEditor, TheBylineShowsTheWholeAuthorAndDate)
{
    ToolsWindow w(annotatedPdf());
    const auto note = w.firstOfType(0, QStringLiteral("Text"));
    // A long name next to a two-digit day and hour makes a wide line, which is what the width
    // check needs.
    note->setUserName(QStringLiteral("Margaret Hamilton-Whitfield"));
    note->setModificationDate(QDateTime(QDate(2026, 12, 17), QTime(11, 45)));
    w.canvas().openNoteEditor(note, w.page(0), false);
    NoteEditorPopover *editor = w.canvas().noteEditor();
    ASSERT_TRUE(editor);
    QLabel *byline = editor->byline();
    // Built by the function that the byline is compared with, so this only shows that the label
    // holds the complete line. The wording itself is covered by the table in AuthorAndDateLine.
    const QString line = NoteEditorPopover::authorAndDateLine(note->userName(), note->modificationDate());
    EXPECT_EQ(byline->text(), line);
    // The label could hold the full text and still draw it cut off, so the width of the text in
    // the label's own font is measured as well.
    EXPECT_LE(QFontMetrics(byline->font()).horizontalAdvance(line), byline->width());
    // Geometry is relative to the parent widget. Direct children share one coordinate system and
    // can be compared, while deeper ones, such as those inside the text view, cannot.
    for (QWidget *other : editor->popover()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != byline)
            EXPECT_FALSE(other->geometry().intersects(byline->geometry())) << other->metaObject()->className();
    }
    EXPECT_TRUE(editor->popover()->rect().contains(byline->geometry()));
    // A fixed folder under the system's temporary directory and not a QTemporaryDir, so the two
    // pictures are still there to look at after the run. The next run writes over them.
    const QString folder = QDir::temp().filePath(QStringLiteral("qmd-note-editor"));
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        // A dark desktop's palette has its own secondary text colour.
        QPalette palette = appearancePalette(dark);
        if (dark)
            palette.setColor(QPalette::PlaceholderText, QColor(0x9c, 0xa3, 0xaf));
        // Set on the pop-up, from which its child widgets inherit the palette unless they have
        // colours of their own.
        editor->popover()->setPalette(palette);
        drainMainQueue();
        EXPECT_TRUE(editor->popover()->grab().save(folder + (dark ? "/dark.png" : "/light.png")));
    }
    editor->popover()->close();
    drainMainQueue();
}

TEST(NoteEditor, AuthorAndDateLine)
{
    // A fixed locale keeps the expected text independent of the machine's settings. In it, 14:05
    // is written as 2:05 PM.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDateTime date(QDate(2026, 3, 9), QTime(14, 5));
    const struct {
        // Author and date can each be missing. The dot between them appears only when both are
        // there, and with neither the line is empty.
        QString author;
        QDateTime date;
        QString line;
    } cases[] = {
        {"Ada Lovelace", date, QStringLiteral("Ada Lovelace · Mar 9, 2026 2:05\u202fPM")},
        {"", date, QStringLiteral("Mar 9, 2026 2:05\u202fPM")},
        {"Ada Lovelace", QDateTime(), QStringLiteral("Ada Lovelace")},
        {"", QDateTime(), QString()},
    };
    for (const auto &c : cases) {
        // Locale data differ in the space before AM/PM.
        const auto plain = [](QString text) { return text.replace(QChar(0x202f), QLatin1Char(' ')); };
        // Both sides go through the replacement, so a plain space and the narrow no-break space
        // U+202F compare as equal whichever one the locale data supply.
        EXPECT_EQ(plain(NoteEditorPopover::authorAndDateLine(c.author, c.date, locale)), plain(c.line));
    }
}

} // namespace
