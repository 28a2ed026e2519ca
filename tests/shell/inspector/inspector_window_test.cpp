// The inspector in a real document window, offscreen, used as a person would: a drawn
// rectangle selected and moved by typing its X, two text blocks aligned, a sticky note
// added and listed, and the tool help and document facts with nothing selected; each
// state pictured in light and dark, and the saved file checked by outside tools.
#include "canvas/MarkupPDFView.h"
#include "canvas/NoteEditorPopover.h"
#include "editing/ComponentEditingController.h"
#include "inspector/AnnotationInspector.h"
#include "inspector/CommentsSection.h"
#include "inspector/DocumentInfo.h"
#include "inspector/GeneralInspector.h"
#include "inspector/InspectorView.h"
#include "inspector/MultiSelectionInspector.h"
#include "inspector/PositionSizeSection.h"
#include "inspector/ShapeInspector.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Beep.h"
#include "shell/WindowClosing.h"
#include "shell/ContentView.h"
#include "shell/DocumentWindow.h"
#include "shell/ViewerToolbarView.h"
#include "shell/WindowManagement.h"
#include "support/EngineFixtures.h"
#include "support/SystemFiles.h"
#include "support/WidgetTesting.h"
#include "theme/UxButtons.h"
#include "theme/UxSection.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QAbstractSlider>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Two text blocks on one page, apart from each other and from where the rectangle goes.
QByteArray twoBlocksPdf()
{
    // Alpha starts at x 72 and Beta at 110, 38 points further right and 90 lower, so aligning them
    // left gives a move large enough to measure.
    return enginePdf({showText("F1", 14, 72, 650, QStringLiteral("Alpha block"))
                      + showText("F1", 14, 110, 560, QStringLiteral("Beta words"))});
}

