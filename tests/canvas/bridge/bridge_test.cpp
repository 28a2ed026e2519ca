// The canvas bridge: one canvas per host that follows the workspace's active document and
// tool, and the coordinator that turns the canvas's reports into workspace writes, deferred
// and coalesced as the workspace expects.
#include "canvas/ComponentEditing.h"
#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/MarkupPDFView.h"
#include "engine/EditableComponentStore.h"
#include "canvas/PDFKitRepresentedView.h"
#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Logs just three calls: reset, endEditing and syncWithTool. The other overrides do nothing, and
// those that return a bool return false, so hover and overlay traffic can't upset the exact list
// comparisons below. The list belongs to the test window and is held by reference, so it must
// outlive the editor.
class CountingEditor : public ComponentEditing {
public:
    explicit CountingEditor(QStringList &calls) : calls_(calls) {}
    void reset(const std::shared_ptr<PdfDocument> &) override { calls_ << QStringLiteral("reset"); }
    void clearGroup(bool) override {}
    bool hasGroup() const override { return false; }
    void installObservers() override {}
    void updateHover(QPointF) override {}
    void clearHover() override {}
    void refreshOverlay() override {}
    bool mouseDown(QMouseEvent *, int) override { return false; }
    bool mouseDragged(QMouseEvent *) override { return false; }
    bool mouseUp(QMouseEvent *) override { return false; }
    bool swallowMouseUp() const override { return false; }
    void setSwallowMouseUp(bool) override {}
    bool deleteSelection() override { return false; }
    bool selectAll() override { return false; }
    // The bool is formatted as a number, so a committing end reads "endEditing(1)" and a
    // discarding one "endEditing(0)".
    void endEditing(bool commit) override { calls_ << QStringLiteral("endEditing(%1)").arg(commit); }
    void syncWithTool() override { calls_ << QStringLiteral("syncWithTool"); }
    EditableComponentStore &store() override { return store_; }
    EditableComponentStore store_;

private:
    QStringList &calls_;
};

// A workspace with one open, active tab and a shown host for it. The host is declared last because
// it is built from the tab and the state, and the editor of its canvas writes into the call list.
struct Window {
    QStringList calls;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::unique_ptr<PDFKitRepresentedView> host;

    explicit Window(int pages = 8)
    {
        // The factory has to be in place before the host is built, or the canvas could not get the
        // counting editor from it. The lambda keeps the address of this window, which must
        // therefore stay where it is.
        ComponentEditing::installFactory([this](MarkupPDFView &) { return std::make_unique<CountingEditor>(calls); });
        tab = PDFTabDocument::create(QStringLiteral("Pages.pdf"), PdfDocument::fromData(manyTextPagesPdf(pages)).document);
        // The tab is listed as open before its id becomes the active one, and both are done before
        // the host exists, so the canvas starts with the active document.
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
        host = std::make_unique<PDFKitRepresentedView>(tab, state);
        host->resize(700, 800);
        host->show();
    }
    ~Window()
    {
        // The host goes first, while the call list its editor refers to is still alive. Then the
        // factory is emptied, because its lambda would otherwise keep a pointer to a destroyed
        // window into the next test.
        host.reset();
        ComponentEditing::installFactory({});
    }
    MarkupPDFView &canvas() const { return *host->canvas(); }
};

TEST(Bridge, CanvasIsSetUpAndAnnouncedToTheWorkspaceOneTurnLater)
{
    Window w;
    MarkupPDFView &canvas = w.canvas();
    EXPECT_EQ(canvas.document(), w.tab->pdfDocument());
    EXPECT_EQ(canvas.toolDelegate(), &w.host->coordinator());
    EXPECT_EQ(canvas.displayMode(), PdfDisplayMode::SinglePageContinuous);
    EXPECT_DOUBLE_EQ(canvas.minScaleFactor(), 0.25);
    EXPECT_DOUBLE_EQ(canvas.maxScaleFactor(), 4.0);
    // Until the event loop has run, the workspace knows neither the canvas nor a delete action.
    // Both arrive with the drain below, while the document, delegate and scale limits are already
    // set when the constructor returns.
    EXPECT_EQ(w.state->activePDFView(), nullptr);
    EXPECT_FALSE(w.state->deleteSelectedAnnotationAction());
    drainMainQueue();
    EXPECT_EQ(w.state->activePDFView(), &canvas);
    EXPECT_TRUE(w.state->deleteSelectedAnnotationAction());
    // The argument picks the dark colour when true and the light one when false.
    EXPECT_EQ(PDFKitRepresentedView::canvasBackground(true), QColor(22, 23, 27));
    EXPECT_EQ(PDFKitRepresentedView::canvasBackground(false), QColor(240, 241, 245));
}

