// Work on the main thread that a file or a user's typing once made grow without bound:
// - the outline list shown with long titles (200 of 20,000 characters, 3000 of 300): showing
//   the list, then one resize;
// - a typed signature of 1000 characters made into its picture;
// - the page elements list with 250 rows: one reload after a change that shows nothing new,
//   and ten zoom steps;
// - the picture under the pointer when a drag starts, at 400 % on a Letter page.
#include "editing/ComponentPreviews.h"
#include "engine/PDFiumLibrary.h"
#include "inspector/PageElementsSection.h"
#include "panels/OutlineList.h"
#include "platform/pdf/PdfOutline.h"
#include "sheets/SignatureImages.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

std::vector<OutlineRow> outlineRows(int items, int titleLength)
{
    const auto document = PdfDocument::fromData(test::longTitleOutlinePdf(items, titleLength)).document;
    std::vector<OutlineRow> rows;
    if (document && document->outlineRoot())
        OutlineRow::flatten(*document->outlineRoot(), 0, rows);
    return rows;
}

void BM_OutlineListLongTitles(benchmark::State &state)
{
    const std::vector<OutlineRow> rows = outlineRows(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        OutlineList list(AppState::create());
        list.resize(176, 700);
        list.setRows(rows);
        list.show();
        (void)list.grab();
        list.resize(150, 700);
        (void)list.grab();
    }
}
BENCHMARK(BM_OutlineListLongTitles)->Args({200, 20000})->Args({3000, 300})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TypedSignature1000Characters(benchmark::State &state)
{
    const QString name(1000, u'W');
    for (auto _ : state)
        benchmark::DoNotOptimize(renderTypedSignature(name));
}
BENCHMARK(BM_TypedSignature1000Characters)->Unit(benchmark::kMillisecond)->Iterations(1);

QByteArray boxesPdf(int count)
{
    QByteArray content = "0 0 1 rg\n";
    for (int i = 0; i < count; ++i)
        content += QByteArray::number(40 + (i % 20) * 26) + ' ' + QByteArray::number(60 + (i / 20) * 44)
                   + " 20 20 re f\n";
    return test::enginePdf({content});
}

// arg 0: one reload; arg 1: ten zoom steps, each reloading the list on the next turn.
void BM_PageElements250Rows(benchmark::State &state)
{
    if (!PDFiumLibrary::shared().functions()) {
        state.SkipWithError("the engine is not installed (scripts/bootstrap)");
        return;
    }
    test::EditingWindow window(boxesPdf(300));
    PageElementsSection section(window.state);
    section.resize(300, 480);
    section.show();
    test::drainMainQueue();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            section.list()->reload();
        } else {
            for (int step = 0; step < 10; ++step) {
                window.tab->setZoomPercent(100 + 10 * (step % 2));
                test::drainMainQueue();
            }
        }
    }
}
BENCHMARK(BM_PageElements250Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DragPreviewAt400Percent(benchmark::State &state)
{
    const auto document = PdfDocument::fromData(test::picturePdf()).document;
    const auto page = document ? document->page(0) : nullptr;
    if (!page) {
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pageRegionSnapshot(*page, Rect(186, 450, 240, 180), 4));
}
BENCHMARK(BM_DragPreviewAt400Percent)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
