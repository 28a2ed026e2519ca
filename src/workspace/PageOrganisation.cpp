// Changing the page sequence of the active document: rotate, delete, duplicate, insert the
// pages of another file, move, and write the current page to a file of its own. Every change
// of the open document is one named undo step whose actions keep the page objects they move,
// so undo and redo put back the very same pages.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"
#include "workspace/PasswordPrompt.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>

#include <algorithm>

namespace qmd {

namespace {

// The tab is held weakly: the steps live in its own history.
void sendChangeNotice(const std::weak_ptr<PDFTabDocument> &tab)
{
    if (const auto document = tab.lock())
        emit document->changed();
}

// Every page change ends alike: dirty, change notice, then the step. Each undo and redo
// action sends the change notice again after its work.
void finishPageStep(const std::shared_ptr<PDFTabDocument> &tab, const QString &actionName, std::function<void()> undo,
                    std::function<void()> redo)
{
    tab->setIsDirty(true);
    emit tab->changed();
    const std::weak_ptr<PDFTabDocument> weakTab = tab;
    tab->history().registerChange(
        actionName,
        [weakTab, undo = std::move(undo)] {
            undo();
            sendChangeNotice(weakTab);
        },
        [weakTab, redo = std::move(redo)] {
            redo();
            sendChangeNotice(weakTab);
        });
}

// Removes the page object wherever it now stands; nothing when it is not in the document.
void removeByIdentity(PdfDocument &document, const std::shared_ptr<PdfPage> &page)
{
    if (const auto index = document.index(*page))
        document.removePage(*index);
}

int insertionIndex(const PdfDocument &document, int wanted)
{
    return std::clamp(wanted, 0, document.pageCount());
}

} // namespace

void AppState::rotateCurrentPage()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const auto page = tab->pdfDocument()->page(tab->currentPageIndex());
    if (!page)
        return;
    const int before = page->rotation();
    const int after = (before + 90) % 360;
    if (!page->setRotation(after))
        return;
    // Through livePage: the page may have been swapped for a rewritten copy since.
    finishPageStep(
        tab, QStringLiteral("Rotate Page"), [page, before] { livePage(page)->setRotation(before); },
        [page, after] { livePage(page)->setRotation(after); });
}

void AppState::deleteCurrentPage()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const int count = document->pageCount();
    const int index = tab->currentPageIndex();
    const auto page = count > 0 ? document->page(index) : nullptr;
    if (!page)
        return;

    AlertRequest request;
    request.messageText = QStringLiteral("Delete page %1?").arg(index + 1);
    request.informativeText =
        count == 1 ? QStringLiteral("This is the only page, so the document will be left empty. You can undo this "
                                    "with Edit \u25B8 Undo (Ctrl+Z).")
                   : QStringLiteral("Are you sure you want to delete this page? You can undo this with Edit \u25B8 "
                                    "Undo (Ctrl+Z).");
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    if (Alert::run(request).button != 1)
        return;

    if (!document->removePage(index))
        return;
    tab->setCurrentPageIndex(std::max(0, std::min(document->pageCount() - 1, index)));
    finishPageStep(
        tab, QStringLiteral("Delete Page"),
        [document, page, index] { document->insertPage(page, insertionIndex(*document, index)); },
        [document, page] { removeByIdentity(*document, page); });
}

void AppState::duplicateCurrentPage()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const int current = tab->currentPageIndex();
    const auto page = document->page(current);
    if (!page)
        return;
    // A copy within the document: it shares the page's content and resources (a picture
    // stays one object), its links keep their targets and its annotations are its own.
    const auto copy = document->insertPage(page, insertionIndex(*document, current + 1));
    if (!copy)
        return;
    finishPageStep(
        tab, QStringLiteral("Duplicate Page"), [document, copy] { removeByIdentity(*document, copy); },
        [document, copy, current] { document->insertPage(copy, insertionIndex(*document, current + 1)); });
}

void AppState::insertPagesFromFile()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    OpenPanelRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.allowsMultipleSelection = false;
    const QStringList chosen = OpenPanel::run(request);
    if (chosen.isEmpty())
        return;
    // A protected file is asked for its password; Cancel, like an unreadable file, inserts
    // nothing, and the user is told which file that was.
    const PdfOpenResult opened = PdfDocument::open(chosen.first());
    if (!opened || !promptForPassword(*opened.document)) {
        showAlert(QStringLiteral("No Pages Inserted"),
                  QStringLiteral("\u201C%1\u201D is not a readable PDF or was not unlocked, so it was left out.")
                      .arg(QFileInfo(chosen.first()).fileName()),
                  AlertStyle::warning);
        return;
    }

    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const PdfDocument &source = *opened.document;
    const int start = insertionIndex(*document, tab->currentPageIndex() + 1);
    std::vector<std::shared_ptr<PdfPage>> inserted;
    for (int k = 0; k < source.pageCount(); ++k) {
        const auto page = source.page(k);
        if (!page)
            continue;
        auto copy = document->insertPage(page, insertionIndex(*document, start + k));
        if (!copy) {
            // All or nothing: the pages already in go out again.
            for (const auto &done : inserted)
                removeByIdentity(*document, done);
            return;
        }
        inserted.push_back(std::move(copy));
    }
    // A file that gave no page changed nothing, so there is nothing to undo.
    if (inserted.empty())
        return;
    finishPageStep(
        tab, QStringLiteral("Insert Pages"),
        [document, inserted] {
            for (const auto &page : inserted)
                removeByIdentity(*document, page);
        },
        [document, inserted, start] {
            for (size_t k = 0; k < inserted.size(); ++k)
                document->insertPage(inserted[k], insertionIndex(*document, start + int(k)));
        });
}

void AppState::reorderPage(int source, int destination)
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const int count = document->pageCount();
    if (source < 0 || source >= count || destination < 0 || destination >= count)
        return;
    const auto page = document->page(source);
    if (!page || !document->movePage(source, destination))
        return;
    // Undo and redo move the page object to their target wherever it stands now; a page
    // that has left the document is not brought back by a move.
    const auto moveTo = [document, page](int target) {
        const auto index = document->index(*page);
        if (index)
            document->movePage(*index, std::clamp(target, 0, document->pageCount() - 1));
    };
    finishPageStep(
        tab, QStringLiteral("Reorder Page"), [moveTo, source] { moveTo(source); },
        [moveTo, destination] { moveTo(destination); });
}

void AppState::extractCurrentPage()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const auto page = tab->pdfDocument()->page(tab->currentPageIndex());
    if (!page)
        return;
    // A page of another document goes in as a copy: the open document keeps its page.
    const std::shared_ptr<PdfDocument> extracted = PdfDocument::create();
    if (!extracted->insertPage(page, 0)) {
        showSaveFailedAlert(PDFSaveError::writeFailed);
        return;
    }
    SavePanelRequest request;
    request.suggestedName = QStringLiteral("Extracted Page.pdf");
    request.allowedExtension = QStringLiteral("pdf");
    const std::optional<QString> chosen = SavePanel::run(request);
    if (!chosen)
        return;
    if (const auto error = writeSafely(*extracted, QFileInfo(*chosen).absoluteFilePath(), extracted->pageCount()))
        showSaveFailedAlert(*error);
}

} // namespace qmd
