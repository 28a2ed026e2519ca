// Every way a window's document leaves it as a file other than Save — the protected copy, an
// output copy, pages as pictures, a print, the file to share, and the save asked for when
// quitting — ends the edit still under way first, so the file holds it. The edit here is a red
// square that only its ending puts on the page; outside tools look at each file for it.
#include "platform/defaults/UserDefaults.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/FolderPanel.h"
#include "sheets/WelcomeSheetView.h"
#include "shell/DocumentWindow.h"
#include "shell/Sharing.h"
#include "shell/WindowClosing.h"
#include "shell/WindowManagement.h"
#include "support/OutsideJudge.h"
#include "tools/OutputCopies.h"
#include "tools/PagesAsImages.h"
#include "tools/ProtectedPrinting.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

using namespace qmd;
using namespace qmd::test;

namespace {

// Pixels of a picture that are plainly red.
int redPixels(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            red += qRed(line[x]) > 200 && qGreen(line[x]) < 80 && qBlue(line[x]) < 80;
    }
    return red;
}

struct Written {
    QString path;       // the file made: a PDF, or a PNG picture of the first page
    QString password;   // the one that opens a protected PDF
};

TEST(EditUnderWay, EveryCopyPrintShareAndQuitHoldsTheEditStillUnderWay)
{
    UserDefaults::standard().setBool(WelcomeSheetView::kDidShowWelcomeKey, true);
    QApplication::setQuitOnLastWindowClosed(false);
    WindowRegistry::shared().clear();
    WorkspaceFiles files;
    ScriptedUi ui;
    QString folderAnswer;
    FolderPanel::setResponderForTesting([&](const FolderPanelRequest &) -> std::optional<QString> { return folderAnswer; });
    QString printAnswer;
    setPrintDialogResponderForTesting([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setOutputFileName(printAnswer);
        return true;
    });
    ShareFiles sharing;

    const struct {
        const char *way;
        std::function<Written(AppState &, const QString &document)> act;
    } ways[] = {
        {"protected copy",
         [&](AppState &state, const QString &) {
             const QString out = files.path(QStringLiteral("Protected.pdf"));
             ui.savePanelAnswers = {out};
             state.saveWithPassword(QStringLiteral("secret"), QString());
             return Written{out, QStringLiteral("secret")};
         }},
        {"output copy",
         [&](AppState &state, const QString &) {
             const QString out = files.path(QStringLiteral("Compressed.pdf"));
             ui.savePanelAnswers = {out};
             exportCopy(state, 0);
             // The copy is made in the background and ends with its alert.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.alerts.empty(); }, 120000));
             return Written{out, {}};
         }},
        {"pages as pictures",
         [&](AppState &state, const QString &) {
             folderAnswer = files.path(QString());
             exportPagesAsImages(state);
             return Written{QDir(folderAnswer).filePath(pageImageFileName(state.activeTab()->title(), 0)), {}};
         }},
        {"print",
         [&](AppState &state, const QString &) {
             printAnswer = files.path(QStringLiteral("Printed.pdf"));
             print(state);
             return Written{printAnswer, {}};
         }},
        {"file to share",
         [&](AppState &state, const QString &) {
             const std::optional<QString> shared = sharing.fileToShare(state);
             EXPECT_TRUE(shared);
             return Written{shared.value_or(QString()), {}};
         }},
        {"quit, answered Save",
         [&](AppState &, const QString &document) {
             ui.alertAnswers = {pressButton(0)};
             EXPECT_TRUE(WindowRegistry::shared().confirmTermination());
             EXPECT_EQ(ui.alerts.size(), 1u) << "the ended edit is a change to save";
             return Written{document, {}};
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        ui.alerts.clear();
        const QString document = files.write(QStringLiteral("Letters.pdf"), numberedPdf(1, QStringLiteral("Letter")));
        auto *window = new DocumentWindow;
        window->show();
        AppState &state = *window->appState();
        state.open(document);
        drainMainQueue();
        ASSERT_TRUE(state.activeTab());
        const std::shared_ptr<PdfDocument> pdf = state.activeTab()->pdfDocument();
        ASSERT_EQ(redPixels(readOutside(document, 0).picture), 0);

        // The edit under way: when it ends, it is applied as an edit is.
        QObject editor;
        LiveEdits::of(state).add(&editor, [&] {
            auto square = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(150, 300, 200, 200));
            square->setColor(Qt::red);
            square->setInteriorColor(Qt::red);
            pdf->page(0)->addAnnotation(square);
            state.activeTab()->setIsDirty(true);
        });

        const Written written = way.act(state, document);
        QThreadPool::globalInstance()->waitForDone();
        drainMainQueue();
        ASSERT_TRUE(QFile::exists(written.path)) << written.path.toStdString();
        const QImage picture = written.path.endsWith(QStringLiteral(".png"))
            ? QImage(written.path)
            : readOutside(written.path, 0, written.password).picture;
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(redPixels(picture), 1000) << "the edit under way is in the file";
        closeWindowsAsAtQuit({window});
    }
    FolderPanel::setResponderForTesting({});
    setPrintDialogResponderForTesting({});
}

} // namespace
