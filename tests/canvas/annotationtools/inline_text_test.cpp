// Inline text boxes typed on the canvas: where the box opens and how it grows, the keys and
// buttons that finish or discard it, the closes from outside (a click, a tool change), the
// style bar's controls, the scale, and text the saved box could not show.
#include "ToolsWindow.h"

#include "canvas/InlineTextBoxEditor.h"
#include "canvas/InlineTextToolbar.h"
#include "support/OutsideJudge.h"

#include <QColorDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Leaves the text box tool chosen and the queue drained, so the field is ready for keys. Use the
// returned reference only while the box is open: once it is committed or discarded, the canvas no
// longer has an editor.
InlineTextBoxEditor &openBox(ToolsWindow &w)
{
    w.use(AnnotationTool::textBox);
    w.canvas().beginInlineTextBox();
    drainMainQueue();
    EXPECT_TRUE(w.canvas().inlineTextEditor());
    return *w.canvas().inlineTextEditor();
}

// Needs an open box, since the editor is not checked for null. It is looked up again on each call,
// so nothing stale is held between steps.
QTextEdit *field(const ToolsWindow &w)
{
    return w.canvas().inlineTextEditor()->textView();
}

// Null when the page has no FreeText annotation, which the tests use to show that nothing was
// added. After a fit it has to be called again, because the box is replaced by a new object.
std::shared_ptr<PdfAnnotation> textBoxOn(const ToolsWindow &w, int page)
{
    return w.firstOfType(page, QStringLiteral("FreeText"));
}

// Zoomed in on a corner of the page, the box still starts on the page: its corner is kept
// inside the crop box, as far in as the box's width needs.
TEST(InlineTextBox, OpensWithItsCornerInsideTheCropBox)
{
    ToolsWindow w;
    const Rect crop = w.page(0)->bounds(PdfDisplayBox::Crop);
    w.host->resize(420, 700);
    drainMainQueue();
    // At four times the size a view at most 420 wide shows no more than 105 points, so with the
    // scroll bar at its left end the middle lies closer to the edge than half a box, 80 points.
    w.canvas().setScaleFactor(4);
    drainMainQueue();
    w.canvas().goToPage(w.page(0));
    w.canvas().horizontalScrollBar()->setValue(0);
    drainMainQueue();
    const Point centre = w.canvas().convertPointToPage(QRectF(w.viewport()->rect()).center(), *w.page(0));
    // Checks the setup: were the middle further right, the box would fit without being pushed in
    // and the test would pass for nothing.
    ASSERT_LT(centre.x - InlineTextBoxEditor::kFixedPageWidth / 2, crop.minX()) << "the middle of the view is near the left edge";
    const InlineTextBoxEditor &editor = openBox(w);
    // Pushed in just to the edge and no further. The height needs no correction here, so it stays
    // 20 above the middle.
    EXPECT_EQ(editor.originPagePoint().x, crop.minX());
    EXPECT_LE(editor.originPagePoint().y, crop.maxY());
    EXPECT_EQ(editor.originPagePoint().y, centre.y + 20);
}

