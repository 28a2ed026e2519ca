// The in-place editor's state and lifecycle on a real canvas and workspace: the tool gate,
// what ending and resetting state drops and publishes, its observers, and the overlay it
// writes from its state.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EditingWindow.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"
#include "support/WidgetTesting.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Opens annotatedPdf() unless a test passes other bytes, and adds a ready shape selection to the
// shared editing window.
struct Window : EditingWindow {
    explicit Window(const QByteArray &pdf = annotatedPdf()) : EditingWindow(pdf) {}
    // Builds the selection by hand from a rectangle and a fill, so a test can select a shape
    // without a click and without the page having to hold one there. The page is looked up at each
    // call, so the selection belongs to the page shown at that moment.
    ComponentEditingController::ShapeSelection shape() const
    {
        PDFiumShapeInfo info;
        info.bounds = Rect(100, 100, 200, 100);
        info.fill = QColor(Qt::blue);
        return {info, page()};
    }
};

TEST(EditingController, CanvasMakesItsEditorFromTheInstalledFactoryOnce)
{
    Window w;
    // The cast shows that the installed factory made the concrete controller, and the same pointer
    // on the second call shows that the canvas keeps it. A new editor for each call would lose its
    // selection and hover between calls.
    ComponentEditing *first = w.canvas().componentEditing();
    ASSERT_NE(dynamic_cast<ComponentEditingController *>(first), nullptr);
    EXPECT_EQ(w.canvas().componentEditing(), first);
    EXPECT_EQ(w.editor().host(), &w.canvas());
}

TEST(EditingController, ToolGateFollowsTheWorkspaceTool)
{
    Window w;
    const struct {
        AnnotationTool tool;
        bool hover;
        bool selection;
    } cases[] = {
        {AnnotationTool::select, true, true},    {AnnotationTool::text, true, true},
        {AnnotationTool::hand, false, false},    {AnnotationTool::highlight, false, false},
        {AnnotationTool::draw, false, false},    {AnnotationTool::textBox, false, false},
    };
    // The rows share one window, so the gate has to follow each switch of the tool and cannot rest
    // on a value read when the editor was made.
    for (const auto &c : cases) {
        w.state->setSelectedTool(c.tool);
        EXPECT_EQ(w.editor().hoverAllowed(), c.hover) << int(c.tool);
        EXPECT_EQ(w.editor().selectionAllowed(), c.selection) << int(c.tool);
    }
    // Without a delegate the gate reads as the select tool.
    MarkupPDFView bare;
    // Built straight on the canvas instead of through the factory. It is declared after its canvas
    // and therefore destroyed before it.
    ComponentEditingController lone(bare);
    EXPECT_EQ(lone.activeTool(), AnnotationTool::select);
}

TEST(EditingController, WithoutItsCanvasItDeclinesAndDrawsNothing)
{
    // The canvas lives on the heap so that it can be destroyed while the editor is still alive.
    // From then on host() has to read as null.
    auto canvas = std::make_unique<MarkupPDFView>();
    ComponentEditingController editor(*canvas);
    canvas.reset();
    EXPECT_FALSE(editor.host());
    // A null event is enough here because the missing canvas has to be noticed before the event is
    // looked at.
    EXPECT_FALSE(editor.mouseDown(nullptr, 1));
    editor.updateHover(QPointF(10, 10));
    EXPECT_FALSE(editor.hover());
    // Neither call returns anything to check. They have to come back without touching the
    // destroyed canvas, and the observer count of 0 shows that nothing was registered.
    editor.refreshOverlay();
    editor.installObservers();
    EXPECT_EQ(editor.observerCount(), 0);
    EXPECT_FALSE(editor.annotationWins(QPointF(10, 10)));
}

