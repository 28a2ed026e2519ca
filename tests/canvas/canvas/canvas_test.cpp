// The page canvas driven with simulated mouse, wheel and keys under the offscreen platform:
// the order in which events reach the in-place editor, the tools and the page view, Ctrl +
// scroll zoom, the fit of a new document, and the coalesced page and scale reports. A
// recording editor stands in for the in-place editor, installed through the canvas's
// factory as the application installs the real one.
#include "canvas/ComponentEditing.h"
#include "canvas/MarkupPDFView.h"
#include "engine/EditableComponentStore.h"
#include "canvas/MarkupPDFViewDelegate.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "support/WidgetTesting.h"

#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

using namespace qmd;
using namespace qmd::test;

namespace {

// Shared between a test and the editor inside the canvas. The test reads the calls and sets the
// flags, which are the answers the editor gives next. It lives outside the editor because the
// canvas owns that object.
struct EditorLog {
    QStringList calls;
    bool takeDown = false;
    bool takeDrag = false;
    bool takeUp = false;
    bool swallow = false;
    bool group = false;
    bool deletes = false;
    bool selects = false;
};

// Logs each event and command by name and answers from the flags in the log. The group query and
// the two swallow accessors are not logged, so a canvas that merely asks for state doesn't disturb
// the exact call lists.
class RecordingEditor : public ComponentEditing {
public:
    explicit RecordingEditor(EditorLog &log) : log_(log) {}
    void reset(const std::shared_ptr<PdfDocument> &previous) override
    {
        // Tells only whether a previous document was passed, which is enough to show that a swap
        // hands over the old one.
        log_.calls << (previous ? QStringLiteral("reset(previous)") : QStringLiteral("reset(none)"));
    }
    void clearGroup(bool redraw) override { log_.calls << QStringLiteral("clearGroup(%1)").arg(redraw); }
    bool hasGroup() const override { return log_.group; }
    void installObservers() override { log_.calls << QStringLiteral("installObservers"); }
    void updateHover(QPointF) override { log_.calls << QStringLiteral("updateHover"); }
    void clearHover() override { log_.calls << QStringLiteral("clearHover"); }
    void refreshOverlay() override { log_.calls << QStringLiteral("refreshOverlay"); }
    bool mouseDown(QMouseEvent *, int) override
    {
        log_.calls << QStringLiteral("mouseDown");
        return log_.takeDown;
    }
    bool mouseDragged(QMouseEvent *) override
    {
        log_.calls << QStringLiteral("mouseDragged");
        return log_.takeDrag;
    }
    bool mouseUp(QMouseEvent *) override
    {
        log_.calls << QStringLiteral("mouseUp");
        return log_.takeUp;
    }
    bool swallowMouseUp() const override { return log_.swallow; }
    // Writes into the shared log, so a test can raise the flag and later see that the canvas
    // lowered it.
    void setSwallowMouseUp(bool value) override { log_.swallow = value; }
    bool deleteSelection() override
    {
        log_.calls << QStringLiteral("deleteSelection");
        return log_.deletes;
    }
    bool selectAll() override
    {
        log_.calls << QStringLiteral("selectAll");
        return log_.selects;
    }
    void endEditing(bool commit) override { log_.calls << QStringLiteral("endEditing(%1)").arg(commit); }
    void syncWithTool() override { log_.calls << QStringLiteral("syncWithTool"); }
    EditableComponentStore &store() override { return store_; }
    EditableComponentStore store_;

private:
    EditorLog &log_;
};

// Plays the workspace side of the canvas. A test sets the tool and the tab directly and reads back
// the reports in the order they came. There is no AppState behind it, so what the canvas does here
// depends on this object alone.
class RecordingDelegate : public MarkupPDFViewDelegate {
public:
    AnnotationTool tool = AnnotationTool::select;
    // Null until a test sets it. The delete test does so, to look at the undo history of the tab.
    std::shared_ptr<PDFTabDocument> shownTab;
    QList<int> pageReports;
    QList<double> zoomReports;
    int edits = 0;
    int comments = 0;
    QList<bool> hasSelectedAnnotationReports;

