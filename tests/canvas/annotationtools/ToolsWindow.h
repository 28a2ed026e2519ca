/*
 * Builds one tab over PDF bytes in memory, makes it the active tab of a fresh AppState and hosts
 * it in a shown widget. A test picks a tool with use(), turns page points into viewport pixels
 * with at(), plays a gesture with drag() or click() and reads the outcome from the page's
 * annotations. Those three actions drain the main queue before they return, so work queued by the
 * gesture has run when the test checks it.
 */
#pragma once
// A document window's canvas with its real bridge and workspace, at 100 % zoom, driven with
// simulated mouse and keys. Page point ↔ view point helpers keep the tests in page space.

#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <memory>

namespace qmd::test {

inline QByteArray twoLetterPages()
{
    return textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {QStringLiteral("First page")}},
                    PageSpec{612, 792, 0, 0, 0, 0, 0, {QStringLiteral("Second page")}}});
}

struct ToolsWindow {
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    // Declared last, so it is destroyed first, while the tab and state it was built from are still
    // held here.
    std::unique_ptr<PDFKitRepresentedView> host;

    // The bytes must parse and hold at least one page, since page 0 is scrolled to below.
    explicit ToolsWindow(const QByteArray &pdf = twoLetterPages(), std::optional<QString> file = std::nullopt)
    {
        tab = PDFTabDocument::create(QStringLiteral("Tools.pdf"), PdfDocument::fromData(pdf).document, file);
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
        host = std::make_unique<PDFKitRepresentedView>(tab, state);
        host->resize(700, 900);
        host->show();
        drainMainQueue();
        // At scale 1 a page point is one viewport pixel, so tests may add pixel offsets directly:
        // QPoint(50, 0) is 50 points to the right.
        canvas().setScaleFactor(1);
        canvas().goToPage(page(0));
        drainMainQueue();
    }

    MarkupPDFView &canvas() const { return *host->canvas(); }
    QWidget *viewport() const { return canvas().viewport(); }
    std::shared_ptr<PdfPage> page(int index) const { return tab->pdfDocument()->page(index); }
    PDFHistoryController &history() const { return tab->history(); }

    // Rounds to whole pixels, so the point a gesture really hits can differ slightly from the one
    // given. Exact comparisons convert the pixel back with pagePoint().
    QPoint at(int pageIndex, Point point) const { return canvas().convertPointFromPage(point, *page(pageIndex)).toPoint(); }
    Point pagePoint(int pageIndex, QPoint view) const { return canvas().convertPointToPage(view, *page(pageIndex)); }

    void use(AnnotationTool tool)
    {
        state->setSelectedTool(tool);
        drainMainQueue();
    }
    // One gesture: press, a few moves on the way, release; then the turn ends, which closes
    // the gesture's undo step.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(viewport(), Qt::LeftButton, modifiers, from);
        // Four even moves, the last on the end point itself: from x 0 to 100 they land on 25, 50,
        // 75 and 100.
        for (int i = 1; i <= 4; ++i) {
            const QPoint at = from + (to - from) * i / 4;
            if (modifiers == Qt::NoModifier) {
                QTest::mouseMove(viewport(), at);
                continue;
            }
            // QTest moves carry no modifiers; a held key needs the event made by hand.
            QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(viewport(), &move);
        }
        QTest::mouseRelease(viewport(), Qt::LeftButton, modifiers, to);
        drainMainQueue();
    }
    void click(QPoint at)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        drainMainQueue();
    }

    // Annotations this window added to a page, in page order.
    std::vector<std::shared_ptr<PdfAnnotation>> added(int pageIndex) const
    {
        std::vector<std::shared_ptr<PdfAnnotation>> result;
        for (const auto &annotation : page(pageIndex)->annotations()) {
            // Annotations put straight on the page are left out unless they were also entered in
            // the canvas's set, as placePicture does.
            if (canvas().addedAnnotations().contains(annotation))
                result.push_back(annotation);
        }
        return result;
    }
    // Compares pointers, not contents, so an equal copy on the page does not count.
    bool isOn(int pageIndex, const std::shared_ptr<PdfAnnotation> &annotation) const
    {
        const auto list = page(pageIndex)->annotations();
        return std::find(list.begin(), list.end(), annotation) != list.end();
    }
    // Null when the page has no annotation of that type.
    std::shared_ptr<PdfAnnotation> firstOfType(int pageIndex, const QString &type) const
    {
        for (const auto &annotation : page(pageIndex)->annotations()) {
            if (annotation->type() == type)
                return annotation;
        }
        return nullptr;
    }
};

inline void expectBounds(const Rect &actual, const Rect &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

} // namespace qmd::test
