// Building a new blank document of 500 pages (the builder's limit) in each page style: the
// time to make the document, and once afterwards the time and size of the file it saves to.
#include "platform/pdf/PdfDocument.h"
#include "workspace/NewPDFConfiguration.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

using Style = NewPDFConfiguration::BackgroundStyle;

void blankDocument(benchmark::State &state, NewPDFConfiguration configuration)
{
    configuration.pageCount = NewPDFConfiguration::kMaximumPageCount;
    int pages = 0;
    for (auto _ : state) {
        const auto document = configuration.makeDocument();
        pages = document->pageCount();
        benchmark::DoNotOptimize(pages);
    }
    if (pages != configuration.pageCount) {
        state.SkipWithError("fewer pages than asked");
        return;
    }
    const auto document = configuration.makeDocument();
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> bytes = document->dataRepresentation();
    state.counters["save_ms"] = double(timer.nsecsElapsed()) / 1e6;
    state.counters["file_kB"] = bytes ? double(bytes->size()) / 1000 : -1;
    state.counters["marks_per_page"] = configuration.patternMarks();
}

NewPDFConfiguration styled(Style style)
{
    NewPDFConfiguration configuration;
    configuration.backgroundStyle = style;
    return configuration;
}

// The most dots a page may have on A4: no margins, and the smallest spacing (in quarter
// points) the builder still accepts.
NewPDFConfiguration denseDots()
{
    NewPDFConfiguration configuration = styled(Style::dotted);
    configuration.marginPreset = NewPDFConfiguration::MarginPreset::none;
    configuration.dotSpacing = 4;
    while (configuration.isPatternTooDense())
        configuration.dotSpacing += 0.25;
    return configuration;
}

} // namespace

BENCHMARK_CAPTURE(blankDocument, plain, styled(Style::plain))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blankDocument, grid, styled(Style::grid))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blankDocument, ruled, styled(Style::ruled))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blankDocument, dotted, styled(Style::dotted))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blankDocument, dotted_dense, denseDots())->Unit(benchmark::kMillisecond);