    AnnotationTool currentTool() const override { return tool; }
    QColor drawColor() const override { return Qt::black; }
    double drawLineWidth() const override { return 3; }
    double drawOpacity() const override { return 1; }
    std::shared_ptr<AppState> appState() const override { return nullptr; }
    std::shared_ptr<PDFTabDocument> tab() const override { return shownTab; }
    void markDocumentEdited() override { ++edits; }
    void setSelectedElementID(std::optional<QUuid>) override {}
    void setPageShape(const std::optional<PDFiumShapeInfo> &) override {}
    void selectionBoundsDidChange(std::optional<Rect>) override {}
    void selectionDidChange(const std::shared_ptr<PdfAnnotation> &) override {}
    void setPlacementHint(const std::optional<QString> &) override {}
    void commentsDidChange() override { ++comments; }
    void setMultiSelectionCount(int) override {}
    void currentPageDidChange(int index) override { pageReports << index; }
    bool showComponentOutlines() const override { return true; }
    std::optional<QString> protectionOverlayText() const override { return std::nullopt; }
    bool isCroppingImage() const override { return false; }
    void showCoverModeNotice() override {}
    void showRewriteNotice() override {}
    void setEditTextPopoverOpen(bool) override {}
    void setHasSelectedAnnotation(bool selected) override { hasSelectedAnnotationReports << selected; }
    void resetToolToSelect() override {}
    void zoomDidChange(double scale) override { zoomReports << scale; }
};

// A shown canvas with a recording editor and, unless told otherwise, a recording delegate. The
// canvas is declared last since it points to the delegate and its editor refers to the log.
struct Fixture {
    EditorLog log;
    RecordingDelegate delegate;
    std::shared_ptr<PdfDocument> document;
    std::unique_ptr<MarkupPDFView> canvas;

    explicit Fixture(const QByteArray &pdf = textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0,
                                                               {QStringLiteral("First line of words"),
                                                                QStringLiteral("Second line of words")}}}),
                     bool withDelegate = true)
    {
        // Must come before the canvas is created, which gets its editor through this factory. The
        // lambda captures the fixture's address, so a fixture can't be moved.
        ComponentEditing::installFactory([this](MarkupPDFView &) { return std::make_unique<RecordingEditor>(log); });
        document = PdfDocument::fromData(pdf).document;
        canvas = std::make_unique<MarkupPDFView>();
        canvas->resize(700, 800);
        // The delegate is set before the document, so that it already receives the reports the new
        // document causes.
        if (withDelegate)
            canvas->setToolDelegate(&delegate);
        canvas->setDocument(document);
        canvas->show();
        // Runs the deferred first fit and reports, then forgets the calls made so far. The
        // delegate's own lists are not cleared, so tests that compare them exactly clear them
        // themselves.
        drainMainQueue();
        log.calls.clear();
    }
    ~Fixture()
    {
        // The canvas is destroyed while the log and the delegate still exist. Emptying the factory
        // then removes the lambda that points to this fixture.
        canvas.reset();
        ComponentEditing::installFactory({});
    }

    // A view point on the first text line of page 0.
    QPoint onText() const
    {
        // Page coordinates count upwards from the bottom edge, so on a page 792 high the point is
        // y = 792 - 72 + 3 = 723, a little over 72 below the top. It is converted through the
        // current scale and scroll position, so it has to be asked for again after either changes.
        const auto page = document->page(0);
        return canvas->convertPointFromPage(Point{80, 792 - 72 + 3}, *page).toPoint();
    }
    QWidget *viewport() const { return canvas->viewport(); }
};

TEST(Canvas, EveryPressGoesToTheEditorFirstAndTakenPressesStopThere)
{
    Fixture f;
    auto annotation = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(100, 100, 50, 50));
    // The annotation is only marked as selected, not added to the page. It serves as a marker that
    // shows whether a press was allowed to clear the selection.
    f.canvas->setSelectedAnnotation(annotation, f.document->page(0));

    // Taken by the editor: the hand tool does not clear the annotation selection.
    f.delegate.tool = AnnotationTool::hand;
    f.log.takeDown = true;
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.onText());
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.onText());
    // The release reaches the editor too, though the press was taken and went no further.
    EXPECT_EQ(f.log.calls, (QStringList{"mouseDown", "mouseUp"}));
    EXPECT_EQ(f.canvas->selectedAnnotation(), annotation);

    // Declined: any tool but select clears it, and the workspace learns so a turn later.
    f.log.takeDown = false;
    f.log.calls.clear();
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.onText());
    EXPECT_EQ(f.log.calls, (QStringList{"mouseDown"}));
    EXPECT_FALSE(f.canvas->selectedAnnotation());
    // The selection is already gone, but the delegate hears nothing during the press. After the
    // drain exactly one report has arrived, carrying the final state: false.
    EXPECT_TRUE(f.delegate.hasSelectedAnnotationReports.isEmpty());
    drainMainQueue();
    EXPECT_EQ(f.delegate.hasSelectedAnnotationReports, (QList<bool>{false}));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.onText());
}

