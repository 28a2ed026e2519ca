/*
 * Puts stamps, sticky notes and signatures on the window's canvas and lists the notes a document
 * already holds. A custom stamp goes from the dialog through customStampText to a picture, which
 * placeStampImage arms like any other picture. Stamps and notes share arm, which leaves the canvas
 * waiting for a click, while addSignature hands its image over for placing at once. The placing
 * functions return without a message when there is no document.
 */
#include "tools/Stamps.h"

#include "canvas/ImageAsset.h"
#include "canvas/MarkupPDFView.h"
#include "canvas/StampPreset.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "workspace/AppState.h"

#include <algorithm>
#include <limits>

namespace qmd {

namespace {

// True only when there is an active tab and it holds a PdfDocument. noteRows dereferences both
// without a further test, so it has to ask here first.
bool hasDocument(const AppState &state)
{
    const auto tab = state.activeTab();
    return tab && tab->pdfDocument();
}

// setSelectedTool emits its signals at once, so directly connected listeners have run before the
// new placement is stored. The canvas is told last, when the placement is already in place.
void arm(AppState &state, MarkupPDFView &canvas, MarkupPDFView::PendingPlacement placement)
{
    state.setSelectedTool(AnnotationTool::select);
    canvas.setPendingPlacement(std::move(placement));
    canvas.pendingPlacementDidChange();
}

} // namespace

// The cast gives null both for no view and for a view of another class, so callers need a single
// test.
MarkupPDFView *markupCanvas(const AppState &state)
{
    return qobject_cast<MarkupPDFView *>(state.activePDFView());
}

const std::array<StampColour, 5> &customStampColours()
{
    static const std::array<StampColour, 5> colours{{
        {QStringLiteral("Red"), QColor::fromRgbF(0.78f, 0.1f, 0.1f)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.05f, 0.5f, 0.2f)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0.1f, 0.3f, 0.8f)},
        {QStringLiteral("Orange"), QColor::fromRgbF(0.9f, 0.45f, 0.05f)},
        {QStringLiteral("Black"), QColor::fromRgbF(0.1f, 0.1f, 0.1f)},
    }};
    return colours;
}

void placeStampImage(AppState &state, const QImage &picture)
{
    MarkupPDFView *canvas = markupCanvas(state);
    if (!hasDocument(state) || !canvas || picture.isNull())
        return;
    arm(state, *canvas, MarkupPDFView::PendingPlacement::stamp(std::make_shared<ImageAsset>(picture)));
}

// Trimming comes first so that leading blanks use up none of the length. The cut comes last
// because upper case can be longer: 24 times "ß" becomes 48 letters "S", of which 24 stay.
QString customStampText(const QString &typed)
{
    return typed.trimmed().toUpper().left(kCustomStampLength);
}

void customStamp(AppState &state)
{
    if (!hasDocument(state))
        return;
    AlertRequest request;
    request.messageText = QStringLiteral("Custom Stamp");
    request.informativeText =
        QStringLiteral("Type the words for the stamp (up to 24 characters), then click on the page to place it.");
    request.style = AlertStyle::informational;
    request.buttons = {QStringLiteral("Continue"), QStringLiteral("Cancel")};
    // The items follow the order of customStampColours, so the selected index picks the colour
    // directly.
    AlertAccessory colours = AlertAccessory::popUpButton({}, 0, 240);
    for (const StampColour &colour : customStampColours())
        colours.items << colour.name;
    // The order matters: the answer is read back by position, the words at 0 and the colour at 1.
    request.accessories = {AlertAccessory::textField({}, QStringLiteral("For example: URGENT"), 240), colours};
    const AlertResponse response = Alert::run(request);
    if (response.button != 0)
        return;
    const QString text = customStampText(response.text(0));
    if (text.isEmpty()) {
        beep();
        return;
    }
    const int last = int(customStampColours().size()) - 1;
    // Keeps the index inside the table: with five colours last is 4, so -1 becomes 0 and 7 becomes
    // 4. Without a second accessory the first colour is used.
    const int chosen = response.accessories.size() > 1 ? std::clamp(response.accessories[1].selectedItem, 0, last) : 0;
    placeStampImage(state, makeStampImage(text, std::nullopt, customStampColours()[size_t(chosen)].colour));
}

void addStickyNote(AppState &state)
{
    MarkupPDFView *canvas = markupCanvas(state);
    if (!hasDocument(state) || !canvas)
        return;
    arm(state, *canvas, MarkupPDFView::PendingPlacement::note());
}

std::vector<NoteRow> noteRows(const AppState &state, int limit)
{
    // The open upper end is cut to the stated page count by the other overload.
    return noteRows(state, limit, 0, std::numeric_limits<int>::max());
}

std::vector<NoteRow> noteRows(const AppState &state, int limit, int from, int to)
{
    std::vector<NoteRow> rows;
    if (!hasDocument(state) || limit <= 0)
        return rows;
    const PdfDocument &document = *state.activeTab()->pdfDocument();
    // The stated count: a page it claims and the file lacks is no page, and checking the count
    // would walk the whole page tree.
    for (int i = std::max(from, 0), end = std::min(to, document.statedPageCount()); i < end; ++i) {
        // Pages without a note in the file aren't made: a long document has thousands.
        if (!document.pageMayHoldAnnotation(i, "Text"))
            continue;
        const auto page = document.page(i);
        if (!page)
            continue;
        for (const auto &annotation : page->annotations()) {
            if (annotation->type() != QLatin1String("Text"))
                continue;
            rows.push_back({QUuid::createUuid(), i, annotation->contents()});
            // Tested after the row is added, which is right because a limit below 1 has already
            // returned.
            if (int(rows.size()) >= limit)
                return rows;
        }
    }
    return rows;
}

void addSignature(AppState &state, const QImage &picture)
{
    if (!hasDocument(state) || picture.isNull())
        return;
    const auto asset = std::make_shared<ImageAsset>(picture);
    state.setSelectedTool(AnnotationTool::select);
    // Without a markup canvas the select tool is still picked, but nothing is placed.
    if (MarkupPDFView *canvas = markupCanvas(state))
        canvas->placeImageAtVisibleCenter(asset, QStringLiteral("Add Signature"), kSignatureWidth);
}

} // namespace qmd