// The left edge pdftotext -bbox gives a word of the file, or -1.
double wordLeft(const QString &path, const QString &word)
{
    // The last argument, a dash, sends the result to standard output, where runTool picks it up,
    // instead of to a file.
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    EXPECT_TRUE(result.available && result.exitCode == 0) << "pdftotext missing or failed";
    // Captures xMin and skips the word's other attributes. The word is escaped and closed by the
    // end tag, so it has to match a whole word, letter for letter.
    const QRegularExpression pattern(QStringLiteral(R"re(<word xMin="([\d.]+)"[^>]*>)re")
                                     + QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(result.output));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Gives each test a real document window with Blocks.pdf open, and helpers that work in page
// points, as the checks do. The accessors look their object up anew on every call because the
// window replaces inspectors and canvases as it goes. Those that return a reference need the
// object to exist, so wait for it first.
class InspectorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Marks the welcome as seen, so that its sheet does not cover the window under test.
        UserDefaults::standard().setBool(QStringLiteral("quillmarkdesk.didShowWelcome"), true);
        // Closing the window in TearDown would otherwise ask the application, which later tests
        // still use, to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // Installed before the window is made, so the factory is there when the window sets itself
        // up.
        ComponentEditingController::install();
        window = new DocumentWindow;
        window->resize(1400, 900);
        window->show();
        drainMainQueue();
        file = files.write(QStringLiteral("Blocks.pdf"), twoBlocksPdf());
        ASSERT_FALSE(file.isEmpty());
        // The fixture is checked before anything edits it, so a qpdf failure after a save points
        // at the save.
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        ASSERT_TRUE(check.available);
        ASSERT_EQ(check.exitCode, 0) << check.output.toStdString();
        state().open(file);
        ASSERT_TRUE(state().activeTab());
        // Both are waited for because the helpers below dereference them. markupCanvas() is null
        // until the active view is a MarkupPDFView.
        ASSERT_TRUE(QTest::qWaitFor([this] { return content().inspector() && markupCanvas(); }));
        drainMainQueue();
    }
    void TearDown() override
    {
        // The window goes while the factory is still in place. The empty factory set afterwards
        // keeps the next test from inheriting this one.
        closeWindowsAsAtQuit({window});
        ComponentEditing::installFactory({});
    }

    AppState &state() const { return *window->appState(); }
    ContentView &content() const { return *window->content(); }
    InspectorView &inspector() const { return *content().inspector(); }
    PDFTabDocument &tab() const { return *state().activeTab(); }
    std::shared_ptr<PdfPage> page() const { return tab().pdfDocument()->page(0); }
    // The form for waits, as it may be null. canvas() dereferences it and is for use once SetUp
    // has seen it exist.
    MarkupPDFView *markupCanvas() const { return qobject_cast<MarkupPDFView *>(state().activePDFView()); }
    MarkupPDFView &canvas() const { return *markupCanvas(); }
    QString undoName() const { return tab().history().undoActionName(); }

    // Turns page points, whose y runs upwards, into viewport pixels at the current zoom and
    // scroll. Work it out just before use, since either may change.
    QPoint at(Point point) const { return canvas().convertPointFromPage(point, *page()).toPoint(); }
    // The move through the middle gives the canvas a path to follow, as a hand would, instead of a
    // single jump to the end.
    void drag(Point from, Point to)
    {
        QWidget *viewport = canvas().viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(viewport, (at(from) + at(to)) / 2);
        QTest::mouseMove(viewport, at(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(to));
        drainMainQueue();
    }
    void click(Point point)
    {
        QTest::mouseClick(canvas().viewport(), Qt::LeftButton, {}, at(point));
        drainMainQueue();
    }
    // Gives null if the page has no such annotation, so assert on the result before dereferencing
    // it. With more than one the test fails, and the last one found is returned.
    std::shared_ptr<PdfAnnotation> only(PdfAnnotationKind kind) const
    {
        std::shared_ptr<PdfAnnotation> found;
        for (const auto &annotation : page()->annotations())
            if (annotation->kind() == kind) {
                EXPECT_FALSE(found) << "more than one";
                found = annotation;
            }
        return found;
    }

    // Null when the current panel is of another type, so it serves both as a question in a wait
    // and as a way to get at the panel.
    template <typename T>
    T *shown() const
    {
        return qobject_cast<T *>(inspector().current());
    }

    // The panel alone, in both appearances; the pictures are looked at by a person. Every
    // control shown is reached with Tab and named for assistive tools.
    void savePictures(const QString &name)
    {
        drainMainQueue();
        for (QWidget *control : inspector().findChildren<QWidget *>()) {
            const bool isControl = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
                                   || qobject_cast<QAbstractSlider *>(control);
            // A scroll bar is also a QAbstractSlider, so it is left out by name. Controls hidden
            // in the present state are skipped too.
            if (!isControl || !control->isVisibleTo(&inspector()) || qobject_cast<QScrollBar *>(control))
                continue;
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << name.toStdString() << " "
                                                                 << control->metaObject()->className();
            // A button without an accessible name may go by its text. A line edit or slider has no
            // such way out and must carry a name.
            const QString label = control->accessibleName().isEmpty() ? qobject_cast<QAbstractButton *>(control)
                                                                            ? qobject_cast<QAbstractButton *>(control)->text()
                                                                            : QString()
                                                                      : control->accessibleName();
            EXPECT_FALSE(label.isEmpty()) << name.toStdString() << " " << control->metaObject()->className();
        }
        const QString folder = QDir::temp().filePath(QStringLiteral("qmd-inspector"));
        QDir().mkpath(folder);
        // Light is pictured first, then dark. The palette is set on the window, and the drain lets
        // the panel take it up before it is grabbed.
        for (const bool dark : {false, true}) {
            window->setPalette(appearancePalette(dark));
            drainMainQueue();
            const QString path = folder + QStringLiteral("/%1-%2.png").arg(name, dark ? "dark" : "light");
            ASSERT_TRUE(inspector().grab().toImage().save(path)) << path.toStdString();
        }
        // Back to light, so the rest of the test does not run in the appearance of the last
        // picture.
        window->setPalette(appearancePalette(false));
        drainMainQueue();
    }

    // Saves the active tab and has qpdf check the file on disk. The path returned is the one SetUp
    // opened, so call this while that document is the active one.
    QString save()
    {
        state().save();
        drainMainQueue();
        EXPECT_FALSE(tab().isDirty());
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        EXPECT_TRUE(check.available);
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        return file;
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    // Made in SetUp and deleted in TearDown by closeWindowsAsAtQuit.
    DocumentWindow *window = nullptr;
    QString file;
};

} // namespace