TEST(EditingController, ClearGroupWithNothingPublishesNothing)
{
    Window w;
    // The count is set to 2 with no group behind it, so a needless publish would show up as a drop
    // to 0. The spy is attached afterwards and does not count this change.
    w.state->setMultiSelectionCount(2);
    QSignalSpy counts(w.state.get(), &AppState::multiSelectionCountChanged);
    w.editor().clearGroup(true);
    // Publishing is deferred to the main queue. Without draining it first, a count of 0 could just
    // mean that the signal had not arrived yet.
    drainMainQueue();
    EXPECT_EQ(counts.count(), 0);
    EXPECT_EQ(w.state->multiSelectionCount(), 2);

    // The marquee is in view coordinates and stored as start and current point. From (200, 200) to
    // (150, 120) the smaller values give the corner (150, 120), and the differences give a size of
    // 50 by 80.
    w.editor().setMarquee(ComponentEditingController::Marquee{w.page(), QPointF(200, 200), QPointF(150, 120), false});
    w.editor().refreshOverlay();
    // Dragged up and to the left of its start: still a positive rectangle.
    EXPECT_EQ(w.canvas().overlay().marqueeRect, QRectF(150, 120, 50, 80));
    // A marquee alone counts as something to clear, even with no group: the overlay loses it at
    // once, and the count goes from 2 to 0 with one signal after the queue has run.
    w.editor().clearGroup(true);
    EXPECT_FALSE(w.canvas().overlay().marqueeRect);
    drainMainQueue();
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(w.state->multiSelectionCount(), 0);
}

TEST(EditingController, ClearSelectionPublishesOnlyWhenSomethingWasSelected)
{
    Window w;
    QSignalSpy shapes(w.state.get(), &AppState::pageShapeChanged);
    QSignalSpy elements(w.state.get(), &AppState::selectedElementIDChanged);
    w.editor().clearSelection();
    drainMainQueue();
    EXPECT_EQ(shapes.count(), 0);
    EXPECT_EQ(elements.count(), 0);

    w.editor().setSelectedShape(w.shape());
    w.editor().refreshOverlay();
    EXPECT_TRUE(w.canvas().overlay().pageShapeRect);
    // The frame goes without another refreshOverlay(), so clearing redraws the overlay itself. The
    // two signals come later through the main queue, and the element signal is sent although just
    // a shape was selected.
    w.editor().clearSelection();
    EXPECT_FALSE(w.editor().selectedShape());
    EXPECT_FALSE(w.canvas().overlay().pageShapeRect);
    EXPECT_EQ(shapes.count(), 0); // deferred
    drainMainQueue();
    EXPECT_EQ(shapes.count(), 1);
    EXPECT_EQ(elements.count(), 1);
}

TEST(EditingController, SyncWithToolDropsWhatTheToolDoesNotAllow)
{
    Window w;
    const auto hover = ComponentEditingController::Hover{w.page(), Rect(10, 10, 50, 20), QStringLiteral("Text"), false};
    const struct {
        AnnotationTool tool;
        bool keepsHover;
        bool keepsSelection;
    } cases[] = {
        {AnnotationTool::select, true, true},
        {AnnotationTool::text, true, true},
        {AnnotationTool::hand, false, false},
    };
    for (const auto &c : cases) {
        w.state->setSelectedTool(c.tool);
        // Hover and selection are set anew in each row, because an earlier row may have dropped
        // them, and after the tool change, so that what is dropped is dropped by syncWithTool().
        w.editor().setHover(hover);
        w.editor().setSelectedShape(w.shape());
        w.editor().syncWithTool();
        EXPECT_EQ(bool(w.editor().hover()), c.keepsHover) << int(c.tool);
        EXPECT_EQ(bool(w.editor().selectedShape()), c.keepsSelection) << int(c.tool);
        EXPECT_EQ(bool(w.canvas().overlay().componentHover), c.keepsHover) << int(c.tool);
    }
}