TEST(InlineTextBox, OpensOverTheMiddleOfTheViewAndGrowsDownwardAsLinesAreAdded)
{
    ToolsWindow w;
    w.state->setDrawColor(QColor(200, 20, 20));
    // Taken before the box opens, so the expected corner does not depend on anything the opening
    // does to the view.
    const Point centre = w.canvas().convertPointToPage(QRectF(w.viewport()->rect()).center(), *w.page(0));
    InlineTextBoxEditor &editor = openBox(w);
    EXPECT_TRUE(w.state->isEditTextPopoverOpen());
    // The origin is the upper left corner: half of the 160 points to the left, and + 20 because
    // page y runs up.
    EXPECT_EQ(editor.originPagePoint(), (Point{centre.x - 80, centre.y + 20}));
    EXPECT_EQ(editor.state().color(), QColor(200, 20, 20));
    EXPECT_TRUE(field(w)->hasFocus());
    EXPECT_TRUE(field(w)->testAttribute(Qt::WA_InputMethodEnabled));
    const Rect empty = editor.currentPageBounds();
    EXPECT_NEAR(empty.width(), 160, 1e-9);
    EXPECT_NEAR(empty.maxY(), centre.y + 20, 1e-9);
    // 21 is 1.5 times the starting size of 14; the style bar test finds the same factor at 96
    // points.
    EXPECT_GE(empty.height(), 21 - 1e-9);

    QTest::keyClicks(field(w), QStringLiteral("First line"));
    // Return with Shift or Alt breaks the line, where Return alone or with Ctrl commits the box.
    QTest::keyClick(field(w), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field(w), QStringLiteral("Second"));
    QTest::keyClick(field(w), Qt::Key_Return, Qt::AltModifier);
    QTest::keyClicks(field(w), QStringLiteral("Third"));
    EXPECT_EQ(editor.text(), QStringLiteral("First line\nSecond\nThird"));
    const Rect grown = editor.currentPageBounds();
    // The top edge is the fixed one. With page y running up, added lines lower minY and leave maxY
    // alone.
    EXPECT_NEAR(grown.maxY(), empty.maxY(), 1e-9);
    EXPECT_NEAR(grown.minX(), empty.minX(), 1e-9);
    // Three lines where there was one, plus the same 12 points of insets.
    EXPECT_NEAR(grown.height() - 12, 3 * (empty.height() - 12), 1);
    // The field covers the box; the bar starts at its left edge, 6 points above it.
    const QRectF box = w.canvas().convertRectFromPage(grown, *w.page(0));
    EXPECT_EQ(field(w)->geometry(), box.toRect());
    EXPECT_EQ(editor.toolbar()->geometry().left(), qRound(box.left()));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1.
    EXPECT_EQ(editor.toolbar()->geometry().bottom() + 1, qRound(box.top() - 6));

    // "Add Text" again leaves the open box alone.
    w.canvas().beginInlineTextBox();
    EXPECT_EQ(w.canvas().inlineTextEditor(), &editor);
    EXPECT_EQ(editor.text(), QStringLiteral("First line\nSecond\nThird"));
}

// The FreeText dictionaries of a file as qpdf reads them.
QList<QJsonObject> freeTextsByQpdf(const QByteArray &pdf)
{
    // qpdf reads a path, so the bytes go through a temporary file. The folder is deleted on
    // return, by when the dictionaries have been parsed into memory.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    // Closed before qpdf starts, so that buffered bytes are on disk.
    file.close();
    const ToolResult run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    EXPECT_TRUE(run.available) << "qpdf is missing";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QList<QJsonObject> result;
    const QJsonArray qpdf = QJsonDocument::fromJson(run.output).object().value(QStringLiteral("qpdf")).toArray();
    // The "qpdf" array holds a header first and the map of objects second; a shorter array gives
    // an empty map and so an empty list.
    const QJsonObject objects = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        if (value.value(QStringLiteral("/Subtype")).toString() == QStringLiteral("/FreeText"))
            result.push_back(value);
    }
    return result;
}

