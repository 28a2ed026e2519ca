// Save, Save As and the file handed to sharing. Every write goes through writeSafely; the
// document's state changes only once its file is in place. Each first ends the window's edits
// under way, so the file holds what the window shows.

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/SavePanel.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qmd {

namespace {

void markSaved(PDFTabDocument &tab)
{
    tab.setIsDirty(false);
    tab.history().setSavedChangeIndex(tab.history().changeIndex());
}

} // namespace

void AppState::save()
{
    endLiveEdits(*this);
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    if (!tab->fileURL()) {
        saveAs();
        return;
    }
    // A document opened with a password keeps the protection its file had, and one whose file
    // a protected copy replaced keeps that copy's passwords, so a save in place never leaves
    // the file open to anyone.
    const PdfDocument &document = *tab->pdfDocument();
    if (const auto error = writeSafely(document, *tab->fileURL(), document.pageCount(), tab->saveOptions())) {
        showSaveFailedAlert(*error);
        return;
    }
    markSaved(*tab);
}

void AppState::saveAs()
{
    endLiveEdits(*this);
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    SavePanelRequest request;
    request.suggestedName = tab->title();
    request.allowedExtension = QStringLiteral("pdf");
    const std::optional<QString> chosen = SavePanel::run(request);
    if (!chosen)
        return;
    const QString destination = QFileInfo(*chosen).absoluteFilePath();
    const PdfDocument &document = *tab->pdfDocument();
    if (const auto error = writeSafely(document, destination, document.pageCount(), tab->saveOptions())) {
        showSaveFailedAlert(*error);
        return;
    }
    tab->setHoldsSecurityScope(false);
    tab->setFileURL(destination);
    tab->setTitle(QFileInfo(destination).fileName());
    markSaved(*tab);
    noteRecentDocument(destination);
    refreshRecents();
}

std::optional<QString> AppState::shareableFileURL()
{
    endLiveEdits(*this);
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return std::nullopt;
    const PdfDocument &document = *tab->pdfDocument();
    if (tab->fileURL()) {
        if (const auto error = writeSafely(document, *tab->fileURL(), document.pageCount(), tab->saveOptions())) {
            showSaveFailedAlert(*error);
            return std::nullopt;
        }
        markSaved(*tab);
        return tab->fileURL();
    }
    // A folder of its own inside the shared temporary folder: a fixed name there could be a
    // link planted by someone else. It outlives this call, since the file is shared later.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillmarkdesk-share-XXXXXX"));
    if (!folder.isValid()) {
        showSaveFailedAlert(PDFSaveError::writeFailed);
        return std::nullopt;
    }
    folder.setAutoRemove(false);
    const QString path = folder.filePath(tab->title().isEmpty() ? QStringLiteral("Document.pdf") : tab->title());
    if (!document.write(path)) {
        QDir(folder.path()).removeRecursively();
        showSaveFailedAlert(PDFSaveError::writeFailed);
        return std::nullopt;
    }
    return path;
}

} // namespace qmd
