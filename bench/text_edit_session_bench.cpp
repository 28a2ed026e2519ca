// The in-place text editor as a user meets it on a one-page letter whose items are already
// read: from the double-click on the subject line to the editor shown with its style bar
// (target: within one frame, 16.7 ms), and from Return to the rewritten page painted on the
// canvas (target: under 200 ms). Counters in milliseconds per edit.
#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditToolbar.h"
#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "engine/PDFiumLibrary.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/WidgetTesting.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextEdit>
#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

void BM_TextEditSession(benchmark::State &state)
{
    if (!PDFiumLibrary::shared().functions()) {
        state.SkipWithError("the engine is not installed (scripts/bootstrap)");
        return;
    }
    test::EditingWindow window(test::letterPdf());
    MarkupPDFView &canvas = window.canvas();
    double open = 0;
    double commit = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The page's items are cached before the double-click, as after the first hover.
        std::optional<EditableComponent> subject;
        for (const EditableComponent &component : window.editor().store().components(window.page(), false))
            if (component.text.startsWith(QStringLiteral("Re: ")))
                subject = component;
        if (!subject) {
            state.SkipWithError("no subject line");
            return;
        }
        const QPoint point = canvas.convertPointFromPage(subject->bounds.center(), *window.page()).toPoint();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        QTest::mouseDClick(canvas.viewport(), Qt::LeftButton, {}, point);
        ComponentTextEditor *editor = window.editor().textEditor();
        if (!editor) {
            state.SkipWithError("no editor opened");
            return;
        }
        editor->textView()->repaint();
        editor->toolbar()->repaint();
        open += double(timer.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        editor->textView()->selectAll();
        editor->textView()->insertPlainText(round++ % 2 ? QStringLiteral("Re: Delivery of order 4471")
                                                        : QStringLiteral("Re: Parcel 88 is on its way"));
        state.ResumeTiming();
        timer.restart();
        QTest::keyClick(editor->textView(), Qt::Key_Return);
        canvas.viewport()->repaint();
        commit += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (window.editor().isEditing() || window.editor().session()) {
            state.SkipWithError("the edit did not end");
            return;
        }
        test::drainMainQueue();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["commit_ms"] = commit / n;
}
BENCHMARK(BM_TextEditSession)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
