/*
 * Prints monotonic timestamps for named moments and ends the event loop after the first paint,
 * when the environment asks for it.
 */
#include "platform/loader/StartupTimes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qmd::startup {

namespace {

bool enabled()
{
    // Read once; changing the variable later has no effect.
    static const bool on = std::getenv("QMD_STARTUP_TIMES") != nullptr;
    return on;
}

} // namespace

void mark(const char *moment)
{
    if (!enabled())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%s %lld\n", moment, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

void firstPagePainted()
{
    static bool done = false;
    if (!enabled() || done)
        return;
    done = true;
    mark("painted");
    // Queued, so the exit runs from the event loop after the current paint returns.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace qmd::startup
