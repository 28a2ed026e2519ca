/*
 * Scans the open document, asks what to take out, then removes the ticked kinds in a fixed order:
 * document info, annotations, and last the personal details. The scan and the counts come before
 * the dialog because its boxes show how many were found, and the same scan result later supplies
 * the texts to search for. Boxes are read back by their position in the accessory list, so that
 * list and the indices used after it must change together. Redaction works on the view's
 * selection, so the matches are put there first.
 */
#include "tools/PrivacyCleanup.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "platform/undo/UndoManager.h"
#include "tools/DocumentInfoRemoval.h"
#include "tools/PersonalDetails.h"
#include "tools/Redaction.h"
#include "workspace/AnnotationSteps.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/ShowAlert.h"

#include <algorithm>
#include <vector>

namespace qmd {

namespace {

QString categoryTitle(PrivacyCategory category)
{
    switch (category) {
    case PrivacyCategory::email: return QStringLiteral("Email addresses");
    case PrivacyCategory::phone: return QStringLiteral("Phone numbers");
    case PrivacyCategory::card: return QStringLiteral("Payment card numbers");
    case PrivacyCategory::idNumber: return QStringLiteral("ID numbers (SSN, Aadhaar, PAN)");
    }
    return {};
}

// A check box that names how many were found; with none it is off and cannot be ticked.
AlertAccessory countedBox(const QString &title, int count, bool onByDefault)
{
    if (count < 1)
        return AlertAccessory::checkBox(title + QStringLiteral(" \u2014 none found"), false, false);
    return AlertAccessory::checkBox(title + QStringLiteral(" \u2014 %1 found").arg(count), onByDefault);
}

// Each kind removed is its own undo step: changes registered in one turn of the event loop
// would otherwise merge into one.
void endStep(PDFTabDocument &tab)
{
    UndoManager &undo = tab.history().undoManager();
    // The group is closed at level 1 alone: at 0 nothing is open, and a deeper level means a
    // nested group that whoever opened it still has to end. Closing it here keeps the next change
    // out of this step.
    if (undo.groupingLevel() == 1)
        undo.endUndoGrouping();
    tab.history().refresh();
}

QString plural(int count, const QString &suffix)
{
    return count == 1 ? QString() : suffix;
}

// Removes every annotation of the types and registers their removal; how many there were.
int removeAnnotations(PDFTabDocument &tab, const QStringList &types)
{
    const std::shared_ptr<PdfDocument> document = tab.pdfDocument();
    // The matches are gathered first and removed afterwards, so no page's annotation list changes
    // while it is being walked. The page is kept beside each annotation so that undo can put it
    // back where it was.
    std::vector<AnnotationPlacement> removed;
    for (int index = 0; index < document->pageCount(); ++index) {
        const std::shared_ptr<PdfPage> page = document->page(index);
        if (!page)
            continue;
        for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
            if (types.contains(annotation->type()))
                removed.emplace_back(annotation, page);
        }
    }
    if (removed.empty())
        return 0;
    sendAnnotationsToLivePages(removed, &PdfPage::removeAnnotation);
    // The removal has already happened above, so this registers the way back and the way to repeat
    // it. Both functions capture the list by value, because the local one is gone before an undo
    // can run.
    tab.history().registerChange(
        QStringLiteral("Remove Notes and Markup"),
        [removed] { sendAnnotationsToLivePages(removed, &PdfPage::addAnnotation); },
        [removed] { sendAnnotationsToLivePages(removed, &PdfPage::removeAnnotation); });
    return int(removed.size());
}

} // namespace

int countAnnotations(const PdfDocument &document, const QStringList &types)
{
    int count = 0;
    for (int index = 0; index < document.pageCount(); ++index) {
        if (const std::shared_ptr<PdfPage> page = document.page(index)) {
            for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations())
                count += types.contains(annotation->type());
        }
    }
    return count;
}

