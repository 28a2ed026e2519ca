// Pointer routing, hover and the overlay on the real canvas with the real engine, driven
// by simulated mouse events on the canvas's viewport, and one edit of a letter end to end as
// a user would make it.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentEditingController.h"
#include "engine/PDFiumTextRewrite.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/AnalysisFixtures.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// One block of the letterPdf() fixture. Tests look it up by this full text, and the pdftotext
// checks look for its tail, "Delivery of order 4471", in the saved file.
const QString kSubject = QStringLiteral("Re: Delivery of order 4471");

// An editing window with shortcuts for driving the viewport. The helpers that change the tool or
// move the pointer drain the main queue before they return, so a check that follows sees the hover
// and overlay after queued work has run.
struct Window : EditingWindow {
    using EditingWindow::EditingWindow;
    QWidget *viewport() const { return canvas().viewport(); }
    void use(AnnotationTool tool)
    {
        state->setSelectedTool(tool);
        drainMainQueue();
    }
    // Turns a point in page coordinates, where y grows upwards, into a viewport position, where y
    // grows downwards. The result is rounded to a whole pixel, so aim a little inside an item's
    // edge rather than exactly on it.
    QPoint at(Point point) const { return canvas().convertPointFromPage(point, *page()).toPoint(); }
    void hover(QPoint point)
    {
        QTest::mouseMove(viewport(), point);
        drainMainQueue();
    }
};

// Grabs the host widget as an image in the light or dark colours. The dark palette is set on the
// host and nothing puts the old one back, so take the light picture first: a call with `dark`
// false after one with true would still show dark colours.
QImage overlayPicture(Window &w, bool dark)
{
    QPalette palette = w.host->palette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
        palette.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xff));
    }
    w.host->setPalette(palette);
    // Work queued by the palette change has to run before the grab, or the picture could still
    // show the old colours.
    drainMainQueue();
    return w.host->grab().toImage();
}

} // namespace

TEST(PointerRouting, HoverFollowsTheToolGateAndNamesTheBlock)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(kSubject);
    ASSERT_TRUE(subject);
    const QPoint onSubject = w.at(subject->bounds.center());
    // Select and Text are the tools that open the gate to page content. The other three must leave
    // both the controller's hover and the overlay's copy of it empty, even with the pointer in the
    // middle of a block.
    const struct {
        AnnotationTool tool;
        bool hovers;
    } cases[] = {{AnnotationTool::select, true}, {AnnotationTool::text, true}, {AnnotationTool::hand, false},
                 {AnnotationTool::highlight, false}, {AnnotationTool::draw, false}};
    for (const auto &c : cases) {
        w.use(c.tool);
        // The previous row left the pointer on the subject, so it first goes one pixel aside. The
        // second move is then a real change of position under the tool now chosen.
        w.hover(onSubject + QPoint(1, 0));
        w.hover(onSubject);
        EXPECT_EQ(bool(w.editor().hover()), c.hovers) << int(c.tool);
        EXPECT_EQ(bool(w.canvas().overlay().componentHover), c.hovers) << int(c.tool);
        if (c.hovers) {
            EXPECT_EQ(w.editor().hover()->rect, subject->bounds);
            EXPECT_EQ(w.editor().hover()->label, subject->title());
            EXPECT_FALSE(w.editor().hover()->isImage);
        }
    }
    // Off the page's text: no hover.
    w.use(AnnotationTool::select);
    w.hover(w.at(Point{590, 20}));
    // The Select tool is active here and hovered the subject in the first row, so the missing
    // hover comes from the position and not from the tool.
    EXPECT_FALSE(w.editor().hover());
}

