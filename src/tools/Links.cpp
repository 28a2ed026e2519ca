/*
 * Turns the canvas's text selection into link annotations, or gives a new address to the links it
 * touches, or removes them. addOrEditLink cuts the selection into one rectangle per line and page,
 * and the links meeting those rectangles decide whether the dialog adds or edits. The typed
 * address passes through normalizedLinkURL before anything on a page changes, so a refused address
 * leaves the document as it was. What was done is collected in one LinkChange that apply replays
 * for undo and redo, so a step made on the pages must also be recorded there.
 */
#include "tools/Links.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDestination.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "workspace/AnnotationSteps.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"

#include <algorithm>
#include <vector>

namespace qmd {

namespace {

// One line's share of the selection on one page; a line reported on two pages gives two segments.
struct Segment {
    std::shared_ptr<PdfPage> page;
    Rect rect;
};

// A link's target before and after a change. The destination is kept as well: giving an
// in-document link an address drops its destination, and undo must bring it back.
struct AddressChange {
    // The same object the page holds, so undo and redo act on the very link that was edited.
    std::shared_ptr<PdfAnnotation> link;
    QUrl previousUrl;
    std::optional<PdfDestination> previousDestination;
    QUrl newUrl;
};

// One run of the command fills added, removed or addresses, not several of them, and the undo
// step's name follows from which one is filled. The undo and redo closures each hold a copy, which
// keeps removed annotations alive until they are put back.
struct LinkChange {
    std::vector<AnnotationPlacement> added;
    std::vector<AnnotationPlacement> removed;
    std::vector<AddressChange> addresses;
};

std::vector<Segment> lineSegments(const PdfSelection &selection)
{
    std::vector<Segment> segments;
    for (const PdfSelection &line : selection.selectionsByLine()) {
        for (const std::shared_ptr<PdfPage> &page : line.pages()) {
            // A missing page gets null bounds too, so one test skips both cases, and the result
            // can be empty.
            const Rect bounds = page ? line.bounds(*page) : Rect::null();
            if (!bounds.isNull())
                segments.push_back(Segment{page, bounds});
        }
    }
    return segments;
}

std::vector<AnnotationPlacement> existingLinks(const std::vector<Segment> &segments)
{
    std::vector<AnnotationPlacement> links;
    for (const Segment &segment : segments) {
        for (const std::shared_ptr<PdfAnnotation> &annotation : segment.page->annotations()) {
            // Touching is enough: a link that overlaps just part of a selected line counts as
            // existing and is changed as a whole.
            if (annotation->type() != QLatin1String("Link") || !annotation->bounds().intersects(segment.rect))
                continue;
            // A link crossing two selected lines is met once per line but must be listed once.
            // Listed twice, its second address change would record the new address as the previous
            // one, and undo would end on that.
            if (std::none_of(links.begin(), links.end(), [&](const auto &known) { return known.first == annotation; }))
                links.emplace_back(annotation, segment.page);
        }
    }
    return links;
}

void apply(const LinkChange &change, bool undo)
{
    // Undo swaps the two operations: what was added is taken off, and what was removed is added
    // again.
    sendAnnotationsToLivePages(change.added, undo ? &PdfPage::removeAnnotation : &PdfPage::addAnnotation);
    sendAnnotationsToLivePages(change.removed, undo ? &PdfPage::addAnnotation : &PdfPage::removeAnnotation);
    for (const AddressChange &address : change.addresses) {
        // An empty previous address means the link had no address to go back to, so undo restores
        // the saved destination, even if that is empty as well.
        if (!undo)
            address.link->setUrl(address.newUrl);
        else if (!address.previousUrl.isEmpty())
            address.link->setUrl(address.previousUrl);
        else
            address.link->setDestination(address.previousDestination);
    }
}

} // namespace

std::optional<QUrl> normalizedLinkURL(const QString &typed)
{
    QString text = typed.trimmed();
    // Tested after trimming, so " example.com " passes while "my site.com" is refused.
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    if (text.contains(QLatin1Char('@')) && !text.contains(QLatin1String("://")) &&
        !text.toLower().startsWith(QLatin1String("mailto:"))) {
        const QUrl mail(QStringLiteral("mailto:") + text, QUrl::StrictMode);
        return mail.isValid() ? std::optional<QUrl>(mail) : std::nullopt;
    }
    if (!text.contains(QLatin1Char(':')))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return url;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (!url.host().contains(QLatin1Char('.')))
        return std::nullopt;
    return url;
}

void addOrEditLink(AppState &state)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    PdfView *view = state.activePDFView();
    if (!tab || !view)
        return;
    const PdfSelection selection = view->currentSelection();
    if (selection.isEmpty() || selection.string().trimmed().isEmpty()) {
        showAlert(QStringLiteral("Select Some Text First"),
                  QStringLiteral("Select the words that should become a link (hold Alt or Ctrl+Alt while dragging "
                                 "with the Select tool), then choose Add or Edit Link again."),
                  AlertStyle::informational);
        return;
    }
    const std::vector<Segment> segments = lineSegments(selection);
    if (segments.empty())
        return;
    const std::vector<AnnotationPlacement> existing = existingLinks(segments);
    const bool editing = !existing.empty();
    QString address;
    // The field starts with the first address found among the touched links; if none has one, it
    // starts blank.
    for (const auto &[link, page] : existing) {
        if (!link->url().isEmpty()) {
            address = link->url().toString();
            break;
        }
    }

