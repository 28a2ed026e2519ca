// One in-place edit from end to end, as the editor makes it after the user finishes typing,
// until the edited page is drawn again: the document's bytes, the engine's rewrite of one
// text block, the result opened again, the damage check against the page's other text, the
// swap of the page into the open document with its undo step, and the new page's picture. On
// a one-page letter and on page 150 of the same letter repeated over 300 pages.
//
// BM_EditRoundTripSteps times each step on its own (counters in milliseconds per edit; the
// picture at 100 %, as the canvas draws it); BM_EditThroughController runs the real
// controller entry point in a shown window and ends when the canvas has painted the new
// page's picture. Its second and later edits reuse the bytes of the previous rewrite instead
// of serialising the document.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentEditingController.h"
#include "engine/EditableComponentStore.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/RenderDifference.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageReplacement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace qmd;

namespace {

const QString kSubject = QStringLiteral("Re: Delivery of order 4471");

// Written out by our PDF layer, with compressed streams as real producers write them.
QByteArray letters(int pages)
{
    const PdfOpenResult opened = PdfDocument::fromData(test::letterPdf(pages));
    return opened.document ? opened.document->dataRepresentation().value_or(QByteArray()) : QByteArray();
}

// The page's subject block, its edit request with a new text, and the change rectangles.
struct Edit {
    EditableComponent block{EditableComponentKind::text, EditableComponentSource::textLayer};
    PDFiumEditRequest request;
    QList<Rect> changeRects;
};

std::optional<Edit> subjectEdit(EditableComponentStore &store, const std::shared_ptr<PdfPage> &page, int index,
                                int round)
{
    for (const EditableComponent &component : store.components(page, false)) {
        if (!component.text.startsWith(QStringLiteral("Re: ")))
            continue;
        Edit edit;
        edit.block = component;
        edit.request.pageIndex = index;
        edit.request.refs = component.pdfiumRefs;
        edit.request.lines = {round % 2 ? kSubject : QStringLiteral("Re: Revised delivery of order 4471")};
        edit.request.family = component.family;
        edit.request.bold = component.isBold;
        edit.request.fontSize = component.fontSize;
        // Words retyped without restyling, as the editor asks for them.
        edit.request.keepOwnFont = true;
        edit.request.rightX = component.bounds.maxX();
        edit.request.originX = component.originX;
        edit.request.firstBaselineY = component.baselineY.value_or(component.bounds.minY());
        const Rect &b = component.bounds;
        edit.changeRects = {b.insetBy(-4, -4), Rect(b.minX() - 4, b.minY() - 4, 320, b.height() + 8)};
        return edit;
    }
    return std::nullopt;
}

double msSince(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_EditRoundTripSteps(benchmark::State &state)
{
    if (!PDFiumLibrary::shared().functions()) {
        state.SkipWithError("the engine is not installed (scripts/bootstrap)");
        return;
    }
    const int pages = int(state.range(0));
    const int index = pages == 1 ? 0 : 149;
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(letters(pages)).document;
    EditableComponentStore store;
    store.attach(document);
    double serialise = 0, rewrite = 0, reopen = 0, guard = 0, swap = 0, redraw = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::shared_ptr<PdfPage> page = document->page(index);
        const std::optional<Edit> edit = subjectEdit(store, page, index, round++);
        if (!edit) {
            state.SkipWithError("no subject line");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const std::optional<QByteArray> bytes = document->dataRepresentation();
        serialise += msSince(timer);
        timer.restart();
        const std::optional<QByteArray> out = bytes ? PDFiumTextEngine::apply(*bytes, edit->request) : std::nullopt;
        rewrite += msSince(timer);
        timer.restart();
        const std::shared_ptr<PdfDocument> opened = out ? PdfDocument::fromData(*out).document : nullptr;
        const std::shared_ptr<PdfPage> fresh = opened ? opened->page(index) : nullptr;
        reopen += msSince(timer);
        if (!fresh) {
            state.SkipWithError("rewrite failed");
            return;
        }
        timer.restart();
        QList<Rect> others;
        for (const EditableComponent &component : store.components(page, false))
            if (!component.pdfiumRefs.isEmpty() && !component.bounds.intersects(edit->changeRects[1]))
                others.push_back(component.bounds);
        benchmark::DoNotOptimize(changedPixelFraction(*page, *fresh, edit->changeRects));
        if (rewriteDamagesText(*page, *fresh, edit->changeRects, others)) {
            state.SkipWithError("the guard refused the edit");
            return;
        }
        guard += msSince(timer);
        timer.restart();
        store.suppressInvalidation = true;
        const std::shared_ptr<PdfPage> installed = replacePage(*document, index, fresh, true);
        swap += msSince(timer);
        timer.restart();
        const QImage picture = installed ? installed->render(PdfRenderOptions::atScale(1.0)) : QImage();
        redraw += msSince(timer);
        if (picture.isNull()) {
            state.SkipWithError("the edited page did not draw");
            return;
        }
        state.PauseTiming();
        store.adoptRewrite({page.get()}, *out);
        store.suppressInvalidation = false;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["1_bytes_ms"] = serialise / n;
    state.counters["2_engine_ms"] = rewrite / n;
    state.counters["3_reopen_ms"] = reopen / n;
    state.counters["4_guard_ms"] = guard / n;
    state.counters["5_swap_ms"] = swap / n;
    state.counters["6_redraw_ms"] = redraw / n;
    state.counters["total_ms"] = (serialise + rewrite + reopen + guard + swap + redraw) / n;
}
BENCHMARK(BM_EditRoundTripSteps)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

// Paints the canvas until no picture it needs is missing or out of date (a paint asks for
// those it lacks), then once more with them all: false after 30 s.
bool waitUntilDrawn(MarkupPDFView &canvas)
{
    QElapsedTimer clock;
    clock.start();
    canvas.viewport()->repaint();
    while (canvas.pendingRenderCount() > 0) {
        if (clock.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (canvas.pendingRenderCount() == 0)
            canvas.viewport()->repaint();
    }
    return true;
}

void BM_EditThroughController(benchmark::State &state)
{
    if (!PDFiumLibrary::shared().functions()) {
        state.SkipWithError("the engine is not installed (scripts/bootstrap)");
        return;
    }
    const int pages = int(state.range(0));
    const int index = pages == 1 ? 0 : 149;
    test::EditingWindow window(letters(pages));
    ComponentEditingController &editor = window.editor();
    MarkupPDFView &canvas = window.canvas();
    canvas.goToPage(window.page(index));
    test::drainMainQueue();
    if (!waitUntilDrawn(canvas)) {
        state.SkipWithError("the page was not drawn");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::shared_ptr<PdfPage> page = window.tab->pdfDocument()->page(index);
        const std::optional<Edit> edit = subjectEdit(editor.store(), page, index, round++);
        if (!edit) {
            state.SkipWithError("no subject line");
            return;
        }
        state.ResumeTiming();
        const PDFiumEditRequest request = edit->request;
        const std::shared_ptr<PdfPage> installed =
            editor.rewritePage(page, QStringLiteral("Edit Text"), edit->changeRects,
                               [request](const QByteArray &bytes, int) { return PDFiumTextEngine::apply(bytes, request); });
        if (!installed) {
            state.SkipWithError("the rewrite was refused");
            return;
        }
        const auto visible = canvas.visiblePages();
        if (std::find(visible.begin(), visible.end(), installed) == visible.end()) {
            state.SkipWithError("the edited page is not on screen");
            return;
        }
        if (!waitUntilDrawn(canvas)) {
            state.SkipWithError("the edited page was not drawn again");
            return;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_EditThroughController)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