// Calls the static hit test on made-up items, so it needs neither a window nor the engine. The
// order it pins: a clearly smaller area wins; among nearly equal areas text beats a picture, then
// the higher z wins, and a full tie keeps the item listed first.
TEST(PointerRouting, OverlappingItemsTieBreak)
{
    // All items share the origin and a height of 10, so the width alone sets the area. Width 10
    // against 10.05 gives 100 against 100.5, which counts as equal and lets z decide; 10.2 against
    // 10 gives 102 against 100, where the smaller one wins despite z 5 against 0.
    const auto item = [](EditableComponentKind kind, double width, int zOrder) {
        EditableComponent component(kind, kind == EditableComponentKind::text ? EditableComponentSource::textLayer
                                                                              : EditableComponentSource::pageImage);
        component.bounds = Rect(0, 0, width, 10);
        component.zOrder = zOrder;
        return component;
    };
    using K = EditableComponentKind;
    const struct {
        const char *name;
        EditableComponent first, second;
        int winner; // 0 or 1
    } cases[] = {
        {"nearly equal areas: higher z wins", item(K::text, 10, 2), item(K::text, 10.05, 1), 0},
        {"nearly equal areas: higher z wins, second", item(K::text, 10, 1), item(K::text, 10.05, 2), 1},
        {"clearly smaller wins over z", item(K::text, 10.2, 5), item(K::text, 10, 0), 1},
        {"text before picture of equal size", item(K::image, 10, 9), item(K::text, 10, 0), 1},
        {"equal everything keeps the first", item(K::text, 10, 0), item(K::text, 10, 0), 0},
    };
    for (const auto &c : cases) {
        // The point (5, 5) lies inside both items of each row, so the choice rests on the
        // tie-break and not on which item was hit.
        const auto best = ComponentEditingController::componentAt({c.first, c.second}, Point{5, 5});
        ASSERT_TRUE(best) << c.name;
        EXPECT_EQ(best->id(), (c.winner == 0 ? c.first : c.second).id()) << c.name;
    }
    // Items can be hit slightly outside their bounds. The right edge is at x = 10: a point 1.5
    // beyond it still hits, one 2.5 beyond it misses.
    EXPECT_TRUE(ComponentEditingController::componentAt({item(K::text, 10, 0)}, Point{11.5, 5}));
    EXPECT_FALSE(ComponentEditingController::componentAt({item(K::text, 10, 0)}, Point{12.5, 5}));
}

// Clamping moves a rectangle and keeps its size, even when it is too large to fit. For the top
// right row, the right edge 580 + 50 = 630 is 30 too far, so x becomes 550; the top 790 + 40 = 830
// is also 30 too far, so y becomes 760. In the tall row the top edge goes to 800, which puts y at
// 800 - 900 = -100.
TEST(PointerRouting, ClampingIntoTheCropBox)
{
    const Rect box(0, 0, 600, 800);
    const struct {
        Rect rect, expected;
    } cases[] = {
        {Rect(-20, 100, 50, 40), Rect(0, 100, 50, 40)},     // off the left edge
        {Rect(580, 790, 50, 40), Rect(550, 760, 50, 40)},   // off the top right
        {Rect(100, 100, 700, 40), Rect(0, 100, 700, 40)},   // wider: left edges meet
        {Rect(100, 100, 50, 900), Rect(100, -100, 50, 900)}, // taller: top edges meet
        {Rect(10, 10, 50, 40), Rect(10, 10, 50, 40)},       // inside: unchanged
    };
    for (const auto &c : cases)
        EXPECT_EQ(clampRectToBox(c.rect, box), c.expected) << c.rect.minX() << "," << c.rect.minY();
}

// Shapes and text compete by area for the hover. The point (85, 703) is the centre of the red
// square and lies on the heading and the panel as well, so three items are candidates and the
// smallest has to win.
TEST(PointerRouting, ASmallerShapeTakesTheHoverFromTheTextUnderIt)
{
    QMD_REQUIRE_ENGINE();
    // A large grey panel under a line of text, and a small red square on the text.
    Window w(enginePdf({"0.9 g 50 500 500 250 re f\n" + showText("F1", 14, 72, 700, QStringLiteral("Panel heading"))
                        + "\n1 0 0 rg 80 698 10 10 re f\n"}));
    w.use(AnnotationTool::select);
    const std::optional<EditableComponent> heading = w.block(QStringLiteral("Panel heading"));
    ASSERT_TRUE(heading);
    w.hover(w.at(Point{85, 703}));
    ASSERT_TRUE(w.editor().hover());
    EXPECT_EQ(w.editor().hover()->label, QStringLiteral("Shape · click to select, drag to move"));
    // The label does not say which shape was hit. The width does: the square is 10 wide, the panel
    // 500.
    EXPECT_EQ(w.editor().hover()->rect.width(), 10);
    // Beside the square only the panel and the text lie there: the smaller text wins.
    w.hover(w.at(Point{heading->bounds.maxX() - 5, heading->bounds.midY()}));
    ASSERT_TRUE(w.editor().hover());
    EXPECT_EQ(w.editor().hover()->label, heading->title());
}

