// Document layer speed against outside tools on the same files, in the same run, their
// process start left out: opening and drawing every page at 150 dpi (mutool draw), opening a
// large document and reading its page count (mutool show, pdfinfo); a full rewrite; and
// building the large fixtures themselves.
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "PeerTools.h"
#include "support/FixturePdfs.h"

#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>

#include <utility>

using namespace qmd;

namespace {

const QString &fixturePath(const QString &name, QByteArray (*build)(int), int pages)
{
    static QHash<QString, QString> paths;
    auto it = paths.find(name);
    if (it == paths.end())
        it = paths.insert(name, test::writeTemp(build(pages), name));
    return *it;
}

// Pages filled with text from top to bottom, as in a report or a book.
QByteArray denseTextPdf(int pageCount)
{
    QList<test::PageSpec> pages;
    for (int p = 0; p < pageCount; ++p) {
        test::PageSpec spec;
        for (int line = 0; line < 40; ++line)
            spec.lines << QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog, again and again.")
                              .arg(p + 1)
                              .arg(line + 1);
        pages << spec;
    }
    return test::textPdf(pages);
}

// Opening the file and drawing every page at 150 dpi in RGBA, on both sides: mutool draws
// with `-c rgba` (our pictures are RGBA) and its process start is taken off.
void renderAll(benchmark::State &state, const QString &path)
{
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened) {
        state.SkipWithError("open failed");
        return;
    }
    const int count = opened.document->pageCount();
    double mutoolStart = 0;
    const double mutool = bench::peerWorkSeconds(
        QStringLiteral("mutool"),
        {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("rgba"), QStringLiteral("-r"),
         QStringLiteral("150"), QStringLiteral("%1")},
        path, 3, &mutoolStart);
    if (mutool <= 0) {
        state.SkipWithError("mutool is missing or failed to draw the file");
        return;
    }
    double ours = 0;
    int rounds = 0;
    for (auto _ : state) {
        // A fresh document each round so no cached snapshot helps.
        QElapsedTimer timer;
        timer.start();
        const PdfOpenResult doc = PdfDocument::open(path);
        if (!doc || doc.document->pageCount() != count) {
            state.SkipWithError("open failed");
            return;
        }
        for (int i = 0; i < count; ++i) {
            const auto page = doc.document->page(i);
            const QImage image = page ? page->render(PdfRenderOptions::atScale(150.0 / 72)) : QImage();
            if (image.isNull()) {
                state.SkipWithError(qPrintable(QStringLiteral("page %1 did not draw").arg(i + 1)));
                return;
            }
            benchmark::DoNotOptimize(image.constBits());
        }
        ours += timer.nsecsElapsed() / 1e9;
        ++rounds;
    }
    const double oursPagesPerSecond = count * rounds / ours;
    state.counters["pages_per_s"] = oursPagesPerSecond;
    state.counters["mutool_pages_per_s"] = count / mutool;
    state.counters["mutool_start_ms"] = mutoolStart * 1000;
    state.counters["ratio_vs_mutool"] = oursPagesPerSecond / (count / mutool);
}

// Building the large fixtures: tests and these benchmarks build them on every run, so a
// quadratic page insert in the builders would show here first.
void BM_BuildFixture(benchmark::State &state, QByteArray (*build)(int), int pages)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(build(pages).size());
}
BENCHMARK_CAPTURE(BM_BuildFixture, text_2000_pages, test::manyTextPagesPdf, 2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_BuildFixture, pictures_200_pages, test::pictureHeavyPdf, 200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfRenderText200Pages150dpi(benchmark::State &state)
{
    renderAll(state, fixturePath(QStringLiteral("dense-text-200.pdf"), denseTextPdf, 200));
}
BENCHMARK(BM_PdfRenderText200Pages150dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfRenderPictures40Pages150dpi(benchmark::State &state)
{
    renderAll(state, fixturePath(QStringLiteral("pictures-40.pdf"), test::pictureHeavyPdf, 40));
}
BENCHMARK(BM_PdfRenderPictures40Pages150dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page count a tool printed: mutool's bare number or pdfinfo's "Pages:" line; -1 when none.
int printedPageCount(const QByteArray &output)
{
    for (QByteArray line : output.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("Pages:"))
            line = line.mid(6).trimmed();
        bool ok = false;
        const int count = line.toInt(&ok);
        if (ok)
            return count;
    }
    return -1;
}

// Opening the file and reading its page count, against the same in mutool (`show FILE
// trailer/Root/Pages/Count`) and pdfinfo, their process start taken off.
void BM_PdfOpen2000PagesCount(benchmark::State &state)
{
    const QString path = fixturePath(QStringLiteral("text-2000.pdf"), test::manyTextPagesPdf, 2000);
    const QStringList mutoolArgs = {QStringLiteral("show"), QStringLiteral("%1"), QStringLiteral("trailer/Root/Pages/Count")};
    const QStringList pdfinfoArgs = {QStringLiteral("%1")};
    // The peers must really have opened the file and counted its pages.
    for (const auto &[program, args] : {std::pair{QStringLiteral("mutool"), mutoolArgs},
                                        std::pair{QStringLiteral("pdfinfo"), pdfinfoArgs}}) {
        const bench::PeerRun run = bench::runPeer(program, bench::withFile(args, path));
        if (run.seconds < 0 || printedPageCount(run.output) != 2000) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" is missing or did not count 2000 pages")));
            return;
        }
    }
    double mutoolStart = 0, pdfinfoStart = 0;
    const double mutool = bench::peerWorkSeconds(QStringLiteral("mutool"), mutoolArgs, path, 5, &mutoolStart);
    const double pdfinfo = bench::peerWorkSeconds(QStringLiteral("pdfinfo"), pdfinfoArgs, path, 5, &pdfinfoStart);
    if (mutool < 0 || pdfinfo < 0) {
        state.SkipWithError("mutool or pdfinfo failed");
        return;
    }
    double ours = 0;
    int rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const PdfOpenResult doc = PdfDocument::open(path);
        const int count = doc ? doc.document->pageCount() : -1;
        ours += timer.nsecsElapsed() / 1e9;
        if (count != 2000) {
            state.SkipWithError("open failed or the page count is wrong");
            return;
        }
        ++rounds;
    }
    state.counters["open_ms"] = ours / rounds * 1000;
    state.counters["mutool_show_ms"] = mutool * 1000;
    state.counters["pdfinfo_ms"] = pdfinfo * 1000;
    state.counters["mutool_start_ms"] = mutoolStart * 1000;
    state.counters["pdfinfo_start_ms"] = pdfinfoStart * 1000;
    // Against a peer that took no measurable time beyond its start, no ratio is given.
    if (mutool > 0)
        state.counters["ratio_to_mutool_show"] = (ours / rounds) / mutool;
    if (pdfinfo > 0)
        state.counters["ratio_to_pdfinfo"] = (ours / rounds) / pdfinfo;
}
BENCHMARK(BM_PdfOpen2000PagesCount)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PdfDataRepresentation500Pages(benchmark::State &state)
{
    const PdfOpenResult doc =
        PdfDocument::open(fixturePath(QStringLiteral("text-500.pdf"), test::manyTextPagesPdf, 500));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.document->dataRepresentation());
}
BENCHMARK(BM_PdfDataRepresentation500Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
