// The engine side of shape editing: one drawn path or picture object of a page moved,
// scaled, recoloured or removed, or carried to another page, in a fresh engine document
// opened from the bytes the guarded rewrite hands in. Any refusal gives nothing, and the
// rewrite then leaves the document as it was.

#include "editing/ComponentEditingController.h"

#include "engine/PDFiumDocument.h"

namespace qmd {

namespace {

// Writes the colours back, regenerates the page and closes it; false when regeneration fails.
bool finishPage(const PDFiumLibrary::Functions &fn, EnginePageOwner &page)
{
    PDFiumDocument::reapplyColors(fn, page.get());
    const bool regenerated = fn.generateContent(page.get()) != 0;
    page.reset();
    return regenerated;
}

// A fill or stroke colour in the engine's components.
void setColor(int (*setter)(EnginePageObject, unsigned, unsigned, unsigned, unsigned), EnginePageObject object,
              const QColor &color)
{
    const std::array<std::uint32_t, 4> c = rgbaComponents(color);
    setter(object, c[0], c[1], c[2], c[3]);
}

// Restyles a path; false when the change would leave it with neither fill nor stroke.
bool restyle(const PDFiumLibrary::Functions &fn, EnginePageObject object,
             const ComponentEditingController::ShapeChange &change)
{
    const PDFiumLibrary::ShapeFunctions &shape = *fn.shape;
    int fillMode = 0;
    int stroke = 0;
    if (!shape.getDrawMode(object, &fillMode, &stroke))
        return false;
    const double scale = PDFiumDocument::matrixScale(fn, object);
    if (change.fill) {
        if (!change.fill->isValid()) {
            fillMode = 0;
        } else {
            if (fillMode == 0)
                fillMode = 1;
            setColor(fn.objSetFillColor, object, *change.fill);
        }
    }
    if (change.stroke) {
        if (!change.stroke->isValid()) {
            stroke = 0;
        } else {
            stroke = 1;
            setColor(shape.setStrokeColor, object, *change.stroke);
            float width = 0;
            if (!shape.getStrokeWidth(object, &width) || width <= 0)
                shape.setStrokeWidth(object, float(1 / scale));
        }
    }
    if (change.width && stroke)
        shape.setStrokeWidth(object, float(std::max(*change.width, 0.1) / scale));
    if (fillMode == 0 && !stroke)
        return false;
    return shape.setDrawMode(object, fillMode, stroke) != 0;
}

} // namespace

std::optional<QByteArray> ComponentEditingController::changeShapeInBytes(const QByteArray &bytes, int pageIndex,
                                                                         const PDFiumShapeInfo &shape,
                                                                         const ShapeChange &change)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document || !document->fn().shape || pageIndex < 0 || pageIndex >= document->pageCount())
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    EnginePageOwner page = document->loadPage(pageIndex);
    if (!page)
        return std::nullopt;
    EnginePageObject object = PDFiumDocument::findShapeObject(shape, page.get(), fn);
    if (!object)
        return std::nullopt;
    switch (change.kind) {
    case ShapeChange::Kind::move:
        fn.objTransform(object, 1, 0, 0, 1, change.dx, change.dy);
        break;
    case ShapeChange::Kind::resize: {
        const Rect &from = shape.bounds;
        const Rect &to = change.rect;
        const double sx = from.width() > 0.01 ? to.width() / from.width() : 1;
        const double sy = from.height() > 0.01 ? to.height() / from.height() : 1;
        fn.objTransform(object, sx, 0, 0, sy, to.minX() - from.minX() * sx, to.minY() - from.minY() * sy);
        // The line keeps the width it shows.
        if (shape.stroke && shape.strokeWidth > 0)
            fn.shape->setStrokeWidth(object, float(shape.strokeWidth / PDFiumDocument::matrixScale(fn, object)));
        break;
    }
    case ShapeChange::Kind::style:
        if (shape.isImage || !restyle(fn, object, change))
            return std::nullopt;
        break;
    case ShapeChange::Kind::remove:
        if (!fn.removeObject(page.get(), object))
            return std::nullopt;
        fn.objDestroy(object);
        break;
    }
    if (!finishPage(fn, page))
        return std::nullopt;
    return document->savedData();
}

std::optional<QByteArray> ComponentEditingController::moveShapeInBytes(const QByteArray &bytes, int sourceIndex,
                                                                       int targetIndex, const PDFiumShapeInfo &shape,
                                                                       double dx, double dy)
{
    if (sourceIndex == targetIndex || shape.isImage)
        return std::nullopt;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document || !document->fn().shape)
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    EnginePageOwner target = document->loadPage(targetIndex);
    EnginePageOwner source = document->loadPage(sourceIndex);
    if (!target || !source)
        return std::nullopt;
    EnginePageObject object = PDFiumDocument::findShapeObject(shape, source.get(), fn);
    if (!object || !fn.removeObject(source.get(), object))
        return std::nullopt;
    fn.objTransform(object, 1, 0, 0, 1, dx, dy);
    // The engine owns the object from here on, also when it refuses it.
    if (!fn.insertObject(target.get(), object))
        return std::nullopt;
    if (!finishPage(fn, source) || !finishPage(fn, target))
        return std::nullopt;
    return document->savedData();
}

} // namespace qmd