// The rectangle of the picture's pixels with a channel darker than mid-grey; null when none.
QRect inkOf(const QImage &picture)
{
    // Starts null, and uniting with a null rectangle gives the other one, so the first dark pixel
    // sets the area. The darkest channel decides: (200, 20, 20) counts as ink through its 20,
    // while white and pale grey do not.
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::min({c.red(), c.green(), c.blue()}) < 128)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// On a turned page the box opens as on an upright one: 160 points wide as shown, its corner
// 80 points left of and 20 above the middle of the view. The saved box lands there with its
// words upright, as outside readers draw it.
TEST(InlineTextBox, OnATurnedPageTheBoxOpensAndSavesUprightAsShown)
{
    for (const int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        ToolsWindow w(textPdf({PageSpec{612, 792, rotation, 36, 48, 540, 700, {}}}));
        // Measured in the view, not on the page: on a turned page the page's axes no longer match
        // left and up as shown.
        const QPoint centre = QRectF(w.viewport()->rect()).center().toPoint();
        InlineTextBoxEditor &editor = openBox(w);
        QTest::keyClicks(field(w), QStringLiteral("Upright words"));
        drainMainQueue();
        // Kept now, because the field is gone after Return and the saved drawing is compared with
        // where it was.
        const QRect shown = field(w)->geometry();
        EXPECT_EQ(shown.topLeft(), centre - QPoint(80, 20));
        EXPECT_EQ(shown.width(), 160);
        // One line of text is low as shown; a box laid out along the unturned page would be 160
        // high here at 90 or 270 degrees.
        EXPECT_LT(shown.height(), 40);
        const Rect bounds = editor.currentPageBounds();
        QTest::keyClick(field(w), Qt::Key_Return);
        drainMainQueue();
        const auto box = textBoxOn(w, 0);
        ASSERT_TRUE(box);
        expectBounds(box->bounds(), bounds);

        const QByteArray saved = w.tab->pdfDocument()->dataRepresentation().value_or(QByteArray());
        const QList<QJsonObject> boxes = freeTextsByQpdf(saved);
        ASSERT_EQ(boxes.size(), 1);
        const QJsonArray rect = boxes.front().value(QStringLiteral("/Rect")).toArray();
        ASSERT_EQ(rect.size(), 4);
        // /Rect is two opposite corners, so the rectangle is built from them before comparing.
        expectBounds(Rect::fromCorners({rect[0].toDouble(), rect[1].toDouble()}, {rect[2].toDouble(), rect[3].toDouble()}),
                     bounds, 0.01);
        // The text is turned by the same angle as the page, which is what makes it read upright
        // once the page is shown.
        EXPECT_EQ(boxes.front().value(QStringLiteral("/Rotate")).toInt(), rotation);

        // pdftoppm draws the crop box as shown, one pixel a point: the words are a wide, short
        // run inside the box where the field was.
        const QRectF page = w.canvas().convertRectFromPage(w.page(0)->bounds(PdfDisplayBox::Crop), *w.page(0));
        // Moves the field's rectangle from view to page image by taking off the page's upper left
        // corner. This relies on the view being at scale 1, as the 160 wide field shows; the extra
        // pixel on each side absorbs rounding.
        const QRectF where = QRectF(shown).translated(-page.topLeft()).adjusted(-1, -1, 1, 1);
        const QRect ink = inkOf(outsideRender(saved, 0));
        ASSERT_FALSE(ink.isNull());
        EXPECT_TRUE(where.contains(QRectF(ink))) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        // Guards the direction of the words: run sideways, the ink would be tall and narrow,
        // perhaps still inside the box.
        EXPECT_GT(ink.width(), 4 * ink.height());

        // Fitted to its words, the box keeps its corner as shown and narrows as shown.
        w.canvas().fitTextBoxToText();
        drainMainQueue();
        const auto fitted = textBoxOn(w, 0);
        // Fitting replaces the annotation instead of changing it, so the old pointer must not be
        // used for what follows.
        ASSERT_NE(fitted, box);
        // Compared as shown, since at 90 or 270 degrees the width on screen is the height of the
        // page rectangle.
        const QRect fittedShown = w.canvas().convertRectFromPage(fitted->bounds(), *w.page(0)).toRect();
        EXPECT_EQ(fittedShown.topLeft(), shown.topLeft());
        EXPECT_LT(fittedShown.width(), 160);
        EXPECT_GT(fittedShown.width(), 2 * fittedShown.height());
        EXPECT_EQ(fitted->textRotation(), rotation);

        // A copy of the box reads upright too.
        w.canvas().duplicateSelectedAnnotation();
        drainMainQueue();
        // The copy becomes the selection, which is how it is told apart from the fitted box still
        // on the page.
        ASSERT_NE(w.canvas().selectedAnnotation(), fitted);
        EXPECT_EQ(w.canvas().selectedAnnotation()->textRotation(), rotation);
    }
}

