// The page view's speed and memory: opening a 2000- or 10,000-page document and showing its
// first page, the longest main-thread stall while scrolling 200 pages at 100 %, and peak
// memory while scrolling through 2000 pages of pictures.
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "support/FixturePdfs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace qmd;

namespace {

const QString &viewFixture(const QString &name, QByteArray (*build)(int), int pages)
{
    static QHash<QString, QString> paths;
    auto it = paths.find(name);
    if (it == paths.end())
        it = paths.insert(name, test::writeTemp(build(pages), name));
    return *it;
}

// A 1000 x 1300 JPEG of soft colour bands, its colours and bands shifted by `n`: no two
// pages share a picture, yet each compresses to a few tens of kB.
QByteArray distinctPictureJpeg(int n)
{
    constexpr int kWidth = 1000;
    constexpr int kHeight = 1300;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const int bands = (((x + n * 37) / 125 + (y + n * 53) / 130) % 3) * 40;
            row[x * 3 + 0] = uchar(std::clamp(x * 200 / kWidth + n % 50, 0, 255));
            row[x * 3 + 1] = uchar(std::clamp(y * 200 / kHeight + bands, 0, 255));
            row[x * 3 + 2] = uchar(std::clamp(255 - (n * 7) % 120 - bands, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 75))
        return {};
    return bytes;
}

// US Letter pages, each with a full-page picture of its own (a JPEG object per page, so no
// decoded picture can serve two pages) and the line "Picture page n" at (72, 36); empty when
// a picture could not be made.
QByteArray distinctPicturesPdf(int pageCount)
{
    std::vector<QByteArray> jpegs(static_cast<size_t>(pageCount));
    {
        // Three threads, as the machine's builds are also given.
        std::vector<std::thread> workers;
        for (int t = 0; t < 3; ++t)
            workers.emplace_back([&jpegs, t, pageCount] {
                for (int n = t; n < pageCount; n += 3)
                    jpegs[size_t(n)] = distinctPictureJpeg(n + 1);
            });
        for (std::thread &worker : workers)
            worker.join();
    }
    QByteArray pdf = "%PDF-1.7\n";
    std::vector<qsizetype> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Objects: 1 catalog, 2 page tree, 3 font, then page, content and picture for each page.
    QByteArray kids;
    for (int n = 0; n < pageCount; ++n)
        kids += QByteArray::number(4 + 3 * n) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int n = 0; n < pageCount; ++n) {
        const QByteArray &jpeg = jpegs[size_t(n)];
        if (jpeg.isEmpty())
            return {};
        const QByteArray content = "q 612 0 0 792 0 0 cm /Im1 Do Q\nBT /F1 12 Tf 72 36 Td (Picture page "
                                   + QByteArray::number(n + 1) + ") Tj ET\n";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
               "/XObject << /Im1 " + QByteArray::number(6 + 3 * n) + " 0 R >> >> /Contents "
               + QByteArray::number(5 + 3 * n) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        object("<< /Type /XObject /Subtype /Image /Width 1000 /Height 1300 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /DCTDecode /Length " + QByteArray::number(jpeg.size()) + " >>\nstream\n"
               + jpeg + "\nendstream");
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Resident memory of this process from /proc, in MB: now, and the peak since the last reset.
double procStatusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Processor time of the whole process so far (every thread), in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Drives `frame` from a 60 Hz timer until it returns false, while a 1 ms probe timer notes the
// longest time the main thread went without serving it: that gap is the longest stall, the
// frames themselves, queued render results and everything else included.
struct StallReport {
    double longestStallMs = 0;
    double longestFrameMs = 0;
    int frames = 0;
};

StallReport driveFrames(const std::function<bool()> &frame, int frameIntervalMs)
{
    StallReport report;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        report.longestStallMs = std::max(report.longestStallMs, (now - lastProbe) / 1e6 - 1.0);
        lastProbe = now;
    });
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(frameIntervalMs);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        QElapsedTimer one;
        one.start();
        const bool more = frame();
        report.longestFrameMs = std::max(report.longestFrameMs, one.nsecsElapsed() / 1e6);
        ++report.frames;
        if (!more)
            loop.quit();
    });
    probe.start();
    frames.start();
    loop.exec();
    return report;
}