void privacyCleanup(AppState &state)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    PdfView *view = state.activePDFView();
    const std::shared_ptr<PdfDocument> document = tab ? tab->pdfDocument() : nullptr;
    if (!document || !view)
        return;
    const PersonalDetails details = scanPersonalDetails(*document);
    const int notes = countAnnotations(*document, kNoteAnnotationTypes);
    const int markup = countAnnotations(*document, kMarkupAnnotationTypes);

    AlertRequest request;
    request.messageText = QStringLiteral("Privacy Cleanup");
    request.informativeText = QStringLiteral(
        "Choose what to remove before you share this PDF. Everything is checked on this computer; nothing is "
        "uploaded.\n\nBlacked-out text is permanent: each affected page becomes a flat image (no selectable text "
        "on that page). You can undo until you save. Detection is automatic, so review the result.");
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Clean Up"), QStringLiteral("Cancel")};
    request.accessories = {
        AlertAccessory::heading(QStringLiteral("Hidden details")),
        AlertAccessory::checkBox(QStringLiteral("Document info (title, author, subject, keywords, creator)"), true),
        countedBox(QStringLiteral("Sticky notes and comments"), notes, true),
        countedBox(QStringLiteral("Highlights, underlines and strikethroughs"), markup, false),
        AlertAccessory::heading(QStringLiteral("Personal details in the text (blacked out)")),
    };
    // Positions so far are 0 heading, 1 document info, 2 notes, 3 markup and 4 heading, so the
    // first category sits at 5, and email, phone, card and ID number become 5 to 8.
    const size_t firstCategory = request.accessories.size();
    for (const PrivacyCategory category : kPrivacyCategories)
        request.accessories.push_back(countedBox(categoryTitle(category), details.at(category).count, true));
    const AlertResponse response = Alert::run(request);
    if (response.button != 0)
        return;

    QStringList report;
    // Only what really changes the document marks it edited: a clean-up that removed nothing
    // leaves a file that needs no saving.
    bool changed = false;
    // A ticked box is not enough: a document with no info entries gets no undo step, no report
    // line and no edited mark.
    if (response.checked(1) && holdsDocumentInfo(*document)) {
        clearDocumentInfo(*tab);
        changed = true;
        endStep(*tab);
        report << QStringLiteral("document info cleared");
    }

    QStringList types;
    if (response.checked(2))
        types << kNoteAnnotationTypes;
    if (response.checked(3))
        types << kMarkupAnnotationTypes;
    // Both kinds go in one call and so share one undo step and one report line. With neither box
    // ticked the type list is empty and the count is 0, which skips the block.
    if (const int removed = types.isEmpty() ? 0 : removeAnnotations(*tab, types)) {
        endStep(*tab);
        changed = true;
        // Each arg call replaces the lowest numbered marker wherever it occurs, so one call fills
        // both %2: a count of 3 gives "3 notes/markup items removed", and 1 gives "1 note/markup
        // item removed".
        report << QStringLiteral("%1 note%2/markup item%2 removed").arg(removed).arg(plural(removed, QStringLiteral("s")));
    }

    QSet<QString> texts;
    for (size_t i = 0; i < std::size(kPrivacyCategories); ++i) {
        if (!response.checked(firstCategory + i))
            continue;
        // The union is a set, so a text recorded in two categories is searched for once, not
        // twice.
        texts.unite(details.at(kPrivacyCategories[i]).strings);
    }
    bool blackedOut = false;
    if (!texts.isEmpty()) {
        PdfSelection selection;
        // The page of each match, taken before the redaction replaces the pages.
        std::vector<int> matchPages;
        for (const QString &text : texts) {
            // The scan kept texts, not positions, so they are looked up again here; the places
            // found join a single selection that is redacted in one go.
            for (const PdfSelection &match : document->findString(text, PdfFindOption::Literal)) {
                selection.add(match);
                const std::vector<std::shared_ptr<PdfPage>> pages = match.pages();
                // A match is filed under its first page. Without one, or when the document has no
                // index for that page, -1 is stored instead of a page number.
                const std::optional<int> index =
                    pages.empty() || !pages.front() ? std::nullopt : document->index(*pages.front());
                matchPages.push_back(index.value_or(-1));
            }
        }
        if (!selection.isEmpty() && !selection.string().isEmpty()) {
            // The user's selection is saved first, since the redaction reads what is selected in
            // the view and the matches have to take its place.
            const PdfSelection own = view->currentSelection();
            view->setCurrentSelection(selection);
            const RedactionOutcome outcome = redactSelection(state, false);
            // A redaction that replaced no page leaves the matches selected: the user's own
            // selection comes back, so nothing acts on them later.
            if (!outcome.redacted)
                view->setCurrentSelection(own);
            changed = changed || outcome.redacted;
            // Only what was really blacked out is counted: the matches on the pages that were
            // replaced. A refused redaction changed no page.
            const auto covered = std::count_if(matchPages.begin(), matchPages.end(), [&](int page) {
                // With matches on pages 0, 0 and 3 and page 0 alone replaced, 2 are counted.
                return std::find(outcome.pages.begin(), outcome.pages.end(), page) != outcome.pages.end();
            });
            if (outcome.redacted && covered > 0) {
                const int count = int(covered);
                report << QStringLiteral("%1 personal detail%2 blacked out").arg(count).arg(plural(count, QStringLiteral("s")));
                blackedOut = true;
            } else if (!outcome.refusal.isEmpty()) {
                report << QStringLiteral("no personal details blacked out: %1").arg(outcome.refusal);
            } else {
                report << QStringLiteral("no personal details blacked out");
            }
        }
    }

    // The tab is marked edited before the signal goes out, so what listens to it finds the flag
    // already set.
    if (changed) {
        tab->setIsDirty(true);
        emit tab->changed();
    }

    if (report.isEmpty()) {
        showAlert(QStringLiteral("Nothing to Clean"), QStringLiteral("Nothing was selected, or nothing was found to remove."),
                  AlertStyle::informational);
    } else {
        QString text = QStringLiteral("\u2022 ") + report.join(QStringLiteral("\n\u2022 "));
        if (blackedOut)
            text += QStringLiteral("\n\nPlease look through the pages before sharing: automatic detection can miss "
                                   "details written in unusual ways.");
        showAlert(QStringLiteral("Privacy Cleanup Done"), text, AlertStyle::informational);
    }
    view->cancelPendingRequests();
}

} // namespace qmd
