// The engine side of shape editing: one drawn path or picture object of a page moved,
// scaled, recoloured or removed on its page by the content writer, or carried to another page
// by the engine, in bytes the guarded rewrite hands in. Any refusal gives nothing, and the
// rewrite then leaves the document as it was.

#include "editing/ComponentEditingController.h"

#include "engine/ContentWriter.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumObjectGroups.h"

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

QByteArray colorOperands(const QColor &color)
{
    return contentNumber(color.redF()) + ' ' + contentNumber(color.greenF()) + ' ' + contentNumber(color.blueF());
}

// A path's new colours and painting operator, or nothing when the change would leave it with
// neither fill nor stroke or asks for a see-through colour (which needs a graphics state the
// writer doesn't add).
struct Restyle {
    QByteArray state;
    QByteArray painting;
    std::optional<double> lineWidth;
};
std::optional<Restyle> restyle(const QByteArray &painting, bool hasLineWidth,
                               const ComponentEditingController::ShapeChange &change)
{
    const bool evenOdd = painting.endsWith('*');
    const bool closes = painting.startsWith('b') || painting == "s";
    bool fill = painting != "S" && painting != "s";
    bool stroke = painting.startsWith('B') || painting.startsWith('b') || painting == "S" || painting == "s";
    Restyle result;
    if (change.fill) {
        fill = change.fill->isValid();
        if (fill && change.fill->alphaF() < 1)
            return std::nullopt;
        if (fill)
            result.state += colorOperands(*change.fill) + " rg\n";
    }
    if (change.stroke) {
        const bool added = !stroke;
        stroke = change.stroke->isValid();
        if (stroke && change.stroke->alphaF() < 1)
            return std::nullopt;
        if (stroke) {
            result.state += colorOperands(*change.stroke) + " RG\n";
            // A border drawn again keeps the width in effect; one without any gets a point.
            if (added && !hasLineWidth)
                result.lineWidth = 1.0;
        }
    }
    if (change.width && stroke)
        result.lineWidth = std::max(*change.width, 0.1);
    if (!fill && !stroke)
        return std::nullopt;
    const QByteArray star = evenOdd ? "*" : "";
    result.painting = fill && stroke ? (closes ? "b" : "B") + star : fill ? "f" + star : (closes ? "s" : "S");
    return result;
}

} // namespace

// A change of one object on its own page is written by the content writer: exactly the
// object's operators are removed, or wrapped in a transform and its new colours; every other
// operator of the page stays as it was. Where the page's content doesn't match the engine's
// objects one for one, the change is refused rather than guessed.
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
    const std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, pageIndex);
    if (!object || !writer || !writer->matchesEngine(page.get(), fn))
        return std::nullopt;
    const int drawing = pageObjectIndex(fn, page.get(), object);
    bool written = false;
    switch (change.kind) {
    case ShapeChange::Kind::move:
        written = writer->wrapDrawing(drawing, ContentMatrix{1, 0, 0, 1, change.dx, change.dy});
        break;
    case ShapeChange::Kind::resize: {
        const Rect &from = shape.bounds;
        const Rect &to = change.rect;
        const double sx = from.width() > 0.01 ? to.width() / from.width() : 1;
        const double sy = from.height() > 0.01 ? to.height() / from.height() : 1;
        // The line keeps the width it shows.
        const std::optional<double> width =
            shape.stroke && shape.strokeWidth > 0 ? std::optional<double>(shape.strokeWidth) : std::nullopt;
        written = writer->wrapDrawing(
            drawing, ContentMatrix{sx, 0, 0, sy, to.minX() - from.minX() * sx, to.minY() - from.minY() * sy}, {}, {},
            width);
        break;
    }
    case ShapeChange::Kind::style: {
        float width = 0;
        const bool hasLineWidth = fn.shape->getStrokeWidth(object, &width) && width > 0;
        const std::optional<Restyle> style =
            shape.isImage ? std::nullopt : restyle(writer->paintingOperator(drawing), hasLineWidth, change);
        written = style && writer->wrapDrawing(drawing, ContentMatrix{}, style->state, style->painting, style->lineWidth);
        break;
    }
    case ShapeChange::Kind::remove:
        written = writer->removeDrawing(drawing);
        break;
    }
    page.reset();
    return written ? writer->write() : std::nullopt;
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
