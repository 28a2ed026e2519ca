// Opening a user's files: every file of the real-world corpus opened and its first page drawn
// at 36 dpi in RGBA, one after another, against mutool drawing the same first pages in the
// same run (one mutool process per file, its process start taken off). A file mutool draws
// and we fail to open or draw fails the row: a failure is not a fast open.
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "PeerTools.h"
#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"

#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace qmd;

namespace {

// A file mutool has not finished by then (a drawing that loops) counts for neither side.
constexpr int kMutoolTimeoutMs = 10000;

QStringList mutoolFirstPageArgs(const QString &path)
{
    return {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("rgba"),
            QStringLiteral("-r"),   QStringLiteral("36"), path,              QStringLiteral("1")};
}

// Seconds mutool takes to draw the first page; negative when it fails or times out.
double mutoolFirstPageSeconds(const QString &path)
{
    return bench::runPeer(QStringLiteral("mutool"), mutoolFirstPageArgs(path), kMutoolTimeoutMs).seconds;
}

// Seconds we take to open the file and draw its first page; negative when either fails.
double ourFirstPageSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened || opened.document->isLocked() || opened.document->pageCount() <= 0)
        return -1;
    const auto page = opened.document->page(0);
    const QImage image = page ? page->render(PdfRenderOptions::atScale(36.0 / 72)) : QImage();
    if (image.isNull())
        return -1;
    benchmark::DoNotOptimize(image.constBits());
    return timer.nsecsElapsed() / 1e9;
}

void BM_RealWorldOpenAndDrawFirstPages(benchmark::State &state)
{
    const QStringList files = test::realWorldFixtures();
    if (files.isEmpty()) {
        state.SkipWithError("the real-world corpus is missing");
        return;
    }
    // mutool's start: the same command on a blank page.
    const double start = bench::medianPeerSeconds(QStringLiteral("mutool"), mutoolFirstPageArgs(bench::blankPdfPath()), 9);
    if (start < 0) {
        state.SkipWithError("mutool is missing");
        return;
    }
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
            const double mine = ourFirstPageSeconds(path);
            if (mine < 0) {
                state.SkipWithError(qPrintable(QStringLiteral("failed to open or draw ") + path));
                return;
            }
            mutool += std::max(0.0, theirs - start);
            ours += mine;
            ++compared;
        }
    }
    state.counters["files"] = compared;
    state.counters["left_out"] = files.size() - compared;
    state.counters["ours_s"] = ours;
    state.counters["mutool_s"] = mutool;
    state.counters["mutool_start_ms"] = start * 1000;
    // Above 1: we are faster.
    state.counters["ratio_mutool_to_ours"] = ours > 0 ? mutool / ours : 0;
}
BENCHMARK(BM_RealWorldOpenAndDrawFirstPages)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
