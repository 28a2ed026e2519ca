// Searchable copy of a 20-page scanned document: pages per second, the share of the time
// spent recognising text against the rest (drawing the pages, adding the text layer,
// writing the file), and the longest stall of the main thread while the window's copy runs
// in the background, which should stay under 16 ms.
#include "platform/pdf/PdfDerivedCopy.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SavePanel.h"
#include "support/AnalysisFixtures.h"
#include "tools/OutputCopies.h"
#include "workspace/AppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace qmd;

namespace {

constexpr int kScannedPages = 20;

const QByteArray &scannedDocument()
{
    static const QByteArray pdf = [] {
        const QByteArray page = test::scannedPagePdf({QStringLiteral("Quarterly harbour report"),
                                                      QStringLiteral("Cargo volumes rose by a steady margin"),
                                                      QStringLiteral("while berths and cranes kept time")});
        const std::shared_ptr<PdfDocument> source = PdfDocument::fromData(page).document;
        const std::shared_ptr<PdfDocument> document = PdfDocument::create();
        for (int i = 0; i < kScannedPages; ++i)
            document->insertPage(source->page(0), i);
        return document->dataRepresentation().value_or(QByteArray());
    }();
    return pdf;
}

void BM_SearchableCopyOfScannedDocument(benchmark::State &state)
{
    const QByteArray &source = scannedDocument();
    double recognitionSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        PdfCopyRequest request;
        request.option = PdfCopyOption::addRecognizedText;
        request.recognize = [&](const QImage &image, double ppi) {
            const auto start = std::chrono::steady_clock::now();
            auto words = recognizeTextLines(image, ppi, RecognitionUnit::word);
            recognitionSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return words;
        };
        const auto start = std::chrono::steady_clock::now();
        const PdfCopyResult result = writeDerivedCopy(source, request);
        totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.bytes || result.pagesWithRecognizedText != kScannedPages)
            state.SkipWithError("the copy did not get text on every page");
    }
    state.counters["pages_per_s"] = kScannedPages * double(state.iterations()) / totalSeconds;
    state.counters["recognition_share"] = recognitionSeconds / totalSeconds;
    state.counters["drawing_and_writing_share"] = 1 - recognitionSeconds / totalSeconds;
}
BENCHMARK(BM_SearchableCopyOfScannedDocument)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The window's copy runs in the background while a 1 ms timer on the main thread notes the
// longest gap between its ticks.
void BM_MainThreadWhileCopying(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString documentPath = folder.filePath(QStringLiteral("Scans.pdf"));
    QFile file(documentPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(scannedDocument()) != scannedDocument().size()) {
        state.SkipWithError("cannot write the document");
        return;
    }
    file.close();
    double longestStallMs = 0;
    for (auto _ : state) {
        const std::shared_ptr<AppState> window = AppState::create();
        window->open(documentPath);
        // What opening the window left for the main queue is not part of the copy.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        bool done = false;
        Alert::setResponderForTesting([&](const AlertRequest &) {
            done = true;
            return AlertResponse{};
        });
        SavePanel::setResponderForTesting(
            [&](const SavePanelRequest &) { return std::optional<QString>(folder.filePath(QStringLiteral("copy.pdf"))); });
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStallMs = std::max(longestStallMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        exportCopy(*window, 1);
        sinceTick.start();
        ticker.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ticker.stop();
        Alert::setResponderForTesting({});
        SavePanel::setResponderForTesting({});
    }
    state.counters["longest_main_thread_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_MainThreadWhileCopying)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
