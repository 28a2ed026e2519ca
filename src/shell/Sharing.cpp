/*
 * Picks a file that stands for the active document and passes it to a desktop program or the
 * clipboard. fileToShare() comes first and yields either the document's own path or that of a
 * fresh copy; the free functions then take that path and know nothing of the workspace. The copies
 * of one ShareFiles object go into a single private folder, created at the first need and kept in
 * folder_.
 */
#include "shell/Sharing.h"

#include "platform/pdf/PdfDocument.h"
#include "shell/DesktopPrograms.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/SafeWrite.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace qmd {

std::optional<QString> ShareFiles::fileToShare(AppState &state)
{
    // Comes before the checks below so that an edit still in progress is settled before the
    // unsaved mark and the pages are read.
    endLiveEdits(state);
    const auto tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return std::nullopt;
    if (tab->fileURL() && !tab->isDirty())
        return tab->fileURL();
    // Later copies reuse the folder, so sharing a document of the same name again leads to the
    // same path. A failed creation leaves folder_ empty, and the next call tries again.
    if (!folder_)
        folder_ = PrivateFolder::create();
    if (!folder_) {
        showSaveFailedAlert(SaveError(PDFSaveError::writeFailed));
        return std::nullopt;
    }
    // Named like the document, so the receiver sees a familiar name; only the name is
    // taken, never a folder part.
    QString name = QFileInfo(tab->fileURL() ? *tab->fileURL() : tab->title()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("Document.pdf");
    // "Report" becomes "Report.pdf" and "v1.2" becomes "v1.2.pdf", while "Plan.PDF" stays as it
    // is.
    if (QFileInfo(name).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0)
        name += QStringLiteral(".pdf");
    const QString path = folder_->filePath(name);
    const PdfDocument &document = *tab->pdfDocument();
    if (const auto error = AppState::writeSafely(document, path, document.pageCount())) {
        showSaveFailedAlert(*error);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ShareFiles::copiesFolder() const
{
    return folder_ ? std::optional<QString>(folder_->path()) : std::nullopt;
}

void openContainingFolder(const QString &path)
{
    startDesktopProgram(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

void sendByEmail(const QString &path)
{
    startDesktopProgram(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path});
}

void copyFileToClipboard(const QString &path)
{
    // The clipboard takes ownership in setMimeData, so the object must not be deleted here.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // The same file URL as text, for programs that paste text but no files.
    data->setText(QUrl::fromLocalFile(path).toString());
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace qmd
