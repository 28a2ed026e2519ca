/*
 * Renders the active document's pages to PNG files in a chosen folder. After endLiveEdits and the
 * folder panel, takenNames collects the names already in use and mayReplace asks about them in a
 * single question, before the first file is written. exportPage then renders, encodes and writes
 * one page at a time, and a failed page is counted without stopping the run. The check and the
 * writing both get their names from pageImageFileName with the same title; if they differed, files
 * could be replaced without the question.
 */
#include "tools/PagesAsImages.h"

#include "engine/PageBitmap.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FolderPanel.h"
#include "tools/OutputFolder.h"
#include "tools/PrivateFiles.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/ShowAlert.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

namespace qmd {

namespace {

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // An empty array stands for failure, even if the writer had already put some bytes into the
    // buffer.
    return writer.write(image) ? bytes : QByteArray();
}

// True when the page's image was written.
bool exportPage(const PdfDocument &document, int index, const QString &folder, const QString &title)
{
    const std::shared_ptr<PdfPage> page = document.page(index);
    if (!page)
        return false;
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*page, kPageImageMaxSide);
    if (!bitmap || bitmap->image().isNull())
        return false;
    const QByteArray png = encodePng(bitmap->image());
    if (png.isEmpty())
        return false;
    // writeFileAtomically reports success as 0, so the comparison turns that into this method's
    // true.
    return writeFileAtomically(QDir(folder).filePath(pageImageFileName(title, index)), png) == 0;
}

// The page images' names the folder already holds (a dangling link counts: writing there
// would follow it).
QStringList takenNames(const QString &folder, const QString &title, int pageCount)
{
    QStringList taken;
    for (int i = 0; i < pageCount; ++i) {
        const QFileInfo info(QDir(folder).filePath(pageImageFileName(title, i)));
        // exists() follows a link and is false when its target is missing, so a dangling link is
        // only caught by isSymLink().
        if (info.exists() || info.isSymLink())
            taken << info.fileName();
    }
    return taken;
}

// True when nothing would be replaced, or the user agreed to replace it.
bool mayReplace(const QStringList &taken)
{
    if (taken.isEmpty())
        return true;
    AlertRequest request;
    request.messageText = taken.size() == 1
        ? QStringLiteral("Replace \u201C%1\u201D?").arg(taken.front())
        : QStringLiteral("Replace %1 existing files?").arg(taken.size());
    request.informativeText =
        taken.size() == 1
            ? QStringLiteral("A file with this name already exists in the chosen folder. Replacing it overwrites its "
                             "contents, which can't be undone.")
            : QStringLiteral("Files with the names of these page images already exist in the chosen folder, such as "
                             "\u201C%1\u201D. Replacing them overwrites their contents, which can't be undone.")
                  .arg(taken.front());
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    // Button 0 is Replace. Any other answer stops the whole export, including the pages whose
    // names are still free.
    return Alert::run(request).button == 0;
}

} // namespace

QString pageImageFileName(const QString &title, int pageIndex)
{
    // Only the last suffix is cut off: the first page of "Report.v2.pdf" becomes "Report.v2 – Page
    // 1.png".
    return QFileInfo(title).completeBaseName() + QStringLiteral(" \u2013 Page %1.png").arg(pageIndex + 1);
}

void exportPagesAsImages(AppState &state)
{
    // Comes before the tab and its pages are read, so the images show the document as it stands
    // once the edits have ended.
    endLiveEdits(state);
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!tab || tab->pdfDocument()->pageCount() < 1)
        return;
    FolderPanelRequest request;
    request.prompt = QStringLiteral("Export Here");
    request.canCreateDirectories = true;
    request.directory = outputFolderFor(*tab);
    const std::optional<QString> folder = FolderPanel::run(request);
    if (!folder)
        return;
    const PdfDocument &document = *tab->pdfDocument();
    // Title and page count are taken once, so the name check and the writing loop cover the same
    // set of files.
    const QString title = tab->title();
    const int pageCount = document.pageCount();
    // Files of the same names are only replaced with the user's agreement.
    if (!mayReplace(takenNames(*folder, title, pageCount)))
        return;
    int failures = 0;
    for (int i = 0; i < pageCount; ++i) {
        // The loop goes on after a failure: if 2 of 10 pages fail, the other 8 files are written
        // and the alert reports 2.
        if (!exportPage(document, i, *folder, title))
            ++failures;
    }
    if (failures > 0) {
        showAlert(QStringLiteral("Export Finished With Problems"),
                  QStringLiteral("%1 page(s) could not be exported.").arg(failures));
        return;
    }
    showAlert(QStringLiteral("Pages Exported"), QStringLiteral("%1 PNG image(s) were saved.").arg(pageCount),
              AlertStyle::informational);
}

} // namespace qmd