    AlertRequest request;
    request.messageText = editing ? QStringLiteral("Edit Link") : QStringLiteral("Add Link");
    request.informativeText = QStringLiteral("Type the web address (or an email address) this text should open.");
    request.style = AlertStyle::informational;
    request.buttons = {editing ? QStringLiteral("Change Link") : QStringLiteral("Add Link"), QStringLiteral("Cancel")};
    if (editing)
        request.buttons << QStringLiteral("Remove Link");
    // The answers are read by position below: text 0 is the address, check box 1 the underline.
    // The box is ticked at first only when adding, and its answer is used only then.
    request.accessories = {AlertAccessory::textField(address, kExampleLinkAddress, 320),
                           AlertAccessory::checkBox(QStringLiteral("Underline the text in blue"), !editing)};
    const AlertResponse response = Alert::run(request);

    LinkChange change;
    if (response.button == 0) {
        const std::optional<QUrl> url = normalizedLinkURL(response.text(0));
        if (!url) {
            showAlert(QStringLiteral("That Address Doesn't Look Right"),
                      QStringLiteral("Type a web address such as %1, or an email address.").arg(kExampleLinkAddress));
            return;
        }
        if (editing) {
            for (const auto &[link, page] : existing) {
                // The old address and destination must be read before setUrl, which drops the
                // destination.
                change.addresses.push_back(AddressChange{link, link->url(), link->destination(), *url});
                link->setUrl(*url);
            }
        } else {
            const bool underline = response.checked(1);
            for (const Segment &segment : segments) {
                // The annotations go on the live page, while the change records segment.page and
                // leaves finding the live page to sendAnnotationsToLivePages when it is replayed.
                const std::shared_ptr<PdfPage> page = livePage(segment.page);
                auto link = std::make_shared<PdfAnnotation>(PdfAnnotationKind::link, segment.rect);
                link->setUrl(*url);
                link->setBorder(PdfBorder{0});
                page->addAnnotation(link);
                change.added.emplace_back(link, segment.page);
                if (underline) {
                    auto line = std::make_shared<PdfAnnotation>(PdfAnnotationKind::underline, segment.rect);
                    line->setColor(kLinkUnderlineColor);
                    page->addAnnotation(line);
                    change.added.emplace_back(line, segment.page);
                }
            }
        }
    } else if (editing && response.button == 2) {
        // Button 2 exists only when editing; Cancel is button 1 and falls through to the plain
        // return below.
        change.removed = existing;
        sendAnnotationsToLivePages(change.removed, &PdfPage::removeAnnotation);
    } else {
        return;
    }

    const QString name = !change.addresses.empty() ? QStringLiteral("Edit Link")
                         : !change.removed.empty()  ? QStringLiteral("Remove Link")
                                                    : QStringLiteral("Add Link");
    // The pages already carry the change here, so the closures serve later replays only: the first
    // undoes, the second redoes.
    tab->history().registerChange(name, [change] { apply(change, true); }, [change] { apply(change, false); });
    tab->setIsDirty(true);
    emit tab->changed();
    view->clearSelection();
    view->viewport()->update();
}

} // namespace qmd
