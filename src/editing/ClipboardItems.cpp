// Copying page items to the clipboard in a private form that keeps fonts, colours, positions
// and path geometry, pasting them back as real page content, and duplicating in place.
// Whatever is read from the clipboard may come from any program: it passes the clip
// model's strict decoding or is ignored.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumPaste.h"
#include "engine/PDFiumTextMove.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AnnotationTool.h"
#include "workspace/PageIdentity.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>

namespace qmd {

// The clipboard format that copy() writes and paste() insists on; text from other programs without
// it is left alone.
const QString ComponentEditingController::kPdfItemsType = QStringLiteral("com.bexlor.quillmarkdesk.pdf-items");

namespace {

// Shared by every window: repeated pastes of one copy onto its own page step further on.
struct PasteState {
    // Kept to compare its token with that of the clip being pasted; the content pasted comes from
    // the clipboard itself.
    std::optional<PDFiumClip> lastCopiedClip;
    // Weak, so remembering a copy does not keep a closed document alive.
    std::weak_ptr<PdfDocument> lastCopiedDocument;
    int pasteRepeatCount = 0;
};

PasteState &pasteState()
{
    static PasteState state;
    return state;
}

constexpr double kRepeatStep = 14;

// Edges are compared with a tolerance of one point, because bounds read again after the page is
// rewritten need not match to the last digit.
bool sameEdges(const Rect &a, const Rect &b)
{
    return std::abs(a.minX() - b.minX()) < 1 && std::abs(a.maxX() - b.maxX()) < 1 && std::abs(a.minY() - b.minY()) < 1
           && std::abs(a.maxY() - b.maxY()) < 1;
}

bool isNew(const Rect &bounds, const QList<Rect> &before)
{
    return std::none_of(before.begin(), before.end(), [&](const Rect &old) { return sameEdges(old, bounds); });
}

} // namespace

// Gathers what is selected into one form for copy() and duplicate(). A group comes first, then a
// single shape, then a single text, and a text counts only if it has engine references, since the
// clip is built from those.
std::optional<ComponentEditingController::ClipboardSelection> ComponentEditingController::clipboardSelection() const
{
    if (group_) {
        ClipboardSelection selection{livePage(group_->page), {}, {}};
        for (const GroupMember &member : group_->members) {
            if (const auto *shape = std::get_if<PDFiumShapeInfo>(&member))
                selection.shapes.append(*shape);
            else
                selection.texts.append(std::get<EditableComponent>(member));
        }
        return selection;
    }
    if (selectedShape_)
        return ClipboardSelection{livePage(selectedShape_->page), {}, {selectedShape_->shape}};
    if (selectedText_ && !selectedText_->component.pdfiumRefs.isEmpty())
        return ClipboardSelection{livePage(selectedText_->page), {selectedText_->component}, {}};
    return std::nullopt;
}

// Turns the selection into a self-contained clip by reading the items from the engine's bytes of
// the document. Gives nothing while a text is being edited, when the document, its bytes or the
// page cannot be had, or when no item could be read.
std::optional<PDFiumClip> ComponentEditingController::makeClip() const
{
    const std::shared_ptr<PdfDocument> document = host_ ? host_->document() : nullptr;
    const std::optional<ClipboardSelection> selection = clipboardSelection();
    if (isEditing() || !document || !selection)
        return std::nullopt;
    const std::optional<QByteArray> bytes = engineBytes();
    const std::optional<int> pageIndex = document->index(*selection->page);
    if (!bytes || !pageIndex)
        return std::nullopt;

    QList<PDFiumTextRef> refs;
    // Starts as the null rectangle and grows with each item taken; it becomes the clip's bounds,
    // from which placeClip() works out the shift.
    Rect bounds = Rect::null();
    for (const EditableComponent &text : selection->texts) {
        refs += text.pdfiumRefs;
        bounds = bounds.unionWith(text.bounds);
    }
    QList<PDFiumShapeInfo> shapes;
    for (const PDFiumShapeInfo &shape : selection->shapes) {
        // Images are left out of the clip and do not widen its bounds, so a selection of images
        // alone yields no clip.
        if (shape.isImage)
            continue;
        shapes.append(shape);
        bounds = bounds.unionWith(shape.bounds);
    }

    if (!PDFiumLibrary::shared().functions())
        return std::nullopt;
    const std::unique_ptr<PDFiumDocument> engine = PDFiumDocument::open(*bytes);
    // The index comes from the document on screen, so it is checked against the engine's own page
    // count before a page is loaded.
    if (!engine || *pageIndex >= engine->pageCount())
        return std::nullopt;
    EnginePageOwner page = engine->loadPage(*pageIndex);
    if (!page)
        return std::nullopt;
    PDFiumClip clip;
    if (!refs.isEmpty())
        clip.texts = PDFiumTextEngine::clipTexts(refs, *pageIndex, *engine);
    if (!shapes.isEmpty())
        clip.shapes = clipShapes(shapes, page.get(), engine->fn());
    // The page has to be closed before the engine document it came from; the early returns above
    // keep that order too, as `page` is declared after `engine`.
    page.reset();
    if ((clip.texts.isEmpty() && clip.shapes.isEmpty()) || bounds.isNull())
        return std::nullopt;
    // A fresh token for each clip lets paste() recognise the very copy made last, even if two
    // copies hold the same items.
    clip.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    clip.sourcePageIndex = *pageIndex;
    clip.bounds = PDFiumClipRect{bounds.minX(), bounds.minY(), bounds.width(), bounds.height()};
    return clip;
}

bool ComponentEditingController::copy()
{
    const std::optional<PDFiumClip> clip = makeClip();
    if (!clip || !host_ || !host_->document())
        return false;
    auto *data = new QMimeData;
    if (const std::optional<QByteArray> json = encodeClip(*clip))
        data->setData(kPdfItemsType, *json);
    // Plain text goes along for programs that do not know the private format, one line break
    // between texts.
    if (!clip->texts.isEmpty()) {
        QStringList texts;
        for (const PDFiumClipText &text : clip->texts)
            texts.append(text.text);
        data->setText(texts.join(QLatin1Char('\n')));
    }
    // The clipboard takes ownership of `data`, which must not be used or deleted after this.
    QGuiApplication::clipboard()->setMimeData(data);
    PasteState &state = pasteState();
    state.lastCopiedClip = clip;
    state.lastCopiedDocument = host_->document();
    // A new copy starts the stepping over.
    state.pasteRepeatCount = 0;
    return true;
}

// Puts the clipboard's items on the page most in view. True means a valid clip was found and
// handed to placeClip(), which reports a failed rewrite to the user itself.
bool ComponentEditingController::paste()
{
    if (!host_ || activeTool() != AnnotationTool::select || isEditing())
        return false;
    const std::shared_ptr<PdfDocument> document = host_->document();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!document || !data || !data->hasFormat(kPdfItemsType))
        return false;
    const std::optional<PDFiumClip> clip = decodeClip(data->data(kPdfItemsType));
    if (!clip || (clip->texts.isEmpty() && clip->shapes.isEmpty()))
        return false;
    const std::optional<int> index = host_->mostVisiblePageIndex();
    const std::shared_ptr<PdfPage> target = index ? document->page(*index) : nullptr;
    if (!target)
        return false;