TEST_F(InspectorWindowTest, ThePanelStandsRightOfTheCanvas)
{
    EXPECT_EQ(inspector().width(), 340);
    // The panel's left edge in window coordinates plus its width has to meet the window's right
    // edge, with no gap and nothing beside it.
    EXPECT_EQ(inspector().mapTo(window, QPoint()).x() + inspector().width(), window->width());
    // Hiding the panel removes the inspector altogether, so a pointer taken before this is not to
    // be used after it. Showing it again is checked before the next use.
    state().setShowInspectorPanel(false);
    EXPECT_EQ(content().inspector(), nullptr);
    state().setShowInspectorPanel(true);
    ASSERT_TRUE(content().inspector());
    // The Search tab holds the search panel, made by the window.
    QTest::mouseClick(inspector().tabButton(InspectorTab::search), Qt::LeftButton);
    ASSERT_TRUE(content().searchPanel());
    EXPECT_EQ(inspector().current(), content().searchPanel());
    savePictures(QStringLiteral("search"));
    QTest::mouseClick(inspector().tabButton(InspectorTab::inspector), Qt::LeftButton);
    // The search panel lives as long as its tab is chosen; going back to the other tab leaves
    // none.
    EXPECT_EQ(content().searchPanel(), nullptr);
}

TEST_F(InspectorWindowTest, NothingSelectedShowsToolHelpAndDocumentFacts)
{
    auto *general = shown<GeneralInspector>();
    ASSERT_TRUE(general);
    ASSERT_TRUE(general->toolSection());
    EXPECT_EQ(general->toolSection()->title(), QStringLiteral("Select"));
    DocumentInfo *facts = general->documentInfo();
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->value(QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(facts->value(QStringLiteral("Current page")), QStringLiteral("1"));
    // The zoom is read from the tab because a fitted page's percentage depends on the window's
    // size.
    EXPECT_EQ(facts->value(QStringLiteral("Zoom")), QString::number(tab().zoomPercent()) + QLatin1Char('%'));
    EXPECT_EQ(facts->value(QStringLiteral("Status")), QStringLiteral("Saved"));
    savePictures(QStringLiteral("general-select"));
    // For this tool and the next nothing is compared. savePictures still checks that each control
    // shown can be reached with Tab and has a name.
    state().setSelectedTool(AnnotationTool::draw);
    drainMainQueue();
    savePictures(QStringLiteral("general-draw"));
    state().setSelectedTool(AnnotationTool::text);
    drainMainQueue();
    savePictures(QStringLiteral("general-edittext"));
}

TEST_F(InspectorWindowTest, ARectangleMovesByItsTypedX)
{
    state().setSelectedTool(AnnotationTool::rectangle);
    // Page y runs upwards, so this goes from the top left to the bottom right: 120 points wide and
    // 80 high.
    drag({300, 300}, {420, 220});
    ASSERT_TRUE(only(PdfAnnotationKind::square));
    // Back to the select tool, so that the click picks the rectangle instead of starting another.
    // The point clicked, 360 and 260, is its middle.
    state().setSelectedTool(AnnotationTool::select);
    click({360, 260});
    // The panel and its frame section may come some turns of the event loop after the click, so
    // both are waited for before the pointers are taken.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        drainMainQueue();
        return shown<AnnotationInspector>() && shown<AnnotationInspector>()->positionSize();
    }));
    AnnotationInspector *annotation = shown<AnnotationInspector>();
    EXPECT_EQ(annotation->kind(), EditorObjectKind::shape);
    PositionSizeSection *frame = annotation->positionSize();
    const Rect before = only(PdfAnnotationKind::square)->bounds();
    // Both sides go through the field's own format, which keeps the rounding of the shown text out
    // of the comparison.
    EXPECT_EQ(frame->xField()->lineEdit()->text(), PositionField::format(before.minX()));
    EXPECT_EQ(frame->widthField()->lineEdit()->text(), PositionField::format(before.width()));
    EXPECT_TRUE(frame->widthField()->isEnabled());
    savePictures(QStringLiteral("annotation"));

    QLineEdit *x = frame->xField()->lineEdit();
    QTest::mouseClick(x, Qt::LeftButton);
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("100"));
    QTest::keyClick(x, Qt::Key_Return);
    drainMainQueue();
    // A typed position goes through the same step as a typed size, so the entry is called Resize
    // although just the X changes.
    EXPECT_EQ(undoName(), QStringLiteral("Resize"));
    const Rect after = only(PdfAnnotationKind::square)->bounds();
    EXPECT_NEAR(after.minX(), 100, 0.01);
    EXPECT_NEAR(after.minY(), before.minY(), 0.01);
    EXPECT_NEAR(after.width(), before.width(), 0.01);
    // The selection's bounds have to follow the annotation, or the two would disagree about where
    // it stands.
    ASSERT_TRUE(state().selectedBounds());
    EXPECT_NEAR(state().selectedBounds()->minX(), 100, 0.01);
    // Leaving the field is the same entry: one step, which one undo takes back.
    canvas().setFocus();
    drainMainQueue();
    state().undo();
    drainMainQueue();
    // One undo has to reach the old place. Had leaving the field made a second entry, this undo
    // would take back that one and leave the edge at 100.
    EXPECT_NEAR(only(PdfAnnotationKind::square)->bounds().minX(), before.minX(), 0.01);
    state().redo();
    drainMainQueue();
    EXPECT_NEAR(only(PdfAnnotationKind::square)->bounds().minX(), 100, 0.01);

    const QString saved = save();
    // The qdf form without object streams writes dictionaries as plain text, which the searches
    // below rely on.
    const ToolResult listed = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), saved, QStringLiteral("-")});
    ASSERT_TRUE(listed.available);
    // Captures the first of the four numbers, the left edge.
    const QRegularExpression rect(QStringLiteral(R"(/Rect \[\s*([\d.]+))"));
    const QString text = QString::fromLatin1(listed.output);
    const int square = text.indexOf(QStringLiteral("/Subtype /Square"));
    ASSERT_GE(square, 0);
    // The /Rect of the square's dictionary (its border widens it by half the line width).
    const qsizetype start = text.lastIndexOf(QStringLiteral("<<"), square);
    // The search starts at the nearest dictionary opening before the subtype, so it cannot match
    // the /Rect of an object earlier in the file.
    const QRegularExpressionMatch match = rect.match(text, start);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_NEAR(match.captured(1).toDouble(), 100, state().drawLineWidth());
}