TEST(Bridge, SwitchingDocumentsSwapsThemInTheSameCanvas)
{
    Window w;
    // Lets the deferred start-up work finish first, so the clear below leaves a list that holds
    // only what this test causes.
    drainMainQueue();
    // Kept as a plain address, to prove later that the swap reuses this canvas instead of building
    // another.
    MarkupPDFView *canvas = &w.canvas();
    w.calls.clear();
    // Updates with the same document leave the document setter alone.
    w.state->setSelectedTool(AnnotationTool::select);
    drainMainQueue();
    EXPECT_FALSE(w.calls.contains("reset"));

    auto other = PDFTabDocument::create(QStringLiteral("Other.pdf"), PdfDocument::fromData(manyTextPagesPdf(2)).document);
    // The workspace changes its list and active id before the host gets the new tab. These three
    // steps happen in one turn.
    w.state->setOpenTabs({other});
    w.state->setActiveTabID(other->id());
    w.host->setTab(other);
    drainMainQueue();
    EXPECT_EQ(&w.canvas(), canvas);
    EXPECT_EQ(canvas->document(), other->pdfDocument());
    // Exactly one: the list change, the id change and setTab together reset the editor a single
    // time, not once each.
    EXPECT_EQ(w.calls.count("reset"), 1);
    EXPECT_EQ(w.host->coordinator().tab(), other);
}

TEST(Bridge, ToolChangesEndInPlaceEditingAndEveryUpdateSyncsTheTool)
{
    Window w;
    drainMainQueue();
    w.calls.clear();
    w.state->setSelectedTool(AnnotationTool::textBox);
    w.state->setShowComponentOutlines(false); // several changes in one turn: one update
    drainMainQueue();
    // The order matters as well as the content: the open edit is committed first, and only then is
    // the editor synced with the new tool.
    EXPECT_EQ(w.calls, (QStringList{"endEditing(1)", "syncWithTool"}));
    w.calls.clear();
    w.state->setShowComponentOutlines(true);
    drainMainQueue();
    // No endEditing here: a change of the outlines alone runs an update but leaves an open edit as
    // it is.
    EXPECT_EQ(w.calls, (QStringList{"syncWithTool"}));
    w.calls.clear();
    w.state->setSelectedTool(AnnotationTool::select);
    drainMainQueue();
    EXPECT_EQ(w.calls, (QStringList{"endEditing(1)", "syncWithTool"}));
}

TEST(Coordinator, ManyPageChangesInOneTurnMakeOneReport)
{
    Window w(20);
    drainMainQueue();
    MarkupPDFView &canvas = w.canvas();
    // Created after the start-up drain, so a first page report can't be counted.
    QSignalSpy pageWrites(w.tab.get(), &PDFTabDocument::currentPageIndexChanged);
    // Twelve page changes without a turn of the event loop between them. They leave one pending
    // report, which delivers the page current when it runs: index 12, with the eleven before it
    // never written.
    for (int i = 1; i <= 12; ++i)
        canvas.goToPage(canvas.document()->page(i));
    EXPECT_TRUE(canvas.pageReportScheduled());
    EXPECT_EQ(pageWrites.count(), 0);
    drainMainQueue();
    EXPECT_EQ(pageWrites.count(), 1);
    EXPECT_EQ(w.tab->currentPageIndex(), 12);
}

TEST(Coordinator, PageReportsWaitWhilePageSyncIsSuppressed)
{
    Window w(20);
    drainMainQueue();
    // Writes 15 into the tab at once and starts a period in which page reports from the canvas are
    // ignored.
    w.state->goToPage(15);
    EXPECT_EQ(w.tab->currentPageIndex(), 15);
    // The view scrolls past other pages on its way; none of them is written.
    w.host->coordinator().currentPageDidChange(3);
    EXPECT_EQ(w.tab->currentPageIndex(), 15);
    // Moving the deadline one millisecond into the past ends the period without a real wait. The
    // same report of page 3 that was dropped above now goes through, and without a drain, since
    // the coordinator writes the page directly.
    w.tab->setSuppressPageSyncUntil(PDFTabDocument::Clock::now() - std::chrono::milliseconds(1));
    w.host->coordinator().currentPageDidChange(3);
    EXPECT_EQ(w.tab->currentPageIndex(), 3);
}

TEST(Coordinator, ScaleChangesBecomeTheZoomPercentageOnTheNextTurn)
{
    Window w;
    drainMainQueue();
    w.canvas().setScaleFactor(1.234);
    // The scale 1.234 is 123.4 percent and is stored as the whole number 123, but not before the
    // next turn.
    EXPECT_NE(w.tab->zoomPercent(), 123);
    drainMainQueue();
    EXPECT_EQ(w.tab->zoomPercent(), 123);
}