TEST(InlineTextBox, ReturnCommitsOneUndoableTextBoxSelectedWithTheSelectTool)
{
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(modifiers));
        ToolsWindow w;
        InlineTextBoxEditor &editor = openBox(w);
        editor.state().setBold(true);
        editor.state().setItalic(true);
        editor.state().setAlignment(PdfTextAlignment::center);
        // The spaces at both ends are there to show that text is saved untrimmed; text of nothing
        // but blanks is a different case and adds no box.
        QTest::keyClicks(field(w), QStringLiteral("  Dear reader  "));
        drainMainQueue();
        // Read before Return, as the editor cannot be asked once the box is committed.
        const Rect bounds = editor.currentPageBounds();
        QTest::keyClick(field(w), Qt::Key_Return, modifiers);
        drainMainQueue();
        EXPECT_FALSE(w.canvas().inlineTextEditor());
        EXPECT_FALSE(w.state->isEditTextPopoverOpen());

        const auto box = textBoxOn(w, 0);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->contents(), QStringLiteral("  Dear reader  "));
        // Bold and italic are not stored apart: they are folded into the name of the Helvetica
        // face.
        EXPECT_EQ(box->fontName(), QStringLiteral("Helvetica-BoldOblique"));
        EXPECT_DOUBLE_EQ(box->fontSize(), 14);
        EXPECT_EQ(box->alignment(), PdfTextAlignment::center);
        EXPECT_EQ(box->backgroundColor().alpha(), 0);
        EXPECT_FALSE(box->border());
        expectBounds(box->bounds(), bounds);
        EXPECT_EQ(w.canvas().selectedAnnotation(), box);
        EXPECT_TRUE(w.canvas().addedAnnotations().contains(box));
        EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
        EXPECT_TRUE(w.tab->isDirty());
        EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Add Text Box"));

        w.state->undo();
        // Undo and redo are checked with the same pointer, so redo has to put back this very
        // annotation and not an equal one.
        EXPECT_FALSE(w.isOn(0, box));
        w.state->redo();
        EXPECT_TRUE(w.isOn(0, box));
    }
}