TEST_F(InspectorWindowTest, TwoSelectedBlocksAlignLeft)
{
    // The drag starts on empty page and its frame, from 50 to 320 across and 700 down to 540,
    // takes in both blocks.
    drag({50, 700}, {320, 540});
    ASSERT_TRUE(QTest::qWaitFor([this] {
        drainMainQueue();
        return shown<MultiSelectionInspector>() != nullptr;
    }));
    MultiSelectionInspector *multi = shown<MultiSelectionInspector>();
    EXPECT_EQ(multi->count(), 2);
    EXPECT_EQ(multi->summary()->title(), QStringLiteral("2 items selected"));
    savePictures(QStringLiteral("multi"));
    // The first button is the one that aligns left. It is taken by place, so reordering the
    // buttons changes what is tested.
    QTest::mouseClick(multi->buttons().at(0), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(undoName(), QStringLiteral("Align Items"));
    const QString saved = save();
    const double alpha = wordLeft(saved, QStringLiteral("Alpha"));
    const double beta = wordLeft(saved, QStringLiteral("Beta"));
    // wordLeft gives -1 for a missing word. Without this check two missing words would count as
    // aligned in the next line.
    ASSERT_GT(alpha, 0);
    // Beta has to come 38 points to the left, from 110 to 72. The tolerance leaves room for the
    // gap between a letter's box and its origin.
    EXPECT_NEAR(beta, alpha, 1.5) << "Beta moved to Alpha's left edge";
    EXPECT_NEAR(alpha, 72, 1.5) << "Alpha stayed";
}

TEST_F(InspectorWindowTest, ANewStickyNoteIsListedInComments)
{
    auto *general = shown<GeneralInspector>();
    ASSERT_TRUE(general && general->comments());
    EXPECT_TRUE(general->comments()->rows().isEmpty());
    QTest::mouseClick(general->comments()->addButton(), Qt::LeftButton);
    // The button leaves the tool at Select and sets a pending placement on the canvas, which the
    // next click on the page uses up.
    EXPECT_EQ(state().selectedTool(), AnnotationTool::select);
    ASSERT_TRUE(canvas().pendingPlacement());
    click({200, 400});
    NoteEditorPopover *editor = canvas().noteEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->textView(), QStringLiteral("Check the totals"));
    // Ctrl + Return finishes the note; the wait below then sees it listed.
    QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] {
        drainMainQueue();
        auto *general = shown<GeneralInspector>();
        return general && general->comments() && general->comments()->rows().size() == 1;
    }));
    // Fetched again, because the panel seen before the note was placed may have been replaced
    // since.
    general = shown<GeneralInspector>();
    NoteRowButton *row = general->comments()->rows().front();
    EXPECT_EQ(row->pageLabel(), QStringLiteral("Page 1"));
    EXPECT_EQ(row->shownText(), QStringLiteral("Check the totals"));
    EXPECT_EQ(general->documentInfo()->value(QStringLiteral("Status")), QStringLiteral("Edited"));
    // Undo takes the note off the list, Redo brings it back.
    const auto listed = [this] {
        // Gives the number of rows, or -1 if the panel or its comments section is missing, so that
        // a vanished list is not taken for an empty one.
        drainMainQueue();
        auto *general = shown<GeneralInspector>();
        return general && general->comments() ? general->comments()->rows().size() : qsizetype(-1);
    };
    QTest::mouseClick(content().viewerToolbar()->button(QStringLiteral("arrow.uturn.backward")), Qt::LeftButton);
    // Checks the page itself before the list, so a list that is merely out of date can be told
    // from a note that was not taken back.
    ASSERT_TRUE(page()->annotations().empty());
    EXPECT_EQ(listed(), 0);
    QTest::mouseClick(content().viewerToolbar()->button(QStringLiteral("arrow.uturn.forward")), Qt::LeftButton);
    EXPECT_EQ(listed(), 1);
    general = shown<GeneralInspector>();
    savePictures(QStringLiteral("comments"));
    const QString saved = save();
    // The status goes from Edited to Saved, read from the panel current after the save.
    EXPECT_EQ(shown<GeneralInspector>()->documentInfo()->value(QStringLiteral("Status")), QStringLiteral("Saved"));
    const ToolResult written = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), saved, QStringLiteral("-")});
    ASSERT_TRUE(written.available);
    EXPECT_TRUE(written.output.contains("/Subtype /Text"));
    // The qdf output has to hold the typed words in readable form, so the text reached the file
    // along with the icon.
    EXPECT_TRUE(written.output.contains("Check the totals"));
}

