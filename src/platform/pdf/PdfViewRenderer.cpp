#include "platform/pdf/PdfViewRenderer.h"

#include "platform/dispatch/MainThreadDeleter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qmd {

namespace {

// One pool for every view, separate from the global pool so background jobs of the program
// and page renders don't queue behind each other. It belongs to the application, which
// waits for running renders when it ends, before the engine's static state goes away.
QThreadPool *renderPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        // A screenful holds a few pages; more threads would only compete with the main one.
        pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 4));
        pool->setExpiryTimeout(30000);
        // A render converts its picture with the help of Qt's global pool, which the ending
        // application stops before it deletes its children: a render still running then
        // waited forever. Renders are finished first, while that pool still works.
        qAddPostRoutine([] {
            if (pool) {
                pool->clear();
                pool->waitForDone();
            }
        });
    }
    return pool;
}

// Render threads yield to the main thread when the processor is busy, so painting and input
// never queue behind them. Linux nice values are per thread.
void lowerThisThreadsPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
}

} // namespace

std::shared_ptr<PdfViewRenderer> PdfViewRenderer::create()
{
    return std::shared_ptr<PdfViewRenderer>(new PdfViewRenderer, MainThreadDeleter<PdfViewRenderer>{});
}

void PdfViewRenderer::submit(Request request)
{
    auto self = shared_from_this();
    const int priority = request.priority;
    auto work = [self, request = std::move(request)]() mutable {
        if (request.cancel->isCancelled())
            return;
        lowerThisThreadsPriority();
        QImage image = request.snapshot->render(request.options, request.cancel.get());
        // Drop the snapshot here, on this thread, rather than when the queued call ends.
        request.snapshot.reset();
        if (request.cancel->isCancelled())
            return;
        // Painting an opaque picture is a plain copy in the window's own pixel format; doing
        // the conversion here keeps it off the main thread.
        if (!image.isNull()) {
            const bool opaque = request.options.background.alpha() == 255;
            image.convertTo(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        }
        emit self->rendered(request.ticket, image);
    };
    renderPool()->start(QRunnable::create(std::move(work)), priority);
}

} // namespace qmd
