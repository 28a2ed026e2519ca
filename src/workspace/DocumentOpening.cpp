// Putting a document into a window and taking it out: the Open panel, opening a file with
// its password (or bringing forward the window that already shows it), the save prompt,
// creating a blank document and closing.

#include "platform/loader/StartupTimes.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/PasswordPrompt.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>

#include <algorithm>

namespace qmd {

namespace {

AppState::WindowShowingFile &windowShowingFile()
{
    static AppState::WindowShowingFile finder;
    return finder;
}

} // namespace

void AppState::setWindowShowingFile(WindowShowingFile finder)
{
    windowShowingFile() = std::move(finder);
}

void AppState::openChosenFile(const QString &path)
{
    // Two windows on one file would each write it, the later save over the earlier one's.
    if (const WindowShowingFile &finder = windowShowingFile(); finder && finder(path))
        return;
    if (confirmSaveChanges(QStringLiteral("open a new file")))
        open(path);
}

void AppState::openDocumentPanel()
{
    OpenPanelRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.allowsMultipleSelection = false;
    const QStringList chosen = OpenPanel::run(request);
    if (!chosen.isEmpty())
        openChosenFile(chosen.first());
}

bool AppState::confirmSaveChanges(const QString &reason)
{
    // Words still in an editor count as changes: applied now, they are asked about and saved.
    endLiveEdits(*this);
    const auto tab = activeTab();
    if (!tab || !tab->isDirty())
        return true;
    AlertRequest request;
    request.messageText = QStringLiteral("Save changes to \"%1\"?").arg(tab->title());
    request.informativeText = QStringLiteral("Your changes will be lost if you %1 without saving.").arg(reason);
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    switch (Alert::run(request).button) {
    case 0:
        // A failed or abandoned save leaves the document dirty and stops the action.
        save();
        return !tab->isDirty();
    case 1:
        return true;
    default:
        return false;
    }
}

void AppState::open(const QString &path)
{
    // Files are read directly: there is no sandbox whose access would have to be granted
    // and given back, so the document never holds such access.
    const QFileInfo info(path);
    const QString absolutePath = info.absoluteFilePath();
    const auto refuse = [] {
        showAlert(QStringLiteral("Unable to Open This PDF"),
                  QStringLiteral("The file may be corrupted, or isn't a valid PDF."), AlertStyle::warning);
    };
    if (info.suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0) {
        refuse();
        return;
    }
    const PdfOpenResult opened = PdfDocument::open(absolutePath);
    if (!opened) {
        refuse();
        return;
    }
    if (opened.document->isLocked() && !promptForPassword(*opened.document))
        return;

    const auto tab = PDFTabDocument::create(info.fileName(), opened.document, absolutePath);
    tab->setHoldsSecurityScope(false);
    installDocument(tab);
    clearSearch();
    setCoverModeNotice(false);
    setRewriteNotice(false);
    noteRecentDocument(absolutePath);
    refreshRecents();
    startup::mark("opened");
}

void AppState::createNewDocument(int pageCount, const DocumentBuilder &makeDocument)
{
    if (!confirmSaveChanges(QStringLiteral("create a new document")))
        return;
    if (pageCount > kLargeNewDocumentPageCount) {
        AlertRequest request;
        request.messageText = QStringLiteral("Create %1 Pages?").arg(pageCount);
        request.informativeText =
            QStringLiteral("That's a lot of pages to generate at once \u2014 this may take a moment.");
        request.style = AlertStyle::informational;
        request.buttons = {QStringLiteral("Create"), QStringLiteral("Cancel")};
        if (Alert::run(request).button != 0)
            return;
    }
    const std::shared_ptr<PdfDocument> document = makeDocument ? makeDocument() : nullptr;
    if (!document || document->pageCount() == 0) {
        showAlert(QStringLiteral("Unable to Create PDF"),
                  QStringLiteral("That page configuration didn't produce any pages \u2014 check the page size."),
                  AlertStyle::warning);
        return;
    }
    clearSearch();
    setCoverModeNotice(false);
    setRewriteNotice(false);
    installDocument(PDFTabDocument::create(QStringLiteral("Untitled.pdf"), document));
}

void AppState::closeTab(const PDFTabDocument &document)
{
    // The caller's reference may be to the last owner of the document: keep only its id.
    const QUuid id = document.id();
    std::vector<std::shared_ptr<PDFTabDocument>> remaining = openTabs_;
    std::erase_if(remaining, [&](const auto &tab) { return tab && tab->id() == id; });
    setOpenTabs(std::move(remaining));
    if (activeTabID_ == id)
        setActiveTabID(openTabs_.empty() ? std::nullopt : std::optional<QUuid>(openTabs_.front()->id()));
}

void AppState::installDocument(const std::shared_ptr<PDFTabDocument> &tab)
{
    setOpenTabs({tab});
    setActiveTabID(tab->id());
    observeHistory(*tab);
}

} // namespace qmd
