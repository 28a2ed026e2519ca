#pragma once
// Timing the outside tools the speed rows compare against. A tool pays its process start on
// every run; the rows leave it out by timing the same command on a one-page blank file and
// taking that off, so both sides count only the work on the file itself.
#include "support/FixturePdfs.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace qmd::bench {

// One run of the tool: seconds, and what it printed; seconds negative when the tool is
// missing, failed or ran past the timeout.
struct PeerRun {
    double seconds = -1;
    QByteArray output;
};

inline PeerRun runPeer(const QString &program, const QStringList &args, int timeoutMs = 600000)
{
    QElapsedTimer timer;
    timer.start();
    test::ToolResult r = test::runTool(program, args, timeoutMs);
    PeerRun run;
    run.output = std::move(r.output);
    if (r.available && r.exitCode == 0)
        run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

// The median of `runs` runs (a loaded machine makes single runs jumpy); negative when any run
// failed.
inline double medianPeerSeconds(const QString &program, const QStringList &args, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double seconds = runPeer(program, args).seconds;
        if (seconds < 0)
            return -1;
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A one-page blank document, for timing a tool's start.
inline const QString &blankPdfPath()
{
    static const QString path = test::writeTemp(test::textPdf({test::PageSpec{}}), QStringLiteral("peer-blank.pdf"));
    return path;
}

// `args` with every "%1" replaced by `path`.
inline QStringList withFile(const QStringList &args, const QString &path)
{
    QStringList out;
    for (const QString &arg : args)
        out << QString(arg).replace(QStringLiteral("%1"), path);
    return out;
}

// Seconds the tool spends on `path` beyond what the same command costs on a blank page:
// its process start, library load and a trivial open left out. Negative when it failed.
inline double peerWorkSeconds(const QString &program, const QStringList &args, const QString &path, int runs,
                              double *startSeconds = nullptr)
{
    const double start = medianPeerSeconds(program, withFile(args, blankPdfPath()), std::max(runs, 9));
    const double total = medianPeerSeconds(program, withFile(args, path), runs);
    if (startSeconds)
        *startSeconds = start;
    if (start < 0 || total < 0)
        return -1;
    return std::max(0.0, total - start);
}

} // namespace qmd::bench