TEST(EditingController, ResetDropsStateAndPrunesPagesOfThePreviousDocumentOnly)
{
    Window w;
    auto document = w.tab->pdfDocument();
    // A page replaced in the shown document: the registry maps the old object to the new one.
    auto oldPage = document->page(0);
    auto replacement = PdfDocument::fromData(annotatedPdf()).document->page(0);
    // The old page is taken out before the new one goes in at the same index, so the document
    // keeps its page count. The identity can be adopted just after that, since it needs the page
    // object that insertPage() returns.
    document->removePage(0);
    auto installed = document->insertPage(replacement, 0);
    adoptPageIdentity(installed, *oldPage);
    ASSERT_EQ(livePage(oldPage), installed);

    w.editor().setPdfiumBytes(ComponentEditingController::EngineBytes{QByteArray("bytes"), 3});
    w.editor().setSelectedShape(w.shape());
    w.editor().setHover(ComponentEditingController::Hover{installed, Rect(1, 1, 5, 5), QStringLiteral("x"), false});
    // With no previous document given, the editor's own state goes but the page registry is left
    // alone. The old page still leads to its replacement.
    w.editor().reset(nullptr);
    EXPECT_FALSE(w.editor().pdfiumBytes());
    EXPECT_FALSE(w.editor().selectedShape());
    EXPECT_FALSE(w.editor().hover());
    EXPECT_EQ(livePage(oldPage), installed);

    // Naming the document drops its entries, and livePage() then answers with the page it was
    // given, as it does for a page that was not replaced.
    w.editor().reset(document);
    EXPECT_EQ(livePage(oldPage), oldPage);
}

TEST(EditingController, ObserversAreRegisteredOnceAndFollowScrolling)
{
    // Several pages give the canvas room to scroll.
    Window w(manyTextPagesPdf(3));
    w.editor().installObservers();
    w.editor().installObservers();
    EXPECT_EQ(w.editor().observerCount(), 3);
    EXPECT_EQ(w.editor().observedClipView(), &w.canvas());

    // Scrolling redraws the overlay from the state: the selected shape's frame moves along.
    w.editor().setSelectedShape(w.shape());
    w.editor().refreshOverlay();
    const QRectF before = *w.canvas().overlay().pageShapeRect;
    // Moving the clip 40 down the document moves page content 40 up in the view, so a frame top at
    // y ends at y - 40. Nothing calls refreshOverlay() in between, so the redraw has to come from
    // the observers.
    w.canvas().scrollClipTo(w.canvas().clipBounds().topLeft() + QPointF(0, 40));
    ASSERT_TRUE(w.canvas().overlay().pageShapeRect);
    EXPECT_NEAR(w.canvas().overlay().pageShapeRect->top(), before.top() - 40, 0.5);
}

TEST(EditingController, OverlayShowsProtectionFrameAndTextBoxOutlinesByTool)
{
    Window w;
    MarkupPDFView &canvas = w.canvas();
    DrawingOverlayView &overlay = canvas.overlay();
    w.state->setProtectionOverlay(true);
    w.state->setProtectionText(QStringLiteral("INTERNAL"));
    w.editor().setSelectedShape(w.shape());

    w.state->setSelectedTool(AnnotationTool::text);
    w.editor().refreshOverlay();
    EXPECT_TRUE(overlay.hostIsFlipped);
    EXPECT_EQ(overlay.protectionText, QStringLiteral("INTERNAL"));
    ASSERT_EQ(overlay.protectionRects.size(), 1u);
    EXPECT_EQ(overlay.protectionRects[0], canvas.convertRectFromPage(w.page()->bounds(PdfDisplayBox::Crop), *w.page()));
    // The page's own items first, then its one text box.
    const QList<EditableComponent> items = w.editor().store().components(w.page(), false);
    ASSERT_EQ(overlay.componentOutlines.size(), std::size_t(items.size()) + 1);
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(overlay.componentOutlines[std::size_t(i)], canvas.convertRectFromPage(items[i].bounds, *w.page()));
    EXPECT_EQ(overlay.componentOutlines.back(), canvas.convertRectFromPage(Rect(72, 560, 228, 40), *w.page()));
    // Index 0 is the top-left corner and index 4 the bottom-right one, half way through the eight,
    // as in an order that runs round the frame.
    ASSERT_EQ(overlay.pageShapeHandles.size(), 8u);
    // Top-left first: the smallest x and, on screen, the smallest y.
    EXPECT_EQ(overlay.pageShapeHandles[0], overlay.pageShapeRect->topLeft());
    EXPECT_EQ(overlay.pageShapeHandles[4], overlay.pageShapeRect->bottomRight());

    // Outlines switched off, or the select tool: none.
    w.state->setShowComponentOutlines(false);
    w.editor().refreshOverlay();
    EXPECT_TRUE(overlay.componentOutlines.empty());
    // The switch goes back on before the tool changes, so the second empty result is due to the
    // select tool alone.
    w.state->setShowComponentOutlines(true);
    w.state->setSelectedTool(AnnotationTool::select);
    w.editor().refreshOverlay();
    EXPECT_TRUE(overlay.componentOutlines.empty());

    // The hand tool: no frame, but the watermark stays.
    w.state->setSelectedTool(AnnotationTool::hand);
    w.editor().refreshOverlay();
    EXPECT_FALSE(overlay.pageShapeRect);
    EXPECT_TRUE(overlay.pageShapeHandles.empty());
    EXPECT_EQ(overlay.protectionRects.size(), 1u);
}

