// Searching a 2000-page document for a word on every page, as the search panel does after
// the typing pause: how long until the first match shows, how long until the full count,
// and the longest time the main thread was kept from handling events meanwhile (measured as
// the longest gap between the ticks of a 1 ms timer, less the 1 ms). The window is the real
// one: canvas, editor and the bridge between them and the workspace.
#include "support/EditingWindow.h"
#include "support/FixturePdfs.h"
#include "tools/Search.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

void BM_Search2000PagesCommonWord(benchmark::State &state)
{
    static const QByteArray pdf = test::manyTextPagesPdf(2000);
    double firstMatchMs = 0;
    double fullCountMs = 0;
    double longestStallMs = 0;
    size_t matches = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh document each round: no page has text or a snapshot yet.
        test::EditingWindow window(pdf);
        AppState &appState = *window.state;
        appState.setSearchText(QStringLiteral("fox"));
        state.ResumeTiming();

        QElapsedTimer clock;
        double first = -1;
        QObject::connect(&appState, &AppState::searchResultsChanged, &appState, [&] {
            if (first < 0 && !appState.searchResults().empty())
                first = clock.nsecsElapsed() / 1e6;
        });
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6 - 1);
            sinceTick.restart();
        });
        ticker.start();
        sinceTick.start();
        clock.start();
        performSearch(appState);
        // A plain event loop: waiting helpers that sleep between their checks would stall the
        // main thread themselves.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!isSearching(appState) || clock.elapsed() > 120000)
                loop.quit();
        });
        check.start(1);
        loop.exec();
        if (isSearching(appState)) {
            state.SkipWithError("the search did not end");
            return;
        }
        // The call itself runs on the main thread too.
        const double total = clock.nsecsElapsed() / 1e6;
        ticker.stop();
        // A search that found nothing did not do the work being measured.
        if (first < 0 || appState.searchResults().empty()) {
            state.SkipWithError("the search found nothing");
            return;
        }
        firstMatchMs += first;
        fullCountMs += total;
        longestStallMs = std::max(longestStallMs, stall);
        matches = appState.searchResults().size();
        ++rounds;
    }
    state.counters["first_match_ms"] = firstMatchMs / rounds;
    state.counters["full_count_ms"] = fullCountMs / rounds;
    state.counters["longest_main_thread_stall_ms"] = longestStallMs;
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_Search2000PagesCommonWord)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
