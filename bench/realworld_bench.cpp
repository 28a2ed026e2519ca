// Opening a user's files: every file of the real-world corpus opened and its first page drawn
// at 36 dpi, one after another, against mutool drawing the same first pages in the same run
// (one mutool process per file, as a user opening files one at a time starts a reader).
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace qmd;

namespace {

// A file mutool has not finished by then (a drawing that loops) counts for neither side.
constexpr int kMutoolTimeoutMs = 10000;
// Rounds of drawing a blank page, to tell mutool's start from its work.
constexpr int kStartRounds = 20;

// Seconds mutool takes to draw the first page; negative when it fails or times out.
double mutoolFirstPageSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const test::ToolResult r =
        test::runTool(QStringLiteral("mutool"),
                      {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("36"), path,
                       QStringLiteral("1")},
                      kMutoolTimeoutMs);
    if (!r.available || r.exitCode != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

double ourFirstPageSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const PdfOpenResult opened = PdfDocument::open(path);
    if (opened && !opened.document->isLocked() && opened.document->pageCount() > 0) {
        if (const auto page = opened.document->page(0))
            benchmark::DoNotOptimize(page->render(PdfRenderOptions::atScale(36.0 / 72)));
    }
    return timer.nsecsElapsed() / 1e9;
}

void BM_RealWorldOpenAndDrawFirstPages(benchmark::State &state)
{
    const QStringList files = test::realWorldFixtures();
    if (files.isEmpty()) {
        state.SkipWithError("the real-world corpus is missing");
        return;
    }
    const QString blank = test::writeTemp(test::textPdf({test::PageSpec{}}), QStringLiteral("blank.pdf"));
    double start = 0;
    for (int i = 0; i < kStartRounds; ++i)
        start += std::max(0.0, mutoolFirstPageSeconds(blank)) / kStartRounds;
    double ours = 0;
    double mutool = 0;
    int compared = 0;
    for (auto _ : state) {
        ours = 0;
        mutool = 0;
        compared = 0;
        for (const QString &path : files) {
            const double theirs = mutoolFirstPageSeconds(path);
            if (theirs < 0)
                continue;
            mutool += theirs;
            ours += ourFirstPageSeconds(path);
            ++compared;
        }
    }
    state.counters["files"] = compared;
    state.counters["left_out"] = files.size() - compared;
    state.counters["ours_s"] = ours;
    state.counters["mutool_s"] = mutool;
    state.counters["mutool_start_ms"] = start * 1000;
    // Above 1: we are faster. The second leaves out mutool's start, which a reader already
    // running does not pay again.
    state.counters["ratio_mutool_to_ours"] = ours > 0 ? mutool / ours : 0;
    state.counters["ratio_without_start"] = ours > 0 ? (mutool - start * compared) / ours : 0;
}
BENCHMARK(BM_RealWorldOpenAndDrawFirstPages)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