TEST(InlineTextBox, EscDiscardAndBlankTextLeaveNothing)
{
    // Two cases throw away real text and two finish a box without any visible text. They share the
    // checks below, so a blank box must leave as little behind as a discarded one, down to no undo
    // step.
    const struct {
        const char *name;
        QString text;
        std::function<void(ToolsWindow &)> finish;
    } cases[] = {
        {"Esc", QStringLiteral("gone"), [](ToolsWindow &w) { QTest::keyClick(field(w), Qt::Key_Escape); }},
        {"Discard", QStringLiteral("gone"),
         [](ToolsWindow &w) { QTest::mouseClick(w.canvas().inlineTextEditor()->toolbar()->discardButton(), Qt::LeftButton); }},
        {"Done on blanks", QStringLiteral("  \t "),
         [](ToolsWindow &w) { QTest::mouseClick(w.canvas().inlineTextEditor()->toolbar()->doneButton(), Qt::LeftButton); }},
        {"Return on nothing", QString(), [](ToolsWindow &w) { QTest::keyClick(field(w), Qt::Key_Return); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolsWindow w;
        openBox(w);
        QTest::keyClicks(field(w), c.text);
        c.finish(w);
        drainMainQueue();
        EXPECT_FALSE(w.canvas().inlineTextEditor());
        EXPECT_FALSE(textBoxOn(w, 0));
        EXPECT_FALSE(w.history().canUndo());
        EXPECT_FALSE(w.tab->isDirty());
        EXPECT_FALSE(w.state->isEditTextPopoverOpen());
    }
}

TEST(InlineTextBox, AClickOnTheCanvasOnlyCommitsAndAToolChangeAwayCommits)
{
    {
        ToolsWindow w;
        w.use(AnnotationTool::rectangle);
        w.canvas().beginInlineTextBox();
        QTest::keyClicks(field(w), QStringLiteral("Clicked away"));
        // With the rectangle tool in hand this drag would normally draw. The open box takes it
        // instead: it commits its text and the gesture ends there.
        w.drag(w.at(0, {60, 60}), w.at(0, {160, 160}));
        EXPECT_FALSE(w.canvas().inlineTextEditor());
        ASSERT_TRUE(textBoxOn(w, 0));
        // The click drew no rectangle.
        EXPECT_FALSE(w.firstOfType(0, QStringLiteral("Square")));
    }
    {
        ToolsWindow w;
        openBox(w);
        QTest::keyClicks(field(w), QStringLiteral("Tool changed"));
        w.use(AnnotationTool::textBox);
        // Choosing the text box tool again is no change away, so the box stays open; the switch to
        // draw is what commits it.
        EXPECT_TRUE(w.canvas().inlineTextEditor());
        w.use(AnnotationTool::draw);
        EXPECT_FALSE(w.canvas().inlineTextEditor());
        ASSERT_TRUE(textBoxOn(w, 0));
        EXPECT_EQ(textBoxOn(w, 0)->contents(), QStringLiteral("Tool changed"));
    }
}

TEST(InlineTextBox, TheStyleBarEditsTheBox)
{
    ToolsWindow w;
    InlineTextBoxEditor &editor = openBox(w);
    InlineTextToolbar &bar = *editor.toolbar();
    EXPECT_EQ(bar.sizeStepper()->text(), QStringLiteral("14pt"));
    QTest::mouseClick(bar.boldToggle(), Qt::LeftButton);
    // The buttons count from 0, and index 2 is right alignment.
    QTest::mouseClick(bar.alignmentButton(2), Qt::LeftButton);
    EXPECT_TRUE(editor.state().isBold());
    EXPECT_FALSE(editor.state().isItalic());
    EXPECT_EQ(editor.state().alignment(), PdfTextAlignment::right);

    bar.sizeStepper()->setFocus();
    // More presses than the range needs at a point each: 14 down to 6 takes 8, and 6 up to 96
    // takes 90. The rest push against the limit, which has to hold.
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(bar.sizeStepper(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(editor.state().fontSize(), 6);
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(bar.sizeStepper(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(editor.state().fontSize(), 96);
    EXPECT_EQ(bar.sizeStepper()->text(), QStringLiteral("96pt"));

    QTest::mouseClick(bar.colorWell(), Qt::LeftButton);
    ASSERT_TRUE(bar.colorPanel());
    EXPECT_TRUE(bar.colorPanel()->testOption(QColorDialog::ShowAlphaChannel));
    bar.colorPanel()->setCurrentColor(QColor(10, 120, 40, 200));
    bar.colorPanel()->accept();
    EXPECT_EQ(editor.state().color(), QColor(10, 120, 40, 200));
    // Colours tried and then cancelled with the panel's Cancel button leave the first one.
    drainMainQueue();
    QTest::mouseClick(bar.colorWell(), Qt::LeftButton);
    ASSERT_TRUE(bar.colorPanel());
    bar.colorPanel()->setCurrentColor(QColor(200, 0, 0));
    // A colour applies to the box while it is being tried, before the panel is accepted. Cancel
    // therefore has to restore the colour the box had when the panel opened, alpha included.
    EXPECT_EQ(editor.state().color(), QColor(200, 0, 0));
    // Presses the dialog's real button, as a user would, instead of calling reject() on the panel.
    auto *buttons = bar.colorPanel()->findChild<QDialogButtonBox *>();
    ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Cancel));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(editor.state().color(), QColor(10, 120, 40, 200));

    // A style change re-lays the box out one turn later: 96-point text makes it taller.
    QTest::keyClicks(field(w), QStringLiteral("Big"));
    drainMainQueue();
    EXPECT_GE(editor.currentPageBounds().height(), 1.5 * 96 - 1e-9);
    QTest::keyClick(field(w), Qt::Key_Return);
    drainMainQueue();
    const auto box = textBoxOn(w, 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->fontName(), QStringLiteral("Helvetica-Bold"));
    EXPECT_DOUBLE_EQ(box->fontSize(), 96);
    EXPECT_EQ(box->fontColor(), QColor(10, 120, 40, 200));
    EXPECT_EQ(box->alignment(), PdfTextAlignment::right);
}

TEST(InlineTextBox, TheFieldFollowsTheZoomWhileTheBoxKeepsItsPageSize)
{
    ToolsWindow w;
    InlineTextBoxEditor &editor = openBox(w);
    QTest::keyClicks(field(w), QStringLiteral("Zoomed"));
    // Kept by value, like the point size after it, to compare with the same text at twice the
    // scale.
    const Rect atOne = editor.currentPageBounds();
    const double pointSizeAtOne = field(w)->document()->defaultFont().pointSizeF();
    w.canvas().setScaleFactor(2);
    w.canvas().refreshEditingOverlays();
    // At scale 2 the 160 point box is 320 wide in the view, and the text wraps at 318, just inside
    // it.
    EXPECT_EQ(field(w)->lineWrapColumnOrWidth(), 312 + 6);
    EXPECT_NEAR(field(w)->document()->defaultFont().pointSizeF(), 2 * pointSizeAtOne, 1e-6);
    // The text keeps its page height; the insets are view points, so half as much page.
    EXPECT_NEAR(editor.currentPageBounds().height(), atOne.height() - 6, 1);
    EXPECT_EQ(field(w)->geometry(), w.canvas().convertRectFromPage(editor.currentPageBounds(), *w.page(0)).toRect());
    // The minimum comes down first, so that a scale as small as 0.05 can be set at all.
    w.canvas().setMinScaleFactor(0.01);
    w.canvas().setScaleFactor(0.05);
    w.canvas().refreshEditingOverlays();
    // The box is now just 160 × 0.05 = 8 wide in the view, yet the wrap width stops at 26: it has
    // a floor and does not shrink towards nothing.
    EXPECT_EQ(field(w)->lineWrapColumnOrWidth(), 20 + 6);
    QTest::keyClick(field(w), Qt::Key_Return);
    drainMainQueue();
    ASSERT_TRUE(textBoxOn(w, 0));
    // The size is saved in page points, so 14 comes back although the field was last drawn at a
    // twentieth of it.
    EXPECT_DOUBLE_EQ(textBoxOn(w, 0)->fontSize(), 14);
}

TEST(InlineTextBox, TextASavedBoxCannotShowIsRefusedInTheStyleBar)
{
    ToolsWindow w;
    InlineTextBoxEditor &editor = openBox(w);
    // Typed through the input method, as composed characters arrive.
    QTest::keyClicks(field(w), QStringLiteral("Caf"));
    for (const QString &composed : {QStringLiteral("é € Привет "), QStringLiteral("𒀀 𒀁")}) {
        QInputMethodEvent event;
        event.setCommitString(composed);
        QApplication::sendEvent(field(w), &event);
    }
    QTest::keyClick(field(w), Qt::Key_Return);
    drainMainQueue();
    // Still open, the user's characters untouched, and the bar says which ones.
    ASSERT_EQ(w.canvas().inlineTextEditor(), &editor);
    EXPECT_EQ(editor.text(), QStringLiteral("Café € Привет 𒀀 𒀁"));
    // The message runs the refused characters together in order, without the space typed between
    // them.
    EXPECT_TRUE(editor.toolbar()->message().contains(QStringLiteral("𒀀𒀁")));
    EXPECT_FALSE(textBoxOn(w, 0));
    EXPECT_FALSE(w.history().canUndo());

    // A click elsewhere cannot close it either; Discard still can.
    w.click(w.at(0, {60, 60}));
    // The same editor object, so the click neither committed the box nor opened another in its
    // place.
    EXPECT_EQ(w.canvas().inlineTextEditor(), &editor);

    // Without them the bar is quiet again and the box commits with its other characters.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field(w), Qt::Key_Backspace);
    // Three presses are enough for the second sign, the space and the first sign: each sign is a
    // surrogate pair but is deleted as one character. The message goes as the text changes,
    // without waiting for another Return.
    EXPECT_TRUE(editor.toolbar()->message().isEmpty());
    QTest::keyClick(field(w), Qt::Key_Return);
    drainMainQueue();
    ASSERT_TRUE(textBoxOn(w, 0));
    // The space before the deleted signs is still there, as saved text is not trimmed.
    EXPECT_EQ(textBoxOn(w, 0)->contents(), QStringLiteral("Café € Привет "));
}

TEST(FreeTextCharacters, OnlyCharactersNoInstalledFaceHasAreReported)
{
    // The second string is the expected report: each refused character once, in order of first
    // appearance, so a repeated 𒀀 followed by 𒀁 gives two characters. Tabs, line breaks, the
    // combining accent and the joiner are not reported. The Hebrew, Japanese, Korean and emoji
    // samples need a machine with faces for them.
    const struct {
        QString text, unsupported;
    } cases[] = {
        {QStringLiteral("Plain ASCII, tabs\tand\nlines"), QString()},
        {QStringLiteral("Ærøskøbing café – “quoted” € …"), QString()},
        {QStringLiteral("Łódź Привет שלום 日本 한국어 → ✓ 😀"), QString()},
        {QStringLiteral("𒀀 and 𒀀 again, 𒀁"), QStringLiteral("𒀀𒀁")},
        {QStringLiteral("e\u0301 and a joiner\u200D"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PdfAnnotation::freeTextUnsupportedCharacters(c.text), c.unsupported);
    }
}

} // namespace
