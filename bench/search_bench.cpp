// Searching a 2000-page document for a word on every page, as the search panel does after
// the typing pause: how long until the first match shows, how long until the full count,
// and the longest time the main thread was kept from handling events meanwhile (measured as
// the longest gap between the ticks of a 1 ms timer, less the 1 ms); and how long a word on
// no page takes at 2000 and 10,000 pages. The window is the real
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

struct SearchRun {
    double firstMatchMs = -1;   // -1: no match came
    double totalMs = 0;
    double longestStallMs = 0;
    size_t matches = 0;
    bool ended = false;
};

// One search in a fresh window (no page has text or a snapshot yet), timed from the call
// until the search has read every page.
SearchRun runSearch(benchmark::State &state, const QByteArray &pdf, const QString &text)
{
    state.PauseTiming();
    test::EditingWindow window(pdf);
    AppState &appState = *window.state;
    appState.setSearchText(text);
    state.ResumeTiming();

    SearchRun run;
    QElapsedTimer clock;
    QObject::connect(&appState, &AppState::searchResultsChanged, &appState, [&] {
        if (run.firstMatchMs < 0 && !appState.searchResults().empty())
            run.firstMatchMs = clock.nsecsElapsed() / 1e6;
    });
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.nsecsElapsed() / 1e6 - 1);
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
    run.ended = !isSearching(appState);
    // The call itself runs on the main thread too.
    run.totalMs = clock.nsecsElapsed() / 1e6;
    ticker.stop();
    run.matches = appState.searchResults().size();
    return run;
}

void BM_Search2000PagesCommonWord(benchmark::State &state)
{
    static const QByteArray pdf = test::manyTextPagesPdf(2000);
    double firstMatchMs = 0;
    double fullCountMs = 0;
    double longestStallMs = 0;
    size_t matches = 0;
    int rounds = 0;
    for (auto _ : state) {
        const SearchRun run = runSearch(state, pdf, QStringLiteral("fox"));
        if (!run.ended) {
            state.SkipWithError("the search did not end");
            return;
        }
        // A search that found nothing did not do the work being measured.
        if (run.firstMatchMs < 0 || run.matches == 0) {
            state.SkipWithError("the search found nothing");
            return;
        }
        firstMatchMs += run.firstMatchMs;
        fullCountMs += run.totalMs;
        longestStallMs = std::max(longestStallMs, run.longestStallMs);
        matches = run.matches;
        ++rounds;
    }
    state.counters["first_match_ms"] = firstMatchMs / rounds;
    state.counters["full_count_ms"] = fullCountMs / rounds;
    state.counters["longest_main_thread_stall_ms"] = longestStallMs;
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_Search2000PagesCommonWord)->Unit(benchmark::kMillisecond)->Iterations(3);

// A word on no page: every page's text is read to say so. Argument: page count.
void BM_SearchNoMatch(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const QByteArray pdf = test::manyTextPagesPdf(pages);
    double totalMs = 0;
    double longestStallMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        const SearchRun run = runSearch(state, pdf, QStringLiteral("xylophonist"));
        if (!run.ended) {
            state.SkipWithError("the search did not end");
            return;
        }
        if (run.matches != 0) {
            state.SkipWithError("the search found a word that is on no page");
            return;
        }
        totalMs += run.totalMs;
        longestStallMs = std::max(longestStallMs, run.longestStallMs);
        ++rounds;
    }
    state.counters["to_no_match_ms"] = totalMs / rounds;
    state.counters["longest_main_thread_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_SearchNoMatch)->ArgName("pages")->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
