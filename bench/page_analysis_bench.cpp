// Page analysis speed: reading one dense text page into editable blocks (the engine's runs and
// blocks, the text layer and the picture scan), the picture scan of hostile nesting, and
// recognising one scanned page from its 2400-pixel bitmap as the editable item store does.
// Analysis of a text page should stay well under 50 ms.
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/PageBitmap.h"
#include "engine/PictureScan.h"
#include "engine/TextLayerAnalysis.h"
#include "engine/TextRecognition.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/AnalysisFixtures.h"
#include "support/EngineFixtures.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

// The engine beside the build tree's programs (lib/quillmarkdesk/), where the program finds it.
bool analysisEngineLoaded()
{
    return PDFiumLibrary::shared().functions().has_value();
}

// A report page set close from top to bottom: a bold heading and 56 lines of 9.5-point
// Helvetica in paragraphs of seven, each line drawn as three runs (as producers that kern or
// break at styles write them), about 5700 characters in all.
const QByteArray &denseTextPage()
{
    static const QByteArray pdf = [] {
        QByteArray content = test::showText("F2", 16, 72, 750, QStringLiteral("Harbour authority quarterly report"));
        const QString words = QStringLiteral(
            "berths, cranes and ferries kept to the timetable while cargo volumes rose by a steady margin");
        double baseline = 728;
        for (int line = 0; line < 56; ++line) {
            if (line > 0 && line % 7 == 0)
                baseline -= 6; // paragraph space
            const QByteArray text = QByteArray::number(line + 1) + ". " + words.toLatin1();
            const qsizetype third = text.size() / 3;
            // One text object per Tj, each starting where the previous one ended.
            content += "BT /F1 9.5 Tf 72 " + QByteArray::number(baseline) + " Td (" + text.mid(0, third) + ") Tj ("
                + text.mid(third, third) + ") Tj (" + text.mid(2 * third) + ") Tj ET\n";
            baseline -= 11.5;
        }
        return test::enginePdf({content});
    }();
    return pdf;
}

void BM_AnalyseDenseTextPage(benchmark::State &state)
{
    if (!analysisEngineLoaded()) {
        state.SkipWithError("the engine library is not bootstrapped");
        return;
    }
    const QByteArray &pdf = denseTextPage();
    qsizetype engineBlocks = 0, layerBlocks = 0;
    for (auto _ : state) {
        // A freshly opened document each time, so that the text layer is extracted anew.
        state.PauseTiming();
        const PdfOpenResult opened = PdfDocument::fromData(pdf);
        const std::shared_ptr<PdfPage> page = opened.document ? opened.document->page(0) : nullptr;
        state.ResumeTiming();
        if (!page) {
            state.SkipWithError("the page does not open");
            return;
        }
        const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
        const QList<EditableComponent> fromRuns =
            document ? PDFiumTextEngine::components(*document, 0) : QList<EditableComponent>();
        const QList<EditableComponent> fromLayer = PDFContentAnalyzer::textLayerComponents(*page);
        const QList<EditableComponent> pictures = PDFContentAnalyzer::imageComponents(*page);
        engineBlocks = fromRuns.size();
        layerBlocks = fromLayer.size();
        benchmark::DoNotOptimize(pictures.size());
    }
    state.counters["engine_blocks"] = double(engineBlocks);
    state.counters["text_layer_blocks"] = double(layerBlocks);
}
BENCHMARK(BM_AnalyseDenseTextPage)->Unit(benchmark::kMillisecond);

// The three readings of the same page on their own.
void BM_TextBlocksFromRuns(benchmark::State &state)
{
    if (!analysisEngineLoaded()) {
        state.SkipWithError("the engine library is not bootstrapped");
        return;
    }
    for (auto _ : state) {
        const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(denseTextPage());
        benchmark::DoNotOptimize(document ? PDFiumTextEngine::components(*document, 0).size() : 0);
    }
}
BENCHMARK(BM_TextBlocksFromRuns)->Unit(benchmark::kMillisecond);

void BM_TextLayerAnalysis(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const PdfOpenResult opened = PdfDocument::fromData(denseTextPage());
        const std::shared_ptr<PdfPage> page = opened.document ? opened.document->page(0) : nullptr;
        state.ResumeTiming();
        if (!page) {
            state.SkipWithError("the page does not open");
            return;
        }
        benchmark::DoNotOptimize(PDFContentAnalyzer::textLayerComponents(*page).size());
    }
}
BENCHMARK(BM_TextLayerAnalysis)->Unit(benchmark::kMillisecond);

// Hostile nesting: the picture scan of pages whose forms fan out 200-fold at every level,
// call themselves, or chain 300 deep. The scan's counts bound the work; this shows its cost.
void BM_PictureScanHostileNesting(benchmark::State &state, const QByteArray &pdf)
{
    const PdfOpenResult opened = PdfDocument::fromData(pdf);
    const std::shared_ptr<PdfPage> page = opened.document ? opened.document->page(0) : nullptr;
    if (!page) {
        state.SkipWithError("the page does not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PDFContentAnalyzer::imageComponents(*page).size());
}
BENCHMARK_CAPTURE(BM_PictureScanHostileNesting, fan_out_200, test::fanOutFormsPdf(200))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureScanHostileNesting, self_calling, test::selfCallingFormPdf())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureScanHostileNesting, chain_300, test::deepFormChainPdf(300))->Unit(benchmark::kMillisecond);

// A scanned letter page: a 200 dpi picture of 18 lines of 20-point text. Each iteration
// renders the 2400-pixel bitmap, recognises it and waits for the blocks on the main queue.
void BM_RecogniseScannedPage(benchmark::State &state)
{
    QStringList lines;
    for (int i = 0; i < 18; ++i)
        lines << QStringLiteral("Line %1 of the harbour notice for ferry passengers").arg(i + 1);
    const PdfOpenResult opened = PdfDocument::fromData(test::scannedPagePdf(lines));
    const std::shared_ptr<PdfPage> page = opened.document ? opened.document->page(0) : nullptr;
    if (!page) {
        state.SkipWithError("the scanned page does not open");
        return;
    }
    qsizetype recognised = 0;
    for (auto _ : state) {
        const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*page, 2400);
        if (!bitmap) {
            state.SkipWithError("no bitmap");
            return;
        }
        bool done = false;
        PDFContentAnalyzer::recognizeText(bitmap->image().copy(), bitmap->box(), [&](QList<EditableComponent> blocks) {
            recognised = blocks.size();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["blocks"] = double(recognised);
}
BENCHMARK(BM_RecogniseScannedPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