TEST(Coordinator, WritesOnlyChangedValuesAndDefersTheDeferredOnes)
{
    Window w;
    drainMainQueue();
    auto &coordinator = w.host->coordinator();
    QSignalSpy bounds(w.state.get(), &AppState::selectedBoundsChanged);
    coordinator.selectionBoundsDidChange(Rect(1, 2, 3, 4));
    EXPECT_EQ(bounds.count(), 0);
    drainMainQueue();
    EXPECT_EQ(bounds.count(), 1);
    // The first call repeats the stored rectangle and the second clears it. Together they add one
    // signal, taking the total from 1 to 2, and the bounds end up empty.
    coordinator.selectionBoundsDidChange(Rect(1, 2, 3, 4));
    coordinator.selectionBoundsDidChange(std::nullopt);
    drainMainQueue();
    EXPECT_EQ(bounds.count(), 2);
    EXPECT_FALSE(w.state->selectedBounds());

    QSignalSpy hints(w.state.get(), &AppState::placementHintChanged);
    // Of the three calls only the second changes the value: empty to empty, empty to "Click",
    // "Click" to "Click". The count is read without a drain, so hints are written at once, unlike
    // the bounds above.
    coordinator.setPlacementHint(std::nullopt);
    coordinator.setPlacementHint(QStringLiteral("Click"));
    coordinator.setPlacementHint(QStringLiteral("Click"));
    EXPECT_EQ(hints.count(), 1);

    PDFiumShapeInfo shape;
    shape.fill = QColor(Qt::red);
    shape.strokeWidth = 2;
    shape.bounds = Rect(10, 10, 20, 20);
    coordinator.setPageShape(shape);
    // Still empty, because the shape is one of the deferred values. The assertion after the drain
    // stops the test before the lines that dereference it.
    EXPECT_FALSE(w.state->pageShape());
    drainMainQueue();
    ASSERT_TRUE(w.state->pageShape());
    EXPECT_EQ(w.state->pageShape()->fill, QColor(Qt::red));
    EXPECT_EQ(w.state->pageShape()->bounds, Rect(10, 10, 20, 20));

    // Only the difference is checked, so the starting value of the counter doesn't matter. The
    // counter and the dirty flag both change within the call.
    const int comments = w.state->commentsVersion();
    coordinator.commentsDidChange();
    EXPECT_EQ(w.state->commentsVersion(), comments + 1);
    coordinator.markDocumentEdited();
    EXPECT_TRUE(w.tab->isDirty());

    // The text is handed out only while the overlay is on and the text is not empty. On with no
    // text gives nothing, on with "DRAFT" gives "DRAFT", and off gives nothing although "DRAFT" is
    // still stored.
    w.state->setProtectionOverlay(true);
    w.state->setProtectionText(QString());
    EXPECT_FALSE(coordinator.protectionOverlayText());
    w.state->setProtectionText(QStringLiteral("DRAFT"));
    EXPECT_EQ(coordinator.protectionOverlayText(), QStringLiteral("DRAFT"));
    w.state->setProtectionOverlay(false);
    EXPECT_FALSE(coordinator.protectionOverlayText());
}

