// Cold start to the first page painted, through the staged program that `make run` starts,
// opened on a 2000-page document (offscreen, in a home of its own so no running instance
// takes the file). The program prints its start's moments when QMD_STARTUP_TIMES is set
// (platform/loader/StartupTimes.h) and quits after the first paint. The figures, in ms:
// process_start from the launch to main() (the kernel and the dynamic loader with every
// library the program links), library_load from main() to the document open (Qt's platform
// plugin and fonts, the window, the PDF library reading the file), first_paint from there to
// the first page's picture on screen. The page cache is warm after the first run.
#include "support/FixturePdfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

namespace {

qint64 monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// "<moment> <ns>" lines of the program's standard error.
std::map<QString, qint64> moments(const QByteArray &output)
{
    std::map<QString, qint64> found;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        bool ok = false;
        const qint64 at = parts.size() == 2 ? parts[1].toLongLong(&ok) : 0;
        if (ok)
            found[QString::fromLatin1(parts[0])] = at;
    }
    return found;
}

void coldStartToFirstPaint(benchmark::State &state)
{
    const QString program = QStringLiteral(QMD_STAGED_PROGRAM);
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("the staged program is missing: run make stage");
        return;
    }
    QTemporaryDir home;
    const QString document = home.filePath(QStringLiteral("Long.pdf"));
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly) || file.write(qmd::test::manyTextPagesPdf(2000)) <= 0) {
        state.SkipWithError("cannot write the document");
        return;
    }
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QMD_STARTUP_TIMES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *folder : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(folder), path);
    }

    double processStart = 0, libraryLoad = 0, firstPaint = 0;
    for (auto _ : state) {
        QProcess run;
        run.setProcessEnvironment(environment);
        const qint64 launched = monotonicNow();
        run.start(program, {document});
        if (!run.waitForFinished(120000) || run.exitCode() != 0) {
            run.kill();
            state.SkipWithError("the program did not paint and quit");
            return;
        }
        auto found = moments(run.readAllStandardError());
        if (!found.count(QStringLiteral("main")) || !found.count(QStringLiteral("opened")) ||
            !found.count(QStringLiteral("painted"))) {
            state.SkipWithError("the program did not report its moments");
            return;
        }
        const qint64 painted = found[QStringLiteral("painted")];
        state.SetIterationTime(double(painted - launched) / 1e9);
        processStart += double(found[QStringLiteral("main")] - launched) / 1e6;
        libraryLoad += double(found[QStringLiteral("opened")] - found[QStringLiteral("main")]) / 1e6;
        firstPaint += double(painted - found[QStringLiteral("opened")]) / 1e6;
    }
    const double runs = double(state.iterations());
    state.counters["process_start_ms"] = processStart / runs;
    state.counters["library_load_ms"] = libraryLoad / runs;
    state.counters["first_paint_ms"] = firstPaint / runs;
}

} // namespace

BENCHMARK(coldStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