// The same point gives two answers. With Select the controller reports no target over a drawn
// annotation, which leaves the press to the annotation; with Text it looks past the square and
// finds the block beneath.
TEST(PointerRouting, DrawnAnnotationsOverTextBelongToTheSelectTool)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(kSubject);
    ASSERT_TRUE(subject);
    // The square has exactly the block's bounds, so the block's centre is sure to lie within both.
    w.page()->addAnnotation(std::make_shared<PdfAnnotation>(QStringLiteral("Square"), subject->bounds));
    const QPointF point = w.at(subject->bounds.center());
    w.use(AnnotationTool::select);
    EXPECT_FALSE(w.editor().hitTarget(point));
    w.use(AnnotationTool::text);
    const auto target = w.editor().hitTarget(point);
    ASSERT_TRUE(target && target->component);
    EXPECT_EQ(target->component->text.trimmed(), kSubject);
}

// Calls the controller's handlers directly instead of going through the viewport, because the
// return value is what matters here: false means the controller did not take the event.
TEST(PointerRouting, PressesAreDeclinedOutsideTheToolGateAndWithNothingInProgress)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(QStringLiteral("Re: Delivery of order 4471"));
    ASSERT_TRUE(subject);
    const QPointF point = w.at(subject->bounds.center());
    QMouseEvent press(QEvent::MouseButtonPress, point, w.viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, w.viewport()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    for (const AnnotationTool tool : {AnnotationTool::hand, AnnotationTool::highlight, AnnotationTool::draw}) {
        w.use(tool);
        EXPECT_FALSE(w.editor().mouseDown(&press, 1)) << int(tool);
        EXPECT_FALSE(w.editor().selectedText()) << int(tool);
    }
    // The presses above were all declined, so no drag is under way and there is nothing to finish
    // or continue. The release event also serves as the drag event, since the answer must be no in
    // either case.
    EXPECT_FALSE(w.editor().mouseUp(&release));
    EXPECT_FALSE(w.editor().mouseDragged(&release));
}

// Unlike the drawn square in the test above, a FreeText annotation is a target for the Text tool.
// The click selects no page text and switches to the Select tool instead. Nothing here reads page
// text through the engine, so the test does not require it.
TEST(PointerRouting, TextToolClickOnATextBoxHandsItToTheSelectTool)
{
    Window w(letterPdf());
    auto box = std::make_shared<PdfAnnotation>(QStringLiteral("FreeText"), Rect(300, 300, 120, 40));
    w.page()->addAnnotation(box);
    w.use(AnnotationTool::text);
    const QPoint point = w.at(Point{360, 320});
    const auto target = w.editor().hitTarget(point);
    ASSERT_TRUE(target && target->annotation == box);
    QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, point);
    drainMainQueue();
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
    EXPECT_FALSE(w.editor().selectedText());
}

// The steps share one window and build on each other: the Alt click must leave no selection
// behind, the plain click selects without recording a step, and the drag then starts on the block
// that is already selected.
TEST(PointerRouting, ClickSelectsADragMovesAndOptionLeavesClicksToTheCanvas)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(kSubject);
    ASSERT_TRUE(subject);
    const QPoint point = w.at(subject->bounds.center());
    w.use(AnnotationTool::select);

    // With Alt (Option) the click goes to the canvas.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::AltModifier, point);
    drainMainQueue();
    EXPECT_FALSE(w.editor().selectedText());

    // A click without moving: selected, nothing rewritten.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, point);
    drainMainQueue();
    ASSERT_TRUE(w.editor().selectedText());
    EXPECT_EQ(w.editor().selectedText()->component.text, subject->text);
    // A press on a block starts a text drag even if the pointer never moves, as the checks further
    // down show. After a plain click the release must have cleared it.
    EXPECT_FALSE(w.editor().textDrag());
    EXPECT_EQ(w.state->selectedElementID(), subject->id());
    EXPECT_FALSE(w.tab->history().undoManager().canUndo());
    ASSERT_TRUE(w.canvas().overlay().pageShapeRect);
    EXPECT_EQ(w.canvas().overlay().pageShapeHandles.size(), 4u);

    // A drag of 3 view points stays below the threshold; one of 60 moves the block.
    const QPoint to = point + QPoint(0, 60);
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseMove(w.viewport(), point + QPoint(0, 3));
    // The drag exists from the press on, but `moved` stays false and no ghost is drawn until the
    // pointer has passed the threshold. This keeps a slightly shaky click from rewriting the page.
    ASSERT_TRUE(w.editor().textDrag());
    EXPECT_FALSE(w.editor().textDrag()->moved);
    EXPECT_FALSE(w.canvas().overlay().dragGhostRect);
    QTest::mouseMove(w.viewport(), to);
    EXPECT_TRUE(w.editor().textDrag()->moved);
    EXPECT_TRUE(w.canvas().overlay().dragGhostRect);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, to);
    drainMainQueue();
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Move Text"));
    // The page was rewritten, so the old component no longer describes it. The selection must now
    // hold the block at its new place.
    ASSERT_TRUE(w.editor().selectedText());
    // Dragging down in the view lowers y on the page. The bound of 20 is loose on purpose, as the
    // page distance depends on the zoom: 60 view points are more than 20 page units at any scale
    // below 3.
    EXPECT_LT(w.editor().selectedText()->component.bounds.minY(), subject->bounds.minY() - 20);
}