TEST(Coordinator, SelectionIsMirroredIntoTheInspectorFieldsByKind)
{
    Window w;
    auto &coordinator = w.host->coordinator();
    // Switched on beforehand, so that the check below shows a text selection turning it off. This
    // test never drains the queue: publishSelection writes its fields before it returns.
    w.state->setIsCroppingImage(true);

    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, Rect(0, 0, 100, 40));
    box->setContents(QStringLiteral("Boxed words"));
    // Red with an alpha of 0. A fully transparent background counts as no fill, so the inspector
    // gets an empty value and not an invisible red.
    box->setBackgroundColor(QColor(255, 0, 0, 0));
    coordinator.publishSelection(box);
    EXPECT_EQ(w.state->selectedObjectKind(), EditorObjectKind::text);
    EXPECT_EQ(w.state->selectedTextContent(), QStringLiteral("Boxed words"));
    EXPECT_FALSE(w.state->selectedTextFill());
    EXPECT_FALSE(w.state->isCroppingImage());
    // Applies only if a new text box carries no font name. The inspector then falls back to size
    // 14 and the family of the application font.
    if (box->fontName().isEmpty()) {
        EXPECT_DOUBLE_EQ(w.state->selectedTextFontSize(), 14);
        EXPECT_EQ(w.state->selectedTextFamily(), styleOfFont(QApplication::font()).family);
    }

    // One font name feeds three inspector fields: "Times-BoldItalic" becomes the Times family,
    // bold and italic. The size of 18 replaces the fallback.
    box->setFont(QStringLiteral("Times-BoldItalic"), 18);
    box->setBackgroundColor(QColor(0, 0, 255));
    box->setAlignment(PdfTextAlignment::right);
    coordinator.publishSelection(box);
    EXPECT_DOUBLE_EQ(w.state->selectedTextFontSize(), 18);
    EXPECT_EQ(w.state->selectedTextFamily(), StandardFontFamily::times);
    EXPECT_TRUE(w.state->selectedTextBold());
    EXPECT_TRUE(w.state->selectedTextItalic());
    EXPECT_EQ(w.state->selectedTextFill(), QColor(0, 0, 255));
    // Qt gives AlignTrailing the same value as AlignRight.
    EXPECT_EQ(w.state->selectedTextAlignment(), Qt::AlignTrailing);

    const struct {
        PdfAnnotationKind kind;
        EditorObjectKind expected;
    } cases[] = {
        {PdfAnnotationKind::square, EditorObjectKind::shape},
        {PdfAnnotationKind::circle, EditorObjectKind::shape},
        {PdfAnnotationKind::line, EditorObjectKind::shape},
        {PdfAnnotationKind::ink, EditorObjectKind::drawing},
        {PdfAnnotationKind::highlight, EditorObjectKind::annotation},
    };
    for (const auto &c : cases) {
        coordinator.publishSelection(std::make_shared<PdfAnnotation>(c.kind, Rect(0, 0, 10, 10)));
        EXPECT_EQ(w.state->selectedObjectKind(), c.expected) << PdfAnnotation::typeName(c.kind).toStdString();
        // Other selections leave the text fields alone.
        EXPECT_EQ(w.state->selectedTextContent(), QStringLiteral("Boxed words"));
    }
    // A null annotation means nothing is selected, and it empties the kind.
    coordinator.publishSelection(nullptr);
    EXPECT_FALSE(w.state->selectedObjectKind());
}

TEST(Coordinator, PicturesPublishTheirEditsAndBytesAndRotatedOnesLeaveCropMode)
{
    Window w;
    auto &coordinator = w.host->coordinator();
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    const auto asset = std::make_shared<ImageAsset>(image);
    const struct {
        double rotation;
        bool croppingAfter;
    } cases[] = {{0, true}, {90, false}, {360.005, true}};
    // A rotation of 90 ends crop mode, while 0 keeps it. 360.005 is a whole turn plus 0.005
    // degrees and counts as unrotated, so full turns are taken off and a small tolerance is
    // allowed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rotation);
        // Set again on each pass, because the 90 degree case switches it off.
        w.state->setIsCroppingImage(true);
        ImageEdits edits;
        edits.rotation = c.rotation;
        const auto picture = ImageStampAnnotation::create(QUuid::createUuid(), asset, edits, 1, 1, Rect(0, 0, 40, 20));
        coordinator.publishSelection(picture);
        EXPECT_EQ(w.state->selectedObjectKind(), EditorObjectKind::image);
        EXPECT_EQ(w.state->selectedImageEdits(), edits);
        // The expected size comes from rendering the same asset with the same edits and the same
        // two factors of 1 that were passed to create.
        EXPECT_EQ(w.state->selectedImageBytes(), asset->rendered(edits, 1, 1)->bytes);
        EXPECT_GT(w.state->selectedImageBytes(), 0);
        EXPECT_EQ(w.state->isCroppingImage(), c.croppingAfter);
    }
    // Any other selection drops the picture fields and crop mode.
    coordinator.publishSelection(std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(0, 0, 10, 10)));
    EXPECT_FALSE(w.state->selectedImageEdits());
    EXPECT_EQ(w.state->selectedImageBytes(), 0);
    EXPECT_FALSE(w.state->isCroppingImage());
}

TEST(Bridge, CanvasBackgroundFollowsASwitchBetweenLightAndDarkWhileRunning)
{
    // The palette belongs to the whole application, so it is saved here and put back at the end
    // for the tests that follow.
    const QPalette original = QApplication::palette();
    Window w;
    QPalette light = original;
    // Only the Window colour differs from the original palette, so the near-white 236 or the
    // near-black 30 alone decides which background is chosen.
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    // The change reaches the widgets on a later turn of the event loop.
    QApplication::setPalette(light);
    drainMainQueue();
    EXPECT_EQ(w.canvas().backgroundColor(), PDFKitRepresentedView::canvasBackground(false));
    QApplication::setPalette(dark);
    drainMainQueue();
    EXPECT_EQ(w.canvas().backgroundColor(), PDFKitRepresentedView::canvasBackground(true));
    QApplication::setPalette(light);
    drainMainQueue();
    EXPECT_EQ(w.canvas().backgroundColor(), PDFKitRepresentedView::canvasBackground(false));
    // Restored and drained while the window still exists, so the change doesn't stay queued for
    // the next test.
    QApplication::setPalette(original);
    drainMainQueue();
}

} // namespace