// A line takes no frame from the fields: the canvas refuses with a beep, once per entry.
TEST_F(InspectorWindowTest, ALineRefusesATypedWidthWithOneBeep)
{
    state().setSelectedTool(AnnotationTool::straightLine);
    // A level line from 300 to 420; the click below lands on its middle, at 360.
    drag({300, 300}, {420, 300});
    const auto line = only(PdfAnnotationKind::line);
    ASSERT_TRUE(line);
    const Rect before = line->bounds();
    state().setSelectedTool(AnnotationTool::select);
    click({360, 300});
    ASSERT_TRUE(QTest::qWaitFor([this] {
        drainMainQueue();
        return shown<AnnotationInspector>() && shown<AnnotationInspector>()->positionSize();
    }));
    PositionSizeSection *frame = shown<AnnotationInspector>()->positionSize();
    ASSERT_TRUE(frame->widthField()->isEnabled()) << "a line shows editable W and H";
    // Made just before the typing, so beeps from drawing and selecting the line are not counted.
    BeepRecorder beeps;
    QLineEdit *w = frame->widthField()->lineEdit();
    QTest::mouseClick(w, Qt::LeftButton);
    w->selectAll();
    QTest::keyClicks(w, QStringLiteral("50"));
    QTest::keyClick(w, Qt::Key_Return);
    drainMainQueue();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(w->text(), QStringLiteral("50")) << "the typed text stays while editing";
    // Moving the focus ends the entry. The refused text must not be sent a second time, and the
    // field goes back to the line's real width.
    canvas().setFocus();
    drainMainQueue();
    EXPECT_EQ(beeps.count(), 1) << "leaving the field asks no second time";
    EXPECT_EQ(only(PdfAnnotationKind::line)->bounds(), before);
    EXPECT_EQ(w->text(), PositionField::format(before.width()));
}

