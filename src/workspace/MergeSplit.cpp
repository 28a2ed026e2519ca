// New files made from whole documents: several files merged into one, and the active
// document split into one file per page. Neither touches an open document, its dirty flag
// or its history.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/FolderPanel.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"
#include "workspace/AppState.h"
#include "workspace/PasswordPrompt.h"
#include "workspace/ShowAlert.h"

#include <QDir>
#include <QFileInfo>

namespace qmd {

namespace {

bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link counts: writing there would follow it.
    return info.exists() || info.isSymLink();
}

// "Page N.pdf", or when something is already there the first free "Page N (k).pdf" from
// k = 2: a split never replaces a file the folder already holds.
QString pageFilePath(const QDir &folder, int number)
{
    const QString base = QStringLiteral("Page %1").arg(number);
    QString path = folder.filePath(base + QStringLiteral(".pdf"));
    for (int k = 2; nameTaken(path); ++k)
        path = folder.filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(k));
    return path;
}

} // namespace

void AppState::mergePDFs()
{
    OpenPanelRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.allowsMultipleSelection = true;
    const QStringList chosen = OpenPanel::run(request);
    if (chosen.isEmpty())
        return;

    const std::shared_ptr<PdfDocument> merged = PdfDocument::create();
    int index = 0;
    QStringList leftOut;
    for (const QString &path : chosen) {
        // A protected file is asked for its password; one that cannot be read or stays
        // locked is left out and named afterwards, and the others still merge.
        const PdfOpenResult opened = PdfDocument::open(path);
        if (!opened || !promptForPassword(*opened.document)) {
            leftOut << QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName());
            continue;
        }
        for (int k = 0; k < opened.document->pageCount(); ++k) {
            const auto page = opened.document->page(k);
            if (page && merged->insertPage(page, index))
                ++index;
        }
    }
    if (!leftOut.isEmpty())
        showAlert(QStringLiteral("Some Files Were Left Out"),
                  QStringLiteral("These files are not readable PDFs or were not unlocked, so they are not merged: %1.")
                      .arg(leftOut.join(QStringLiteral(", "))),
                  AlertStyle::warning);
    if (merged->pageCount() == 0) {
        showSaveFailedAlert(PDFSaveError::mergeProducedNoPages);
        return;
    }

    SavePanelRequest save;
    save.suggestedName = QStringLiteral("Merged.pdf");
    save.allowedExtension = QStringLiteral("pdf");
    const std::optional<QString> destination = SavePanel::run(save);
    if (!destination)
        return;
    if (const auto error = writeSafely(*merged, QFileInfo(*destination).absoluteFilePath(), merged->pageCount()))
        showSaveFailedAlert(*error);
}

void AppState::splitIntoPages()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument() || tab->pdfDocument()->pageCount() == 0)
        return;
    FolderPanelRequest request;
    request.prompt = QStringLiteral("Choose Folder");
    request.canCreateDirectories = true;
    const std::optional<QString> chosen = FolderPanel::run(request);
    if (!chosen)
        return;

    const QDir folder(QFileInfo(*chosen).absoluteFilePath());
    const PdfDocument &document = *tab->pdfDocument();
    for (int k = 0; k < document.pageCount(); ++k) {
        const auto page = document.page(k);
        if (!page)
            continue;
        // The open document's page goes into the new document as a copy.
        const std::shared_ptr<PdfDocument> single = PdfDocument::create();
        if (!single->insertPage(page, 0)) {
            showSaveFailedAlert(PDFSaveError::writeFailed);
            return;
        }
        // Files written so far stay; the pages after a failure are not written.
        if (const auto error = writeSafely(*single, pageFilePath(folder, k + 1), 1)) {
            showSaveFailedAlert(*error);
            return;
        }
    }
}

} // namespace qmd
