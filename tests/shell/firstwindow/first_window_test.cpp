// The first window as a person meets it, offscreen with simulated input: started with a
// PDF, the title names the file, the page shows, Ctrl + scroll zooms about the pointer, and
// a second launch hands its file to this instance, which opens it in a new window.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "platform/defaults/UserDefaults.h"
#include "sheets/WelcomeSheetView.h"
#include "shell/ContentView.h"
#include "shell/DocumentWindow.h"
#include "shell/QuillMarkDeskApp.h"
#include "shell/SingleInstance.h"
#include "shell/WindowManagement.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

QString writePdf(const QTemporaryDir &dir, const QString &name, const QStringList &lines, int pages)
{
    QList<PageSpec> specs;
    for (int i = 0; i < pages; ++i)
        specs << PageSpec{612, 792, 0, 0, 0, 0, 0, lines};
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(textPdf(specs));
    return path;
}

int darkPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return count;
}

TEST(ShellFirstWindow, OpensTheFileZoomsWithCtrlScrollAndTakesASecondLaunchsFile)
{
    QApplication::setQuitOnLastWindowClosed(false);
    // This window is not about the first-run welcome, which would cover it.
    UserDefaults::standard().setBool(WelcomeSheetView::kDidShowWelcomeKey, true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = writePdf(dir, QStringLiteral("Quarterly Report.pdf"),
                                   {QStringLiteral("WWWW MMMM WWWW MMMM WWWW MMMM WWWW")}, 3);
    const QString second = writePdf(dir, QStringLiteral("Second.pdf"), {QStringLiteral("Another file")}, 1);

    SingleInstance instance(dir.filePath(QStringLiteral("instance.socket")));
    ASSERT_TRUE(instance.claim({first}));
    ASSERT_TRUE(instance.isListening());
    QuillMarkDeskApp application;
    instance.setReceiver([&](const QStringList &files) { application.receiveHandedFiles(files); });
    DocumentWindow *window = application.start({first});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The title names the file and the canvas shows its first page, fitted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("Quarterly Report.pdf[*]"); }))
        << window->windowTitle().toStdString();
    PDFKitRepresentedView *area = window->content()->documentArea();
    ASSERT_TRUE(area);
    MarkupPDFView *canvas = area->canvas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->didInitialFit(); }));
    EXPECT_TRUE(canvas->autoScales());
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->pendingRenderCount() == 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return darkPixels(canvas->viewport()->grab().toImage()) > 200; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->appState()->activePDFView() == canvas; }));

    // Ctrl + one wheel notch over the page zooms in by 15 % about the pointer; the tab's
    // zoom percentage follows.
    const double before = canvas->scaleFactor();
    const QPointF pointer(canvas->viewport()->width() / 2.0, 200);
    const auto page = canvas->pageForPoint(pointer, true);
    ASSERT_TRUE(page);
    const Point under = canvas->convertPointToPage(pointer, *page);
    QWheelEvent wheel(pointer, canvas->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas->viewport(), &wheel);
    EXPECT_NEAR(canvas->scaleFactor(), before * 1.15, 1e-9);
    EXPECT_FALSE(canvas->autoScales());
    const QPointF now = canvas->convertPointFromPage(under, *page);
    EXPECT_NEAR(now.x(), pointer.x(), 1.0);
    EXPECT_NEAR(now.y(), pointer.y(), 1.0);
    const int percent = int(std::round(canvas->scaleFactor() * 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->appState()->activeTab()->zoomPercent() == percent; }))
        << window->appState()->activeTab()->zoomPercent() << " for " << percent;

    // A second launch with another PDF: it hands the file over and would exit; this
    // instance opens it in a new window, since the first one shows a document.
    SingleInstance secondLaunch(instance.socket());
    EXPECT_FALSE(secondLaunch.claim({second}));
    EXPECT_FALSE(secondLaunch.isListening());
    DocumentWindow *opened = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto &[w, state] : WindowRegistry::shared().liveEntries()) {
            const auto tab = state->activeTab();
            if (tab && tab->title() == QStringLiteral("Second.pdf"))
                opened = qobject_cast<DocumentWindow *>(w);
        }
        return opened != nullptr;
    }));
    EXPECT_NE(opened, window);
    EXPECT_EQ(window->appState()->activeTab()->title(), QStringLiteral("Quarterly Report.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->windowTitle() == QStringLiteral("Second.pdf[*]"); }))
        << opened->windowTitle().toStdString();

    DocumentWindow::setQuitConfirmed(true);
    QApplication::closeAllWindows();
    DocumentWindow::setQuitConfirmed(false);
}

} // namespace