TEST(EditingController, ShapeDragShowsItsGhostOnlyOnceMoved)
{
    Window w;
    QImage ghost(10, 10, QImage::Format_ARGB32);
    ComponentEditingController::ShapeDrag drag;
    drag.page = w.page();
    // Equal rectangles stand for a press that has not moved yet, and such a drag must not show a
    // ghost.
    drag.originalRect = drag.currentRect = Rect(100, 100, 50, 50);
    drag.ghost = ghost;
    drag.coverRects = {Rect(100, 100, 50, 50)};
    drag.coverColor = Qt::white;
    w.editor().setShapeDrag(drag);
    w.editor().refreshOverlay();
    EXPECT_FALSE(w.canvas().overlay().dragGhostRect);
    // A shift of 20 to the right, from 100 to 120 with the size unchanged, is enough to bring up
    // the ghost together with the cover rectangle.
    drag.currentRect = Rect(120, 100, 50, 50);
    w.editor().setShapeDrag(drag);
    w.editor().refreshOverlay();
    ASSERT_TRUE(w.canvas().overlay().dragGhostRect);
    EXPECT_EQ(*w.canvas().overlay().dragGhostRect, w.canvas().convertRectFromPage(drag.currentRect, *w.page()));
    EXPECT_EQ(w.canvas().overlay().dragCoverRects.size(), 1u);
}

TEST(EditingController, AnnotationsWinClicksWithinTwoPointsOfTheirBounds)
{
    Window w;
    MarkupPDFView &canvas = w.canvas();
    const auto page = w.page();
    // The fixture's square annotation spans (350, 400)-(500, 500); its text lies elsewhere.
    const struct {
        Point point;
        // The left edge is at x = 350. A point at 349 is 1 outside and still wins, while 347 is 3
        // outside and does not. The points are in page space and are converted because
        // annotationWins() takes view coordinates.
        bool wins;
    } cases[] = {{{420, 450}, true}, {{349, 450}, true}, {{347, 450}, false}, {{72, 720}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(w.editor().annotationWins(canvas.convertPointFromPage(c.point, *page)), c.wins) << c.point.x;
}

} // namespace

TEST(EditingController, ItsItemStoreFollowsTheShownDocumentAndKeepsItsCachesOverAPageReload)
{
    Window w(manyTextPagesPdf(3));
    EditableComponentStore &store = w.editor().store();
    // The store fills its cache some time after the document is shown, so the test waits for the
    // entry instead of expecting it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasEntry(*w.page()); }, 5000)); // warmed up
    const qint64 generation = store.generation();

    // An unchanged generation and a surviving entry show that reloading one page does not make the
    // store start again.
    w.canvas().reloadPage(w.tab->pdfDocument()->page(1));
    drainMainQueue();
    EXPECT_EQ(store.generation(), generation);
    EXPECT_TRUE(store.hasEntry(*w.page()));

    // The old page is kept before the switch, because w.page() answers for the document shown at
    // the time of the call.
    const auto shown = w.page();
    const auto other = PdfDocument::fromData(manyTextPagesPdf(2)).document;
    w.tab->setPdfDocument(other);
    drainMainQueue();
    ASSERT_EQ(w.canvas().document(), other);
    EXPECT_FALSE(store.hasEntry(*shown));
    // Index 1 is the last page of the new document, so the warming up has to get past its first
    // page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasEntry(*other->page(1)); }, 5000));
}
