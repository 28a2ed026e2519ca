#pragma once
// Renders page snapshots for a PdfView on a shared pool of worker threads. Each finished
// picture is announced with `rendered`, emitted on the worker thread, so a receiver on the
// main thread gets it through a queued connection and never waits for it. The object stays
// alive while work of it is queued or running (the work holds it) and is deleted on the
// main thread.

#include "platform/pdf/PdfPage.h"

#include <QImage>
#include <QObject>

#include <memory>

namespace qmd {

class PdfViewRenderer : public QObject, public std::enable_shared_from_this<PdfViewRenderer> {
    Q_OBJECT
public:
    struct Request {
        quint64 ticket = 0;
        std::shared_ptr<const PdfPageSnapshot> snapshot;
        PdfRenderOptions options;
        std::shared_ptr<PdfRenderCancel> cancel;
        int priority = 0;   // higher starts first
    };

    static std::shared_ptr<PdfViewRenderer> create();

    // Queues the render. A request cancelled before it starts never runs; one cancelled while
    // running stops early; neither is announced.
    void submit(Request request);

signals:
    // A null image means the page could not be rendered.
    void rendered(quint64 ticket, const QImage &image);

private:
    PdfViewRenderer() = default;
};

} // namespace qmd
