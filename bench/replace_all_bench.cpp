// Replace All of a word that stands on two pages of every three, in documents of 30 to 300
// pages made in code, through the real entry point with a hidden window: collecting the
// blocks, the engine rewrites, the damage check of every changed page and the page swaps.
// The time per run should grow about linearly with the page count.
#include "engine/PDFiumLibrary.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/FixturePdfs.h"
#include "tools/FindReplace.h"

#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

// Page n carries four short paragraphs; on two pages of three the second names the harbour.
QByteArray harbourPdf(int pageCount)
{
    QList<test::PageSpec> pages;
    for (int n = 1; n <= pageCount; ++n) {
        test::PageSpec page;
        page.lines = {QStringLiteral("Ledger of the quay, page %1").arg(n), QString(), QString(),
                      n % 3 ? QStringLiteral("Cargo landed at the harbour before noon.")
                            : QStringLiteral("Cargo landed at the dock before noon."),
                      QString(), QString(), QStringLiteral("Entered by the clerk on duty."), QString(), QString(),
                      QStringLiteral("Remarks: weather fair, no damage reported.")};
        pages << page;
    }
    const PdfOpenResult opened = PdfDocument::fromData(test::textPdf(pages));
    return opened.document ? opened.document->dataRepresentation().value_or(QByteArray()) : QByteArray();
}

void BM_ReplaceAll(benchmark::State &state)
{
    if (!PDFiumLibrary::shared().functions()) {
        state.SkipWithError("the engine is not loaded");
        return;
    }
    const int pageCount = int(state.range(0));
    const QByteArray pdf = harbourPdf(pageCount);
    QString report;
    Alert::setResponderForTesting([&report](const AlertRequest &request) {
        report = request.informativeText;
        return AlertResponse{};
    });
    // One run a window: the document must hold the word again for each measured run.
    std::unique_ptr<test::EditingWindow> window = std::make_unique<test::EditingWindow>(pdf, false);
    for (auto _ : state) {
        runReplaceJobs(*window->state, window->tab, QStringLiteral("harbour"), QStringLiteral("port"),
                       PdfFindOption::Literal);
    }
    window.reset();
    Alert::setResponderForTesting({});
    const QString expected = QStringLiteral("Replaced %1 occurrences on %1 pages.").arg(pageCount - pageCount / 3);
    if (report != expected)
        state.SkipWithError(qPrintable(QStringLiteral("unexpected report: ") + report));
    state.counters["pages"] = pageCount;
}

} // namespace

BENCHMARK(BM_ReplaceAll)->Arg(30)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