TEST(Canvas, SelectToolLeavesAClickOnEmptyPageSpaceToThePageViewWithoutSelection)
{
    Fixture f;
    auto annotation = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(100, 100, 50, 50));
    f.canvas->setSelectedAnnotation(annotation, f.document->page(0));
    const QPoint from = f.onText();
    // The press is at page point (80, 723), far from the annotation near (100, 100). It therefore
    // counts as empty space: the annotation is deselected, and the drag of 100 pixels is left to
    // the page view, which selects text.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(f.viewport(), from + QPoint(100, 0));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, from + QPoint(100, 0));
    // Only the first call is compared. The point is that the editor was asked before the page view
    // began its selection.
    EXPECT_EQ(f.log.calls.first(), QStringLiteral("mouseDown"));
    EXPECT_FALSE(f.canvas->selectedAnnotation());
    EXPECT_FALSE(f.canvas->currentSelection().string().isEmpty());
}

TEST(Canvas, TextToolNeverStartsATextSelection)
{
    Fixture f;
    const QPoint from = f.onText();
    const QPoint to = from + QPoint(120, 0);
    // With the hand tool the page view selects text as usual.
    f.delegate.tool = AnnotationTool::hand;
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(f.viewport(), to);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(f.canvas->currentSelection().string().isEmpty());

    f.delegate.tool = AnnotationTool::text;
    f.log.calls.clear();
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, from);
    // The press alone removes the text selected with the hand tool above, before any movement.
    EXPECT_TRUE(f.canvas->currentSelection().isEmpty());
    QTest::mouseMove(f.viewport(), to);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(f.canvas->currentSelection().isEmpty());
    // The editor declines all three events, yet it still gets each of them. The text tool keeps
    // the page view from selecting without cutting the editor off.
    EXPECT_EQ(f.log.calls, (QStringList{"mouseDown", "mouseDragged", "mouseUp"}));
}

TEST(Canvas, WithoutDelegateEventsSkipTheEditor)
{
    // The second argument leaves the canvas without a delegate. The recording editor is still
    // installed, so its missing "mouseDown" shows that the canvas passed it over.
    Fixture f(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {QStringLiteral("Some words here")}}}), false);
    const QPoint from = f.onText();
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(f.viewport(), from + QPoint(80, 0));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, from + QPoint(80, 0));
    EXPECT_FALSE(f.log.calls.contains("mouseDown"));
    EXPECT_FALSE(f.canvas->currentSelection().string().isEmpty());
}

TEST(Canvas, MouseUpAfterAnEditorDoubleClickIsSwallowedOnce)
{
    Fixture f;
    f.delegate.tool = AnnotationTool::hand;
    f.log.takeDown = true; // the double-click opened an editor
    // An editor raises this flag when the coming release belongs to a double-click it has already
    // handled.
    f.log.swallow = true;
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.onText());
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.onText());
    // The canvas lowers the flag as it consumes the release. If it stayed up, the next release
    // would be lost as well.
    EXPECT_FALSE(f.log.swallow);
    // The next press and release go their normal way: a text selection by the page view.
    f.log.takeDown = false;
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.onText());
    QTest::mouseMove(f.viewport(), f.onText() + QPoint(100, 0));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.onText() + QPoint(100, 0));
    EXPECT_FALSE(f.canvas->currentSelection().isEmpty());
}

TEST(Canvas, PlainMovesUpdateTheHoverAndLeavingClearsIt)
{
    Fixture f;
    QTest::mouseMove(f.viewport(), f.onText());
    // The hover is updated before the overlay is refreshed, so the redraw shows the new state.
    // Only the first two entries are compared, which leaves room for later ones.
    EXPECT_EQ(f.log.calls.mid(0, 2), (QStringList{"updateHover", "refreshOverlay"}));
    f.log.calls.clear();
    // The leave event is made by hand and sent directly to the viewport. Here too the hover
    // changes before the overlay is refreshed.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.viewport(), &leave);
    EXPECT_EQ(f.log.calls, (QStringList{"clearHover", "refreshOverlay"}));
}

