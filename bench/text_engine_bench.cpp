// The text engine's part of an in-place edit: rewriting one text block of a letter, bytes in
// and bytes out, as the editor does after the user finishes typing. The same letter repeated
// over 1, 10, 100 and 300 pages shows how the cost grows with the document; opening and saving
// the same bytes without an edit shows how much of it is the engine's full save.
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/PDFiumTextRuns.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfTypes.h"
#include "support/EngineFixtures.h"

#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

// The engine beside the build tree's programs (lib/quillmarkdesk/), where the program finds it.
bool engineLoaded()
{
    return PDFiumLibrary::shared().functions().has_value();
}

const QByteArray &letters(int pages)
{
    static std::map<int, QByteArray> made;
    auto it = made.find(pages);
    if (it == made.end()) {
        // Written out by our PDF layer, with compressed streams as real producers write them.
        // With the fixture's uncompressed streams the engine's save after an edit takes tens
        // of milliseconds more for a few dozen pages, which would measure that, not the edit.
        const PdfOpenResult opened = PdfDocument::fromData(test::letterPdf(pages));
        it = made.emplace(pages, opened.document ? opened.document->dataRepresentation().value_or(QByteArray())
                                                 : QByteArray())
                 .first;
    }
    return it->second;
}

// The subject line of the middle page, rewritten in place as the editor would ask.
std::optional<PDFiumEditRequest> subjectRewrite(const QByteArray &pdf, int pageIndex)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return std::nullopt;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, pageIndex)) {
        if (run.text.trimmed() != QLatin1String("Re: Delivery of order 4471"))
            continue;
        PDFiumEditRequest request;
        request.pageIndex = pageIndex;
        request.refs = {{run.text, run.rawBounds}};
        request.lines = {QStringLiteral("Re: Revised delivery date for order 4471")};
        request.bold = run.bold;
        request.fontSize = run.fontSize;
        request.originX = run.originX;
        request.firstBaselineY = run.baselineY;
        return request;
    }
    return std::nullopt;
}

void BM_TextRewriteOneBlock(benchmark::State &state)
{
    if (!engineLoaded()) {
        state.SkipWithError("the engine is not installed (scripts/bootstrap)");
        return;
    }
    const int pages = int(state.range(0));
    const QByteArray &pdf = letters(pages);
    const std::optional<PDFiumEditRequest> request = subjectRewrite(pdf, pages / 2);
    if (!request) {
        state.SkipWithError("no subject line");
        return;
    }
    qsizetype bytesOut = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> out = PDFiumTextEngine::apply(pdf, *request);
        if (!out) {
            state.SkipWithError("rewrite failed");
            return;
        }
        bytesOut = out->size();
        benchmark::DoNotOptimize(out->constData());
    }
    state.counters["pages"] = pages;
    state.counters["bytes_in"] = double(pdf.size());
    state.counters["bytes_out"] = double(bytesOut);
    state.counters["growth_pct"] = 100.0 * double(bytesOut - pdf.size()) / double(pdf.size());
}
BENCHMARK(BM_TextRewriteOneBlock)->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_EngineOpenAndSaveWithoutEdit(benchmark::State &state)
{
    if (!engineLoaded()) {
        state.SkipWithError("the engine is not installed (scripts/bootstrap)");
        return;
    }
    const QByteArray &pdf = letters(int(state.range(0)));
    for (auto _ : state) {
        const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
        const std::optional<QByteArray> out = document ? document->savedData() : std::nullopt;
        if (!out) {
            state.SkipWithError("open or save failed");
            return;
        }
        benchmark::DoNotOptimize(out->constData());
    }
    state.counters["pages"] = double(state.range(0));
}
BENCHMARK(BM_EngineOpenAndSaveWithoutEdit)->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