// Before recognition a scanned page offers just its picture; afterwards the same point must give a
// text component whose source is ocr. The engine is not required, since the text does not come
// from the page's own text objects.
TEST(PointerRouting, ScannedPageGetsRecognisedTextOnceHovered)
{
    Window w(scannedPagePdf({QStringLiteral("INVOICE NUMBER 4471"), QStringLiteral("TOTAL DUE 1200")}));
    w.use(AnnotationTool::text);
    const QPoint onLine = w.at(Point{kScannedLeft + 40, kScannedFirstBaseline + 6});
    // Before recognition only the page's picture lies there.
    w.hover(onLine);
    ASSERT_TRUE(w.editor().hover());
    EXPECT_TRUE(w.editor().hover()->isImage);
    // Asks for the target afresh at each poll, because the answer at the same point changes from
    // the picture to a text component once recognition has finished.
    const auto recognised = [&] {
        const auto target = w.editor().hitTarget(onLine);
        return target && target->component && target->component->source() == EditableComponentSource::ocr;
    };
    // qWaitFor keeps processing events while it waits, so a result delivered through the event
    // loop can arrive. The limit is a minute, but the wait ends as soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor(recognised, 60000));
    const auto target = w.editor().hitTarget(onLine);
    EXPECT_TRUE(target->component->text.contains(QStringLiteral("INVOICE")));
    // Recognised words are part of a picture and have no text objects on the page, so there are no
    // references for the engine to rewrite.
    EXPECT_TRUE(target->component->pdfiumRefs.isEmpty());
    // The overlay followed by itself: the recognised lines are outlined too.
    const QRectF inView = w.canvas().convertRectFromPage(target->component->bounds, *w.page());
    const auto &outlines = w.canvas().overlay().componentOutlines;
    // No refreshOverlay() call and no pointer move comes before this, so the outline can be here
    // only if the end of recognition updated the overlay.
    EXPECT_NE(std::find(outlines.begin(), outlines.end(), inView), outlines.end());
}

TEST(EditingOverlay, TextToolOutlinesEveryItemOfTheVisiblePages)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const qsizetype blocks = w.editor().store().components(w.page(), false).size();
    // Without this an empty store would match an empty overlay, and the count below would prove
    // nothing.
    ASSERT_GT(blocks, 0);
    w.use(AnnotationTool::text);
    w.editor().refreshOverlay();
    EXPECT_EQ(qsizetype(w.canvas().overlay().componentOutlines.size()), blocks);
    // The tool stays on Text for this part, so the setting alone accounts for the missing
    // outlines. It is switched back on before the Select check, where the tool alone must account
    // for them.
    w.state->setShowComponentOutlines(false);
    w.use(AnnotationTool::text);
    w.editor().refreshOverlay();
    EXPECT_TRUE(w.canvas().overlay().componentOutlines.empty());
    w.state->setShowComponentOutlines(true);
    w.use(AnnotationTool::select);
    w.editor().refreshOverlay();
    EXPECT_TRUE(w.canvas().overlay().componentOutlines.empty());
}