TEST(Canvas, KeysReachTheEditorByTool)
{
    Fixture f;
    // Escape clears a group only with the select tool.
    f.log.group = true;
    f.delegate.tool = AnnotationTool::hand;
    QTest::keyClick(f.canvas.get(), Qt::Key_Escape);
    // The 1 stands for a requested redraw. The log is searched instead of compared in full,
    // because only this call matters here.
    EXPECT_FALSE(f.log.calls.contains("clearGroup(1)"));
    f.delegate.tool = AnnotationTool::select;
    QTest::keyClick(f.canvas.get(), Qt::Key_Escape);
    EXPECT_TRUE(f.log.calls.contains("clearGroup(1)"));

    // Backspace (the desktop's Delete) and Delete go to the editor with text and select.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        // Six combinations: both keys with each of three tools. Drawing is the counter-example, in
        // which neither key may reach the editor.
        for (AnnotationTool tool : {AnnotationTool::text, AnnotationTool::select, AnnotationTool::draw}) {
            f.log.calls.clear();
            f.delegate.tool = tool;
            QTest::keyClick(f.canvas.get(), key);
            EXPECT_EQ(f.log.calls.contains("deleteSelection"), tool != AnnotationTool::draw)
                << int(key) << " " << int(tool);
        }
    }

    // Select All: the editor's first, the page view's when it selected nothing.
    f.delegate.tool = AnnotationTool::select;
    f.log.calls.clear();
    QTest::keyClick(f.canvas.get(), Qt::Key_A, Qt::ControlModifier);
    // The editor is asked first and answers false, so the page view selects the page's text
    // instead.
    EXPECT_EQ(f.log.calls, (QStringList{"selectAll"}));
    EXPECT_FALSE(f.canvas->currentSelection().isEmpty());
    // Without this, the text selected by the first round would still be there and the last check
    // could not tell the two cases apart.
    f.canvas->clearSelection();
    f.log.selects = true;
    QTest::keyClick(f.canvas.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(f.canvas->currentSelection().isEmpty());
}

TEST(Canvas, DeleteRemovesTheSelectedAnnotationAsOneUndoStep)
{
    Fixture f(annotatedPdf());
    // Wraps the document the canvas already shows, so the undo step recorded in the tab's history
    // acts on the same page.
    auto tab = PDFTabDocument::create(QStringLiteral("Annotated.pdf"), f.document);
    f.delegate.shownTab = tab;
    const auto page = f.document->page(0);
    std::shared_ptr<PdfAnnotation> note;
    // "Text" is the PDF subtype of a sticky note, not of text on the page. If several match, the
    // last one is used.
    for (const auto &annotation : page->annotations()) {
        if (annotation->type() == QStringLiteral("Text"))
            note = annotation;
    }
    ASSERT_TRUE(note);
    const size_t before = page->annotations().size();
    f.canvas->setSelectedAnnotation(note, page);
    QTest::keyClick(f.canvas.get(), Qt::Key_Delete);
    EXPECT_EQ(page->annotations().size(), before - 1);
    EXPECT_FALSE(f.canvas->selectedAnnotation());
    // One edit for one deletion, reported during the key press.
    EXPECT_EQ(f.delegate.edits, 1);
    // A selected annotation takes the key, so the in-place editor isn't asked to delete anything,
    // although the select tool is active.
    EXPECT_FALSE(f.log.calls.contains("deleteSelection"));
    EXPECT_EQ(tab->history().undoActionName(), QStringLiteral("Delete Annotation"));
    // The comments count lags behind the edit count: it is still 0 here and becomes 1 with the
    // drain.
    EXPECT_EQ(f.delegate.comments, 0);
    drainMainQueue();
    EXPECT_EQ(f.delegate.comments, 1); // a sticky note went: the comments list is told later

    ASSERT_TRUE(tab->history().undo());
    const auto restored = page->annotations();
    EXPECT_EQ(restored.size(), before);
    // Compares pointers, so undo must bring back the same annotation object and not a copy. Its
    // place in the list isn't checked.
    EXPECT_NE(std::find(restored.begin(), restored.end(), note), restored.end());
}