// A shape selected and let go with Esc, then another file opened: the inspector starts
// afresh on the new document, with its page elements, comments and document facts, and
// keeps doing so for the files opened after it.
TEST_F(InspectorWindowTest, AnotherFileOpenedAfterASelectedShapeGetsAFreshInspector)
{
    // The content draws a filled box from 300 to 420 across and 300 to 390 up. It is part of the
    // page and no annotation, which is why a ShapeInspector is awaited for it.
    const QString boxed = files.write(QStringLiteral("Box.pdf"),
                                      enginePdf({showText("F1", 14, 72, 650, QStringLiteral("Boxed page"))
                                                 + QByteArray("0 0 1 rg 300 300 120 90 re f\n")}));
    const QString other = files.write(QStringLiteral("Other.pdf"), twoBlocksPdf());
    for (const QString &path : {boxed, other})
        ASSERT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
    state().open(boxed);
    // The title is part of the wait because a canvas for the first file exists already and would
    // satisfy the other half at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return markupCanvas() && tab().title() == QStringLiteral("Box.pdf"); }));
    drainMainQueue();
    // The middle of the box: 300 + 120 / 2 and 300 + 90 / 2.
    click({360, 345});
    ASSERT_TRUE(QTest::qWaitFor([this] {
        drainMainQueue();
        return shown<ShapeInspector>() != nullptr;
    })) << "the box is selected";
    QTest::keyClick(canvas().viewport(), Qt::Key_Escape);
    drainMainQueue();
    // First a file not opened before, then the one whose box had been selected, where a leftover
    // selection would be most likely to show.
    for (const QString &next : {other, boxed}) {
        state().open(next);
        // The file's path is checked together with the panel's sections, so the panel of the
        // document before cannot pass for the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            drainMainQueue();
            auto *general = shown<GeneralInspector>();
            return general && general->comments() && general->documentInfo() && general->elementsSection()
                   && tab().fileURL() == next;
        })) << QFileInfo(next).fileName().toStdString();
        // No page shape may still count as selected once the new document is up.
        EXPECT_FALSE(state().pageShape());
    }
}