    PasteState &state = pasteState();
    // Stays zero on another page, in another document or for a clip not copied last here: the
    // items then keep their original coordinates.
    double offset = 0;
    if (state.lastCopiedClip && state.lastCopiedClip->token == clip->token
        && state.lastCopiedDocument.lock() == document && *index == clip->sourcePageIndex) {
        ++state.pasteRepeatCount;
        // The first paste onto the source page is shifted by 14, the second by 28, the third by
        // 42, so the copies do not cover each other.
        offset = kRepeatStep * state.pasteRepeatCount;
    }
    // The vertical offset is negative because y grows upwards on a PDF page: the copy lands to the
    // right and below.
    placeClip(*clip, livePage(target), QStringLiteral("Paste"), offset, -offset);
    return true;
}

// Works from a clip made on the spot and touches neither the clipboard nor the paste state, so the
// shift is one step from the selected items each time. An edit in progress stops it through
// makeClip().
bool ComponentEditingController::duplicate()
{
    if (!host_ || activeTool() != AnnotationTool::select)
        return false;
    const std::optional<ClipboardSelection> selection = clipboardSelection();
    const std::optional<PDFiumClip> clip = selection ? makeClip() : std::nullopt;
    if (!clip)
        return false;
    placeClip(*clip, selection->page, QStringLiteral("Duplicate"), kRepeatStep, -kRepeatStep);
    return true;
}

// Writes the clip into the page, then finds the new items by comparing bounds before and after, as
// the rewrite hands back only a page.
void ComponentEditingController::placeClip(const PDFiumClip &clip, const std::shared_ptr<PdfPage> &page,
                                           const QString &actionName, double dx, double dy)
{
    if (!host_ || !host_->document() || !page)
        return;
    const Rect origin(clip.bounds.x, clip.bounds.y, clip.bounds.width, clip.bounds.height);
    const Rect placed = clampRectToBox(origin.offsetBy(dx, dy), page->bounds(PdfDisplayBox::Crop));
    // The shift is taken from the clamped rectangle, so the items move by what the crop box left
    // of the requested offset and keep their places relative to each other.
    const double effectiveDx = placed.minX() - origin.minX();
    const double effectiveDy = placed.minY() - origin.minY();

    // The bounds must be noted before the rewrite, or the new items could not be told from the old
    // ones.
    QList<Rect> textsBefore;
    for (const EditableComponent &component : store_.components(page, true)) {
        if (component.kind() == EditableComponentKind::text && !component.pdfiumRefs.isEmpty())
            textsBefore.append(component.bounds);
    }
    QList<Rect> shapesBefore;
    for (const PDFiumShapeInfo &shape : store_.shapes(page))
        shapesBefore.append(shape.bounds);

    const std::shared_ptr<PdfPage> rewritten =
        rewritePage(page, actionName, {placed.insetBy(-4, -4)},
                    [clip, effectiveDx, effectiveDy](const QByteArray &bytes, int index) {
                        return pasteClip(clip, bytes, index, effectiveDx, effectiveDy);
                    });
    if (!rewritten) {
        showItemsFailure(QStringLiteral("pasted"));
        return;
    }
    QList<GroupMember> created;
    for (const EditableComponent &component : store_.components(rewritten, true)) {
        if (component.kind() == EditableComponentKind::text && !component.pdfiumRefs.isEmpty()
            && isNew(component.bounds, textsBefore))
            created.append(component);
    }
    // Shapes are compared with earlier shapes only, so a pasted shape with the same bounds as a
    // text still counts as new.
    for (const PDFiumShapeInfo &shape : store_.shapes(rewritten)) {
        if (isNew(shape.bounds, shapesBefore))
            created.append(shape);
    }
    setGroup(created, rewritten);
}

} // namespace qmd