// Uses one position for both the local and the global point, and fixes the rest: no button, no
// scroll phase, not inverted.
QWheelEvent wheel(QPointF at, QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    return QWheelEvent(at, at, pixelDelta, angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
}

TEST(Canvas, CtrlScrollZoomsAboutThePointerWithClampedSteps)
{
    // The three values fit 1 + delta / 100, held between 0.5 and 2. 60 gives 1.6, 200 would give 3
    // and is held at 2, and -80 would give 0.2 and is held at 0.5.
    EXPECT_DOUBLE_EQ(MarkupPDFView::scrollZoomFactor(60), 1.6);
    EXPECT_DOUBLE_EQ(MarkupPDFView::scrollZoomFactor(200), 2);
    EXPECT_DOUBLE_EQ(MarkupPDFView::scrollZoomFactor(-80), 0.5);

    Fixture f(manyTextPagesPdf(12));
    // Two limits act in turn, first on the step and then on the scale. From 3.5 a step of 2 would
    // reach 7 and stops at 4; from 0.3 a step of 0.5 would reach 0.15 and stops at 0.25. The last
    // row has no pixel delta, so the angle is used: 120 gives 1.15, the same as 15 pixels.
    const struct {
        double from;
        QPoint pixels;
        QPoint angle;
        double to;
    } cases[] = {
        {1, {0, 60}, {0, 0}, 1.6},
        {1, {0, 200}, {0, 0}, 2},
        {3.5, {0, 200}, {0, 0}, 4},
        {0.3, {0, -80}, {0, 0}, 0.25},
        {1, {0, 0}, {0, 120}, 1.15}, // one wheel notch
    };
    const QPointF pointer(300, 300);
    for (const auto &c : cases) {
        // The scale is set first, so that page 6 is brought into view at the scale the step starts
        // from.
        f.canvas->setScaleFactor(c.from);
        // Away from the document's ends, so the view can scroll to keep the point.
        f.canvas->goToPage(f.document->page(6));
        const auto page = f.canvas->pageForPoint(pointer, true);
        ASSERT_TRUE(page);
        // Remembers which page point lies under the pointer before the zoom. Converting it back
        // afterwards shows how far it has moved.
        const Point under = f.canvas->convertPointToPage(pointer, *page);
        // Drops reports caused by the setup. The single report expected below arrives while the
        // wheel event is handled, without a drain.
        f.delegate.zoomReports.clear();
        QWheelEvent event = wheel(pointer, c.pixels, c.angle, Qt::ControlModifier);
        QCoreApplication::sendEvent(f.viewport(), &event);
        EXPECT_NEAR(f.canvas->scaleFactor(), c.to, 1e-9) << c.from;
        EXPECT_EQ(f.delegate.zoomReports, (QList<double>{f.canvas->scaleFactor()}));
        const QPointF now = f.canvas->convertPointFromPage(under, *page);
        // Only the vertical position is checked, and it may be off by one pixel.
        EXPECT_NEAR(now.y(), pointer.y(), 1.0) << c.from;
    }

    // Without Ctrl the wheel scrolls and the scale stays.
    f.canvas->setScaleFactor(1);
    const double top = f.canvas->clipBounds().top();
    QWheelEvent plain = wheel(pointer, {0, -60}, {0, -120}, Qt::NoModifier);
    QCoreApplication::sendEvent(f.viewport(), &plain);
    EXPECT_DOUBLE_EQ(f.canvas->scaleFactor(), 1);
    // A negative wheel delta moves down the document, so the top of the visible area grows.
    EXPECT_GT(f.canvas->clipBounds().top(), top);
}

TEST(Canvas, NewDocumentIsFittedOnceTheViewIsLargerThanAHundredPoints)
{
    RecordingDelegate delegate;
    auto document = PdfDocument::fromData(manyTextPagesPdf(2)).document;
    // Built without the fixture, since the canvas has to be too small when it gets its document,
    // and the fixture makes it 700 by 800.
    MarkupPDFView canvas;
    canvas.setToolDelegate(&delegate);
    // The width of 80 is under the limit while the height of 400 is not, so one short side is
    // enough to hold the fit back.
    canvas.resize(80, 400);
    canvas.show();
    // A scale that the later fit will replace.
    canvas.setScaleFactor(3);
    canvas.setDocument(document);
    drainMainQueue();
    EXPECT_FALSE(canvas.didInitialFit());
    EXPECT_FALSE(canvas.autoScales());

    // Now both sides exceed 100. The fit held back earlier happens without setting the document
    // again, and turns automatic scaling on.
    canvas.resize(500, 400);
    drainMainQueue();
    EXPECT_TRUE(canvas.didInitialFit());
    EXPECT_TRUE(canvas.autoScales());
    EXPECT_DOUBLE_EQ(canvas.scaleFactor(), canvas.scaleFactorForSizeToFit());
    ASSERT_FALSE(delegate.zoomReports.isEmpty());
    EXPECT_DOUBLE_EQ(delegate.zoomReports.last(), canvas.scaleFactor());
    // Page 0 was reported once in all, although the canvas went through two sizes and a fit.
    EXPECT_EQ(delegate.pageReports, (QList<int>{0}));

    // A resize while scaling automatically reports a changed scale, but not a tiny change.
    delegate.zoomReports.clear();
    canvas.resize(700, 400);
    drainMainQueue();
    EXPECT_EQ(delegate.zoomReports.size(), 1);
    // The scale hasn't changed since the last report, so asking again adds nothing and the count
    // stays at 1.
    canvas.reportScaleIfChanged(false);
    drainMainQueue();
    EXPECT_EQ(delegate.zoomReports.size(), 1);
}

TEST(Canvas, PageReportsAreCoalescedAndOnlyChangesAreReported)
{
    Fixture f(manyTextPagesPdf(6));
    drainMainQueue();
    f.delegate.pageReports.clear();
    f.canvas->goToPage(f.document->page(4));
    // These ten requests join the report already pending from goToPage. Nothing reaches the
    // delegate until the drain, and then index 4 comes just once.
    for (int i = 0; i < 10; ++i)
        f.canvas->schedulePageReport(false);
    EXPECT_TRUE(f.canvas->pageReportScheduled());
    EXPECT_TRUE(f.delegate.pageReports.isEmpty());
    drainMainQueue();
    EXPECT_EQ(f.delegate.pageReports, (QList<int>{4}));
    // A request on its own isn't enough: page 4 was the last one reported, so nothing is sent.
    f.canvas->schedulePageReport(false);
    drainMainQueue();
    EXPECT_EQ(f.delegate.pageReports, (QList<int>{4}));
    // A reset reports the same page again.
    f.canvas->schedulePageReport(true);
    drainMainQueue();
    EXPECT_EQ(f.delegate.pageReports, (QList<int>{4, 4}));
}

TEST(Canvas, EqualVisibleAreasReportTheEarlierPage)
{
    Fixture f(manyTextPagesPdf(2));
    // Two pages of equal size side by side, scaled to fit, show equal areas. That is the tie this
    // test needs, and the assertion below makes sure both pages really are visible.
    f.canvas->setDisplayMode(PdfDisplayMode::TwoUp);
    f.canvas->setAutoScales(true);
    const auto visible = f.canvas->visiblePages();
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(f.canvas->mostVisiblePageIndex(), 0);

    MarkupPDFView empty;
    // Without a document there is no page to name, so the result is empty and not 0.
    EXPECT_FALSE(empty.mostVisiblePageIndex());
}

TEST(Canvas, DocumentSwapResetsTheEditorWithThePreviousDocument)
{
    Fixture f;
    auto other = PdfDocument::fromData(manyTextPagesPdf(2)).document;
    // The fixture cleared the log, so the list below holds the calls of this swap alone. They are
    // made inside setDocument, before the event loop runs.
    f.canvas->setDocument(other);
    // An edit still open is applied to the document it was made on before the swap.
    EXPECT_EQ(f.log.calls, (QStringList{"endEditing(1)", "reset(previous)"}));
    // The new document takes the fitted state away, and the drain earns it back. Each document
    // thus gets its own first fit.
    EXPECT_FALSE(f.canvas->didInitialFit());
    drainMainQueue();
    EXPECT_TRUE(f.canvas->didInitialFit());
}

TEST(Canvas, EditCommandsGoToTheEditorOnlyWithoutTextOrAnnotationSelected)
{
    Fixture f;
    // The starting point: select tool, no text and no annotation selected. Each check below
    // changes one of these conditions.
    EXPECT_TRUE(f.canvas->routesEditCommandsToComponents());
    // The qualified call runs the base class version directly. The canvas's own Select All would
    // ask the editor first, and here only a text selection is wanted.
    f.canvas->PdfView::selectAll();
    EXPECT_FALSE(f.canvas->routesEditCommandsToComponents());
    // Cleared so that the next false comes from the text tool alone.
    f.canvas->clearSelection();
    f.delegate.tool = AnnotationTool::text;
    EXPECT_FALSE(f.canvas->routesEditCommandsToComponents());
    // Back to the select tool, which leaves the selected annotation as the only reason for the
    // last false.
    f.delegate.tool = AnnotationTool::select;
    f.canvas->setSelectedAnnotation(std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(1, 1, 5, 5)),
                                    f.document->page(0));
    EXPECT_FALSE(f.canvas->routesEditCommandsToComponents());
}

} // namespace
