// Opening a 2000-page document with the pages panel shown, and scrolling the panel from top
// to bottom: how long until the first thumbnails are drawn, the panel's own opening time,
// the longest time the main thread was kept from handling events while opening and while
// scrolling (the longest gap between the ticks of a 1 ms timer, less the 1 ms), and how much memory the process gained once the whole list has been seen
// (the cache holds at most 300 thumbnails of up to 260 × 340 pixels, about 106 MB).
#include "panels/PageList.h"
#include "panels/ThumbnailCache.h"
#include "panels/ThumbnailPanelView.h"
#include "support/EditingWindow.h"
#include "support/FixturePdfs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Runs the event loop until `done` or the time runs out, without sleeping in between.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    return done();
}

void BM_PagesPanel2000Pages(benchmark::State &state)
{
    static const QByteArray pdf = test::manyTextPagesPdf(2000);
    double firstThumbnailsMs = 0, scrollingStallMs = 0, openingStallMs = 0, gainedMb = 0, scrollMs = 0, panelOpenMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6 - 1);
            sinceTick.restart();
        });
        QElapsedTimer clock;
        clock.start();
        // Opening (the document, the canvas and the panel) runs before the event loop does.
        test::EditingWindow window(pdf);
        // The panel's own share of the opening: one stretch of main-thread time.
        QElapsedTimer panelClock;
        panelClock.start();
        ThumbnailPanelView panel(window.state);
        panel.resize(ThumbnailPanelView::kWidth, 900);
        panel.show();
        panelOpenMs = std::max(panelOpenMs, panelClock.nsecsElapsed() / 1e6);
        ticker.start();
        sinceTick.start();
        PageList &list = *panel.pageList();
        ThumbnailCache &cache = ThumbnailCache::shared();
        if (!runUntil([&] { return !cache.isBusy() && cache.count() > 0; }, 60000)) {
            state.SkipWithError("no thumbnails came");
            return;
        }
        firstThumbnailsMs += clock.nsecsElapsed() / 1e6;
        openingStallMs = std::max(openingStallMs, stall);
        stall = 0;

        // Down the list one screen at a time, each screen given a frame's time (16 ms).
        QElapsedTimer scrolling;
        scrolling.start();
        QScrollBar &bar = *list.verticalScrollBar();
        QTimer step;
        QEventLoop loop;
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (bar.value() >= bar.maximum()) {
                loop.quit();
                return;
            }
            bar.setValue(bar.value() + bar.pageStep());
        });
        step.start(16);
        loop.exec();
        runUntil([&] { return !cache.isBusy(); }, 60000);
        scrollMs += scrolling.nsecsElapsed() / 1e6;
        ticker.stop();
        scrollingStallMs = std::max(scrollingStallMs, stall);
        gainedMb = std::max(gainedMb, residentMegabytes() - before);
        ++rounds;
    }
    state.counters["first_thumbnails_ms"] = firstThumbnailsMs / rounds;
    state.counters["scroll_to_bottom_ms"] = scrollMs / rounds;
    state.counters["panel_open_ms"] = panelOpenMs;
    state.counters["opening_stall_ms"] = openingStallMs;
    state.counters["scrolling_stall_ms"] = scrollingStallMs;
    state.counters["memory_gained_mb"] = gainedMb;
    state.counters["cached_thumbnails"] = ThumbnailCache::shared().count();
}
BENCHMARK(BM_PagesPanel2000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