// Follows one edit from the pointer to the saved file and back. The state of the page is checked
// in three ways: by page object and identity, by its rendering, and by the text pdftotext reads
// from the written bytes.
TEST(EditingAsAUser, HoverClickRewriteUndoAndRedoALetterBlock)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(kSubject);
    ASSERT_TRUE(subject);
    const QPoint point = w.at(subject->bounds.center());
    const QUuid identity = pageStableID(*w.page());
    w.use(AnnotationTool::text);

    // Hover: the label is drawn.
    w.hover(point + QPoint(2, 0));
    w.hover(point);
    ASSERT_TRUE(w.canvas().overlay().componentHover);
    EXPECT_EQ(w.canvas().overlay().componentHover->label, subject->title());

    // Click: selected, with its frame and four handles.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, point);
    drainMainQueue();
    ASSERT_TRUE(w.editor().selectedText());
    ASSERT_TRUE(w.canvas().overlay().pageShapeRect);
    EXPECT_EQ(w.canvas().overlay().pageShapeHandles.size(), 4u);
    // The two pictures are left in the temporary folder for a person to look at. The test itself
    // only demands that the grab gave an image; it does not compare pixels, nor does it check that
    // saving worked.
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-editing-overlay"));
    QDir().mkpath(pictures);
    // Light comes first because overlayPicture() leaves the dark palette on the host.
    for (const bool dark : {false, true}) {
        const QImage picture = overlayPicture(w, dark);
        ASSERT_FALSE(picture.isNull());
        picture.save(pictures + (dark ? QStringLiteral("/dark.png") : QStringLiteral("/light.png")));
    }

    // The rewrite through the controller.
    PDFiumEditRequest request;
    // The request describes the new line in the old block's font, size and position. The page
    // index is left out here, because the controller supplies it when it runs the operation; leftX
    // and linePitch keep their defaults, as there is just one line.
    request.refs = subject->pdfiumRefs;
    request.lines = {QStringLiteral("Re: Parcel 88 is on its way")};
    request.family = subject->family;
    request.bold = subject->isBold;
    request.fontSize = subject->fontSize;
    request.originX = subject->originX;
    request.firstBaselineY = subject->baselineY.value_or(subject->bounds.minY());
    // Holding on to the old page object allows the check after undo to compare pointers: undo must
    // bring back this very object, not an equal copy.
    const std::shared_ptr<PdfPage> before = w.page();
    const QImage oldRender = before->render(PdfRenderOptions::atScale(1));
    // The rectangles tell the controller where change is expected. The first covers the old line
    // with a margin of 4. The second starts at the same corner and is 320 wide, leaving room for
    // new text that may run past the old right edge; its height adds 8, which is the margin of 4
    // above and below.
    const std::shared_ptr<PdfPage> installed = w.editor().rewritePage(
        w.editor().selectedText()->page, QStringLiteral("Edit Text"),
        {subject->bounds.insetBy(-4, -4),
         Rect(subject->bounds.minX() - 4, subject->bounds.minY() - 4, 320, subject->bounds.height() + 8)},
        [request](const QByteArray &bytes, int index) {
            // The captured request is const inside the lambda, so the index goes into a copy.
            PDFiumEditRequest at = request;
            at.pageIndex = index;
            return PDFiumTextEngine::apply(bytes, at);
        });
    ASSERT_TRUE(installed);
    EXPECT_EQ(pageStableID(*w.page()), identity);
    EXPECT_TRUE(w.page()->string().contains(QStringLiteral("Parcel 88 is on its way")));
    EXPECT_NE(w.page()->render(PdfRenderOptions::atScale(1)), oldRender);
    // Reading the saved bytes with a separate program shows that the edit is in the file itself
    // and not just in the page object in memory. The "-" makes pdftotext write to standard output.
    const QString saved = writeTemp(w.tab->pdfDocument()->dataRepresentation().value(), QStringLiteral("edited.pdf"));
    const ToolResult text = runTool(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")});
    ASSERT_TRUE(text.available);
    EXPECT_TRUE(text.output.contains("Re: Parcel 88 is on its way"));
    EXPECT_FALSE(text.output.contains("Delivery of order 4471"));

    // Undo brings the original page back (the saved file may number its objects anew).
    w.state->undo();
    EXPECT_EQ(w.page(), before);
    EXPECT_EQ(w.page()->render(PdfRenderOptions::atScale(1)), oldRender);
    EXPECT_EQ(pageStableID(*w.page()), identity);
    const QString undone = writeTemp(w.tab->pdfDocument()->dataRepresentation().value(), QStringLiteral("undone.pdf"));
    const ToolResult undoneText = runTool(QStringLiteral("pdftotext"), {undone, QStringLiteral("-")});
    ASSERT_TRUE(undoneText.available);
    EXPECT_TRUE(undoneText.output.contains("Delivery of order 4471"));
    w.state->redo();
    EXPECT_EQ(w.page(), installed);
    EXPECT_TRUE(w.page()->string().contains(QStringLiteral("Parcel 88 is on its way")));
}

// Asks for the pass without the engine for the PointerRouting suite alone. The overlay test and
// the as-a-user test above belong to other suites, and both require the engine.
QMD_ENGINE_ABSENT_PASS(PointerRouting)

