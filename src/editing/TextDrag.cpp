// Selecting a text block with a press and moving it by dragging: within its page, or onto
// another page as one step over both pages. The press selects the block even when the
// pointer never moves.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentPreviews.h"
#include "engine/PDFiumTextMove.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// How far a drag must go, in view points, before it counts as a move.
constexpr double kDragThresholdView = 4;
// Margin of the change rectangles around the old and the new place of a moved block.
constexpr double kMoveMargin = 4;
// A moved block is found again when it lies this close (edge distance) to where it went.
constexpr double kRefindLimit = 12;

// The share of a text's box inside a moved block's that makes it part of the block.
constexpr double kInsideShare = 0.8;

// The block's runs with those of other text drawn inside its box (a mark raised over a
// name, a letter of a logo set apart): the user sees them in the block, so they go with it.
QList<PDFiumTextRef> refsMovedWith(const EditableComponent &component, const QList<EditableComponent> &others)
{
    QList<PDFiumTextRef> refs = component.pdfiumRefs;
    for (const EditableComponent &other : others) {
        if (other.kind() != EditableComponentKind::text || other.id() == component.id())
            continue;
        // Most of it inside: a copy drawn a point off the block's own (a shadow, a bolder
        // stroke) is inside too.
        const Rect inside = component.bounds.intersection(other.bounds);
        if (inside.isEmpty() || inside.width() * inside.height() < kInsideShare * other.bounds.width() * other.bounds.height())
            continue;
        for (const PDFiumTextRef &ref : other.pdfiumRefs)
            if (std::none_of(refs.begin(), refs.end(), [&](const PDFiumTextRef &r) { return r.boundsMatch(ref.bounds) && r.text == ref.text; }))
                refs.append(ref);
    }
    return refs;
}

} // namespace

void ComponentEditingController::beginTextDrag(const EditableComponent &component,
                                               const std::shared_ptr<PdfPage> &page, QPointF viewPoint)
{
    if (!host_)
        return;
    const bool hadShape = selectedShape_.has_value();
    selectedShape_.reset();
    shapeDrag_.reset();
    if (hadShape)
        publishNoPageSelection();
    selectedText_ = TextSelection{component, page};
    publishSelectedElement(component.id());
    host_->clearSelection();

    TextDrag drag{component, page, host_->convertPointToPage(viewPoint, *page), Point{}, false, std::nullopt, {}, {}};
    if (std::optional<QImage> ghost = textBlockPreviewImage(component, host_->scaleFactor()))
        drag.ghost = std::move(ghost);
    for (const PDFiumTextRef &ref : component.pdfiumRefs)
        drag.coverRects.push_back(ref.bounds.insetBy(-0.8, -0.8));
    drag.coverColor = sampledBackgroundColor(*livePage(page), component.bounds);
    textDrag_ = std::move(drag);
    refreshOverlay();
}

bool ComponentEditingController::updateTextDrag(QPointF viewPoint)
{
    if (!textDrag_ || !host_)
        return false;
    const Point point = host_->convertPointToPage(viewPoint, *livePage(textDrag_->page));
    const Point offset{point.x - textDrag_->start.x, point.y - textDrag_->start.y};
    if (!textDrag_->moved) {
        const double scale = std::max(0.01, host_->scaleFactor());
        if (std::hypot(offset.x, offset.y) * scale < kDragThresholdView)
            return true;
        textDrag_->moved = true;
    }
    textDrag_->offset = offset;
    refreshOverlay();
    return true;
}

bool ComponentEditingController::endTextDrag(QPointF viewPoint)
{
    if (!textDrag_)
        return false;
    const TextDrag drag = std::move(*textDrag_);
    textDrag_.reset();
    if (!drag.moved || !host_) {
        refreshOverlay();
        return true;
    }
    const std::shared_ptr<PdfPage> source = livePage(drag.page);
    const Rect moved = drag.component.bounds.offsetBy(drag.offset.x, drag.offset.y);
    if (const std::optional<PageDrop> drop = dropOnAnotherPage(source, moved, viewPoint)) {
        moveTextToPage(drag.component, source, drop->page, drop->rect);
        return true;
    }
    const Rect clamped = clampRectToBox(moved, source->bounds(PdfDisplayBox::Crop));
    moveText(drag.component, source, clamped.minX() - drag.component.bounds.minX(),
             clamped.minY() - drag.component.bounds.minY());
    return true;
}

bool ComponentEditingController::moveText(const EditableComponent &component, const std::shared_ptr<PdfPage> &page,
                                          double dx, double dy)
{
    const Rect target = component.bounds.offsetBy(dx, dy);
    const QList<PDFiumTextRef> refs = refsMovedWith(component, store_.components(page, false));
    const std::shared_ptr<PdfPage> rewritten = rewritePage(
        page, QStringLiteral("Move Text"),
        {component.bounds.insetBy(-kMoveMargin, -kMoveMargin), target.insetBy(-kMoveMargin, -kMoveMargin)},
        [refs, dx, dy](const QByteArray &bytes, int index) {
            return PDFiumTextEngine::resizeText(refs, index, bytes, 1, dx, dy);
        });
    if (!rewritten) {
        alertRefusedRewrite(QStringLiteral("This text can't be moved safely"),
                            QStringLiteral("This text couldn't be moved"));
        refreshOverlay();
        return false;
    }
    selectTextAfterRewrite(rewritten, target, kRefindLimit);
    return true;
}

bool ComponentEditingController::moveTextToPage(const EditableComponent &component,
                                                const std::shared_ptr<PdfPage> &source,
                                                const std::shared_ptr<PdfPage> &target, const Rect &rect)
{
    const double dx = rect.minX() - component.bounds.minX();
    const double dy = rect.minY() - component.bounds.minY();
    const QList<PDFiumTextRef> refs = refsMovedWith(component, store_.components(source, false));
    const std::vector<std::shared_ptr<PdfPage>> rewritten = rewritePages(
        {source, target}, QStringLiteral("Move Text to Another Page"),
        {{component.bounds.insetBy(-kMoveMargin, -kMoveMargin)}, {rect.insetBy(-kMoveMargin, -kMoveMargin)}},
        [refs, dx, dy](const QByteArray &bytes, const QList<int> &indices) -> std::optional<QByteArray> {
            if (indices.size() != 2)
                return std::nullopt;
            return PDFiumTextEngine::moveText(refs, indices[0], indices[1], bytes, dx, dy);
        });
    if (rewritten.size() != 2) {
        showRewriteFailure(QStringLiteral("This text couldn't be moved to another page"));
        refreshOverlay();
        return false;
    }
    selectTextAfterRewrite(rewritten[1], rect, kRefindLimit);
    return true;
}

std::optional<EditableComponent> ComponentEditingController::findTextAgain(const std::shared_ptr<PdfPage> &page,
                                                                           const Rect &expected, double limit)
{
    std::optional<EditableComponent> best;
    double bestDistance = 0;
    for (const EditableComponent &candidate : store_.components(page, true)) {
        if (candidate.kind() != EditableComponentKind::text)
            continue;
        const double distance = edgeDistance(candidate.bounds, expected);
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance >= limit)
        return std::nullopt;
    return best;
}

void ComponentEditingController::selectTextAfterRewrite(const std::shared_ptr<PdfPage> &page, const Rect &expected,
                                                         double limit)
{
    if (const std::optional<EditableComponent> found = findTextAgain(page, expected, limit)) {
        selectedText_ = TextSelection{*found, page};
        publishSelectedElement(found->id());
        refreshOverlay();
        return;
    }
    clearSelection();
}

} // namespace qmd