// Opens the document fresh, shows it and waits until the pages on screen (and the screenful
// below, rendered ahead) have arrived and been painted: an upper bound for the first page.
// Arguments: page count, and 1 for pages of mixed sizes (0: all US Letter).
void BM_PdfViewOpenAndPaintFirst(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const bool mixed = state.range(1) != 0;
    const QString path = mixed
        ? viewFixture(QStringLiteral("view-mixed-%1.pdf").arg(pages), test::mixedSizePagesPdf, pages)
        : viewFixture(QStringLiteral("view-text-%1.pdf").arg(pages), test::manyTextPagesPdf, pages);
    double openMs = 0, layoutMs = 0, totalMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const PdfOpenResult opened = PdfDocument::open(path);
        if (!opened) {
            state.SkipWithError("open failed");
            return;
        }
        openMs += timer.nsecsElapsed() / 1e6;
        PdfView view;
        view.resize(1000, 800);
        const qint64 beforeLayout = timer.nsecsElapsed();
        view.setDocument(opened.document);
        layoutMs += (timer.nsecsElapsed() - beforeLayout) / 1e6;
        view.show();
        if (!waitUntil([&] { return view.pendingRenderCount() == 0; }, 30000)) {
            state.SkipWithError("renders did not arrive");
            return;
        }
        view.viewport()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        totalMs += ms;
        ++rounds;
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["open_ms"] = openMs / rounds;
    state.counters["layout_ms"] = layoutMs / rounds;
    state.counters["to_first_page_painted_ms"] = totalMs / rounds;
}
BENCHMARK(BM_PdfViewOpenAndPaintFirst)
    ->ArgNames({"pages", "mixed"})
    ->Args({2000, 0})
    ->Args({10000, 0})
    ->Args({2000, 1})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 200 pages at scale 1 in a 1000 x 800 view, 400 pixels a frame at 60 Hz (a fast fling of
// about 30 pages a second), each frame painted at once.
void BM_PdfViewScroll200PagesLongestStall(benchmark::State &state)
{
    const QString path = viewFixture(QStringLiteral("view-text-2000.pdf"), test::manyTextPagesPdf, 2000);
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened) {
        state.SkipWithError("open failed");
        return;
    }
    StallReport report;
    for (auto _ : state) {
        PdfView view;
        view.resize(1000, 800);
        view.setDocument(opened.document);
        view.setScaleFactor(1.0);
        view.show();
        waitUntil([&] { return view.pendingRenderCount() == 0; }, 30000);
        const std::shared_ptr<PdfPage> target = opened.document->page(200);
        const double end = view.convertRectFromPage(target->bounds(PdfDisplayBox::Crop), *target).top()
            + view.clipBounds().top();
        report = driveFrames(
            [&] {
                view.scrollClipTo(view.clipBounds().topLeft() + QPointF(0, 400));
                view.viewport()->repaint();
                return view.clipBounds().top() < end;
            },
            16);
    }
    state.counters["longest_stall_ms"] = report.longestStallMs;
    state.counters["longest_frame_ms"] = report.longestFrameMs;
    state.counters["frames"] = report.frames;
}
BENCHMARK(BM_PdfViewScroll200PagesLongestStall)->Unit(benchmark::kMillisecond)->Iterations(1);

// All 2000 pages of full-page pictures, a picture of its own on each page, one page a frame
// at 125 Hz, letting the renders catch up every 20 pages so the caches really fill with
// pictures. Peak resident memory of the whole process during the run (MuPDF's own caches
// included); `make bench` runs it alone, as what other rows leave behind would count too.
void BM_PdfViewScrollPictures2000PagesPeakMemory(benchmark::State &state)
{
    const QString path = viewFixture(QStringLiteral("view-distinct-pictures-2000.pdf"), distinctPicturesPdf, 2000);
    double peakMb = 0, startMb = 0, cpuSeconds = 0;
    StallReport report;
    for (auto _ : state) {
        const PdfOpenResult opened = PdfDocument::open(path);
        if (!opened || opened.document->pageCount() != 2000) {
            state.SkipWithError("the pictures could not be made or opened");
            return;
        }
        resetPeakMemory();
        startMb = procStatusMb("VmRSS:");
        const double cpuAtStart = processCpuSeconds();
        PdfView view;
        view.resize(1000, 800);
        view.setDocument(opened.document);
        view.setScaleFactor(1.0);
        view.show();
        const std::shared_ptr<PdfPage> last = opened.document->page(1999);
        int frame = 0;
        report = driveFrames(
            [&] {
                if (++frame % 20 == 0)
                    waitUntil([&] { return view.pendingRenderCount() == 0; }, 30000);
                view.scrollClipTo(view.clipBounds().topLeft() + QPointF(0, 800));
                view.viewport()->repaint();
                return view.currentPage() != last;
            },
            8);
        peakMb = procStatusMb("VmHWM:");
        cpuSeconds = processCpuSeconds() - cpuAtStart;
    }
    state.counters["rss_at_start_MB"] = startMb;
    state.counters["peak_rss_MB"] = peakMb;
    // All threads' processor time for the scroll, so that memory saved at the cost of work shows.
    state.counters["process_cpu_s"] = cpuSeconds;
    state.counters["frames"] = report.frames;
}
BENCHMARK(BM_PdfViewScrollPictures2000PagesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