// Window managers that take Alt+drag leave Ctrl+Alt+drag: both select words with the Select
// tool, and neither moves the block under them.
TEST(PointerRouting, AltAndCtrlAltDragsSelectTextWithTheSelectTool)
{
    QMD_REQUIRE_ENGINE();
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::AltModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
        SCOPED_TRACE(int(modifiers));
        Window w(letterPdf());
        const std::optional<EditableComponent> subject = w.block(kSubject);
        ASSERT_TRUE(subject);
        w.use(AnnotationTool::select);
        // Both ends lie one unit inside the block at mid height, so the press and the release hit
        // the line itself despite rounding to whole pixels.
        const QPoint from = w.at(Point{subject->bounds.minX() + 1, subject->bounds.midY()});
        const QPoint to = w.at(Point{subject->bounds.maxX() - 1, subject->bounds.midY()});
        QTest::mousePress(w.viewport(), Qt::LeftButton, modifiers, from);
        for (const QPoint &at : {from + (to - from) / 2, to}) {
            // QTest::mouseMove has no parameter for modifiers, so the moves are built by hand. As
            // usual for a drag in Qt, the event's own button is NoButton while the held left
            // button appears in the button state.
            QMouseEvent move(QEvent::MouseMove, at, w.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QApplication::sendEvent(w.viewport(), &move);
        }
        QTest::mouseRelease(w.viewport(), Qt::LeftButton, modifiers, to);
        drainMainQueue();
        // Looks for one word inside the line instead of the whole text, because the drag starts
        // and ends slightly inside the block and may miss a letter at either end.
        EXPECT_TRUE(w.canvas().currentSelection().string().contains(QStringLiteral("Delivery")))
            << w.canvas().currentSelection().string().toStdString();
        EXPECT_FALSE(w.editor().textDrag());
        EXPECT_FALSE(w.tab->history().undoManager().canUndo());
    }
}

// A text box or a picture dragged with the select tool: the hover outline is drawn where the
// item is now, not where the drag started.
TEST(PointerRouting, TheHoverOutlineFollowsAMovedTextBoxOrPicture)
{
    for (const PdfAnnotationKind kind : {PdfAnnotationKind::freeText, PdfAnnotationKind::stamp}) {
        SCOPED_TRACE(int(kind));
        Window w(letterPdf());
        auto item = std::make_shared<PdfAnnotation>(kind, Rect(300, 160, 120, 40));
        // A stamp needs a name to have something to show; the text box does without one.
        if (kind == PdfAnnotationKind::stamp)
            item->setStampName(QStringLiteral("Approved"));
        w.page()->addAnnotation(item);
        w.use(AnnotationTool::select);
        const QPoint from = w.at(Point{360, 180});
        w.hover(from + QPoint(1, 0));
        w.hover(from);
        ASSERT_TRUE(w.canvas().overlay().componentHover);

        // A negative y offset moves up in the view, and so up the page. The pointer gets there in
        // two moves of 45, so the drag is already under way when the last one arrives.
        const QPoint to = from + QPoint(0, -90);
        QTest::mousePress(w.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(w.viewport(), from + QPoint(0, -45));
        QTest::mouseMove(w.viewport(), to);
        QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, to);
        drainMainQueue();
        // The moved item (a stamp comes back as a picture of itself).
        std::shared_ptr<PdfAnnotation> moved;
        // Searches by position and not by the `item` pointer, since the drag may have put another
        // annotation object in its place. If several contain the point, the last in the list is
        // taken.
        for (const auto &annotation : w.page()->annotations())
            if (annotation->bounds().contains(w.canvas().convertPointToPage(to, *w.page())))
                moved = annotation;
        ASSERT_TRUE(moved) << "the item moved under the pointer";
        // The pointer has not moved since the release, so the outline must have been brought up to
        // date by the end of the drag itself.
        ASSERT_TRUE(w.canvas().overlay().componentHover) << "the pointer is still over it";
        const QRectF shown = w.canvas().overlay().componentHover->rect;
        const QRectF now = w.canvas().convertRectFromPage(moved->bounds(), *w.page());
        // A tolerance of one view pixel absorbs rounding, while an outline left at the starting
        // place would be about 90 off at the top.
        EXPECT_NEAR(shown.top(), now.top(), 1.0);
        EXPECT_NEAR(shown.left(), now.left(), 1.0);
        EXPECT_NEAR(shown.height(), now.height(), 1.0);
    }
}
