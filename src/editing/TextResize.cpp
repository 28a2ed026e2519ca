// Scaling the selected text block about a corner by dragging one of its corner handles, and
// deleting it. Both rewrite the page's own text objects, so only blocks the engine read
// (those with text references) qualify; cover-mode text is edited in place instead.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentPreviews.h"
#include "engine/PDFiumTextMove.h"
#include "engine/PDFiumTextRewrite.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "workspace/PageIdentity.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Change rectangles reach this far around the old and the new place of the block.
constexpr double kResizeMargin = 4;
// A resize closer to 1 than this is taken as a click on the handle.
constexpr double kNoResize = 0.02;

} // namespace

bool ComponentEditingController::beginTextResize(QPointF viewPoint)
{
    if (!host_ || !selectedText_ || selectedText_->component.pdfiumRefs.isEmpty() || textDrag_)
        return false;
    const EditableComponent &block = selectedText_->component;
    const std::shared_ptr<PdfPage> page = livePage(selectedText_->page);
    const QRectF inView = host_->convertRectFromPage(block.bounds, *page);
    const double radius = std::clamp(0.3 * std::min(inView.width(), inView.height()), 3.0, 8.0);
    const Rect &b = block.bounds;
    // Top-left, top-right, bottom-right, bottom-left; each pairs with the corner across.
    const std::array<Point, 4> corners = {
        {{b.minX(), b.maxY()}, {b.maxX(), b.maxY()}, {b.maxX(), b.minY()}, {b.minX(), b.minY()}}};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const QPointF corner = host_->convertPointFromPage(corners[i], *page);
        if (std::hypot(corner.x() - viewPoint.x(), corner.y() - viewPoint.y()) > radius)
            continue;
        TextResize resize{block, page, corners[(i + 2) % 4], corners[i], 1, std::nullopt, {}, {}};
        if (std::optional<QImage> ghost = textBlockPreviewImage(block, host_->scaleFactor()))
            resize.ghost = std::move(ghost);
        for (const PDFiumTextRef &ref : block.pdfiumRefs)
            resize.coverRects.push_back(ref.bounds.insetBy(-0.8, -0.8));
        resize.coverColor = sampledBackgroundColor(*page, block.bounds);
        textResize_ = std::move(resize);
        refreshOverlay();
        return true;
    }
    return false;
}

bool ComponentEditingController::updateTextResize(QPointF viewPoint)
{
    if (!textResize_ || !host_)
        return false;
    const Point q = host_->convertPointToPage(viewPoint, *livePage(textResize_->page));
    const Point anchor = textResize_->anchor;
    const double dx = textResize_->grabbed.x - anchor.x;
    const double dy = textResize_->grabbed.y - anchor.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 <= 0.01)
        return true;
    // The pointer projected onto the diagonal through the anchor; the scaled font size
    // stays between 4 and 400 points.
    const double t = ((q.x - anchor.x) * dx + (q.y - anchor.y) * dy) / length2;
    const double size = std::max(textResize_->component.fontSize, 1.0);
    textResize_->factor = std::clamp(t, 4 / size, 400 / size);
    refreshOverlay();
    return true;
}

bool ComponentEditingController::endTextResize()
{
    if (!textResize_)
        return false;
    const TextResize resize = std::move(*textResize_);
    textResize_.reset();
    if (std::abs(resize.factor - 1) > kNoResize)
        commitTextResize(resize.component, resize.page, resize.factor, resize.anchor);
    else
        refreshOverlay();
    return true;
}

bool ComponentEditingController::commitTextResize(const EditableComponent &component,
                                                  const std::shared_ptr<PdfPage> &page, double factor, Point anchor)
{
    const Rect &b = component.bounds;
    const Rect target(anchor.x + factor * (b.minX() - anchor.x), anchor.y + factor * (b.minY() - anchor.y),
                      factor * b.width(), factor * b.height());
    const QList<PDFiumTextRef> refs = component.pdfiumRefs;
    const double tx = anchor.x * (1 - factor);
    const double ty = anchor.y * (1 - factor);
    const std::shared_ptr<PdfPage> rewritten = rewritePage(
        page, QStringLiteral("Resize Text"),
        {b.insetBy(-kResizeMargin, -kResizeMargin), target.insetBy(-kResizeMargin, -kResizeMargin)},
        [refs, factor, tx, ty](const QByteArray &bytes, int index) {
            return PDFiumTextEngine::resizeText(refs, index, bytes, factor, tx, ty);
        });
    if (!rewritten) {
        alertRefusedRewrite(QStringLiteral("This text can't be resized safely"),
                            QStringLiteral("This text couldn't be resized"));
        refreshOverlay();
        return false;
    }
    selectTextAfterRewrite(rewritten, target, std::max(0.15 * target.width(), 16.0));
    return true;
}

void ComponentEditingController::deleteSelectedText(const EditableComponent &component,
                                                    const std::shared_ptr<PdfPage> &page)
{
    if (component.pdfiumRefs.isEmpty()) {
        // A long document is never opened in the engine, so its text has no references
        // whatever it looks like; the message names that reason rather than a scan.
        const QString reason =
            store_.exceedsEnginePages()
                ? QStringLiteral("This document has more than %1 pages, which is too long for in-place editing. "
                                 "Double-click the text and clear it instead.")
                      .arg(EditableComponentStore::kMaxEnginePages)
                : QStringLiteral("It was read in cover mode (scanned or unreadable text). Double-click it and clear "
                                 "the text instead.");
        Alert::showMessage(QStringLiteral("This text can't be deleted in place"), reason, AlertStyle::warning, host_);
        return;
    }
    PDFiumEditRequest request;
    request.refs = component.pdfiumRefs;
    request.family = component.family;
    request.bold = component.isBold;
    request.italic = component.isItalic;
    request.fontSize = component.fontSize;
    request.color = Qt::black;
    request.alignment = Qt::AlignLeft;
    request.originX = component.originX;
    request.leftX = component.bounds.minX();
    request.centerX = component.bounds.midX();
    request.rightX = component.bounds.maxX();
    request.firstBaselineY = component.baselineY.value_or(component.bounds.minY());
    request.linePitch = component.linePitch.value_or(1.2 * component.fontSize);
    // No lines: the block's objects go and nothing takes their place.
    const std::shared_ptr<PdfPage> rewritten =
        rewritePage(page, QStringLiteral("Delete Text"), {component.bounds.insetBy(-4, -4)},
                    [request](const QByteArray &bytes, int index) {
                        PDFiumEditRequest onPage = request;
                        onPage.pageIndex = index;
                        return PDFiumTextEngine::apply(bytes, onPage);
                    });
    selectedText_.reset();
    publishSelectedElement(std::nullopt);
    if (!rewritten)
        alertRefusedRewrite(QStringLiteral("This text can't be deleted safely"),
                            QStringLiteral("This text couldn't be deleted"));
    refreshOverlay();
}

} // namespace qmd
