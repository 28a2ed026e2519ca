// Document layer speed against MuPDF's own command-line tool on the same files, in the
// same run: rendering at 150 dpi, opening a large document, and a full rewrite; and building
// the large fixtures themselves.
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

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

// Seconds the outside tool takes for the whole command; negative when it is missing.
double toolSeconds(const QString &program, const QStringList &args)
{
    QElapsedTimer timer;
    timer.start();
    const test::ToolResult r = test::runTool(program, args, 600000);
    if (!r.available || r.exitCode != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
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

void renderAll(benchmark::State &state, const QString &path)
{
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened) {
        state.SkipWithError("open failed");
        return;
    }
    const int count = opened.document->pageCount();
    const double mutool = toolSeconds(QStringLiteral("mutool"),
                                      {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                       QStringLiteral("150"), path});
    double ours = 0;
    int rounds = 0;
    for (auto _ : state) {
        // A fresh document each round so no cached snapshot helps.
        const PdfOpenResult doc = PdfDocument::open(path);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(doc.document->page(i)->render(PdfRenderOptions::atScale(150.0 / 72)));
        ours += timer.nsecsElapsed() / 1e9;
        ++rounds;
    }
    const double oursPagesPerSecond = count * rounds / ours;
    state.counters["pages_per_s"] = oursPagesPerSecond;
    if (mutool > 0) {
        state.counters["mutool_pages_per_s"] = count / mutool;
        state.counters["ratio_vs_mutool"] = oursPagesPerSecond / (count / mutool);
    }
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

void BM_PdfOpen2000PagesCount(benchmark::State &state)
{
    const QString path = fixturePath(QStringLiteral("text-2000.pdf"), test::manyTextPagesPdf, 2000);
    const double mutool = toolSeconds(QStringLiteral("mutool"), {QStringLiteral("info"), path});
    double ours = 0;
    int rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const PdfOpenResult doc = PdfDocument::open(path);
        benchmark::DoNotOptimize(doc.document->pageCount());
        ours += timer.nsecsElapsed() / 1e9;
        ++rounds;
    }
    state.counters["open_ms"] = ours / rounds * 1000;
    if (mutool > 0) {
        state.counters["mutool_info_ms"] = mutool * 1000;
        state.counters["ratio_to_mutool"] = (ours / rounds) / mutool;
    }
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
