// The engine side of shape editing: one drawn path or picture object of a page moved,
// scaled, recoloured or removed on its page by the content writer, or carried to another page
// (where the engine composes it anew on top), in bytes the guarded rewrite hands in. Any
// refusal gives nothing, and the rewrite then leaves the document as it was.

#include "editing/ComponentEditingController.h"

#include "engine/ContentWriter.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumObjectGroups.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace qmd {

namespace {

// The resources a content stream names, by kind; nothing when it can't be split.
std::optional<QList<PdfResourceName>> resourcesNamed(const QByteArray &stream)
{
    const std::optional<QList<ContentOperation>> operations = contentOperations(stream, 0);
    if (!operations)
        return std::nullopt;
    static const QHash<QByteArray, QByteArray> kindOf = {
        {"gs", "ExtGState"}, {"Tf", "Font"},      {"Do", "XObject"},  {"sh", "Shading"},
        {"cs", "ColorSpace"}, {"CS", "ColorSpace"}, {"scn", "Pattern"}, {"SCN", "Pattern"},
    };
    QList<PdfResourceName> names;
    for (const ContentOperation &op : *operations) {
        const QByteArray kind = kindOf.value(op.op);
        for (const ContentOperand &operand : op.operands) {
            // Device colour spaces and the pattern space are no resources.
            if (kind.isEmpty() || operand.kind != ContentOperand::Kind::name || operand.text.startsWith("Device")
                || operand.text == "Pattern")
                continue;
            const PdfResourceName name{kind, operand.text};
            if (std::none_of(names.begin(), names.end(),
                             [&](const PdfResourceName &n) { return n.kind == name.kind && n.name == name.name; }))
                names.append(name);
        }
    }
    return names;
}

// The document for the engine to compose a shape of the writer's page on the target page: the
// engine writes it into the target's stream of the number it had on its own page, so a target
// with fewer streams gets empty ones in this copy. Nothing when it can't be written.
std::optional<QByteArray> scratchCopy(const QByteArray &bytes, const ContentWriter &writer,
                                      const PdfPageContent &target, int targetStreams)
{
    int needed = 0;
    for (const ContentOperation &op : writer.page().operations)
        needed = std::max(needed, op.stream + 1);
    if (needed <= targetStreams)
        return bytes;
    QList<PdfContentStreamEdit> edits;
    for (int i = 0; i < needed; ++i)
        edits.append(i < targetStreams ? PdfContentStreamEdit{i, {}} : PdfContentStreamEdit{-1, "\n"});
    return target.writeWithStreams(edits);
}

// What the engine wrote for the shape on the emptied target page: the one stream there that the
// page didn't have and that draws something (the engine may keep or drop the streams it
// emptied). Nothing when that isn't one stream.
std::optional<QByteArray> composedShape(const QList<QByteArray> &written, const QList<QByteArray> &had)
{
    static const QSet<QByteArray> drawing = {"f", "F", "f*", "S", "s", "B", "B*", "b", "b*", "sh", "Do", "BI"};
    std::optional<QByteArray> found;
    for (const QByteArray &stream : written) {
        const std::optional<QList<ContentOperation>> operations = contentOperations(stream, 0);
        if (!operations)
            return std::nullopt;
        const bool draws = std::any_of(operations->begin(), operations->end(),
                                       [](const ContentOperation &op) { return drawing.contains(op.op); });
        if (!draws || had.contains(stream))
            continue;
        if (found)
            return std::nullopt;
        found = stream;
    }
    return found;
}

QByteArray colorOperands(const QColor &color)
{
    return contentNumber(color.redF()) + ' ' + contentNumber(color.greenF()) + ' ' + contentNumber(color.blueF());
}

// A path's new colours and painting operator, or nothing when the change would leave it with
// neither fill nor stroke. A new colour keeps the see-through the path's graphics state gives
// that part (its alpha, 0…255, as the engine reads it): the state stays in effect around the
// new colour, so a colour of another alpha is refused, which would need a graphics state the
// writer doesn't add.
struct Restyle {
    QByteArray state;
    QByteArray painting;
    std::optional<double> lineWidth;
};
std::optional<Restyle> restyle(const QByteArray &painting, bool hasLineWidth,
                               const ComponentEditingController::ShapeChange &change, unsigned fillAlpha,
                               unsigned strokeAlpha)
{
    const bool evenOdd = painting.endsWith('*');
    const bool closes = painting.startsWith('b') || painting == "s";
    bool fill = painting != "S" && painting != "s";
    bool stroke = painting.startsWith('B') || painting.startsWith('b') || painting == "S" || painting == "s";
    Restyle result;
    if (change.fill) {
        fill = change.fill->isValid();
        if (fill && rgbaComponents(*change.fill)[3] != fillAlpha)
            return std::nullopt;
        if (fill)
            result.state += colorOperands(*change.fill) + " rg\n";
    }
    if (change.stroke) {
        const bool added = !stroke;
        stroke = change.stroke->isValid();
        if (stroke && rgbaComponents(*change.stroke)[3] != strokeAlpha)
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
        unsigned r = 0, g = 0, b = 0, fillAlpha = 255, strokeAlpha = 255;
        if (!fn.objGetFillColor(object, &r, &g, &b, &fillAlpha))
            fillAlpha = 255;
        if (!fn.shape->getStrokeColor(object, &r, &g, &b, &strokeAlpha))
            strokeAlpha = 255;
        const std::optional<Restyle> style = shape.isImage
            ? std::nullopt
            : restyle(writer->paintingOperator(drawing), hasLineWidth, change, fillAlpha, strokeAlpha);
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

// A shape carried to another page leaves its own page through the content writer: exactly its
// operators go. The engine composes it anew, with its whole graphics state, on a scratch copy
// of the target page emptied of every other object, so what it writes there is the shape
// alone; that goes on top of the target's own streams, which stay as they were, closed off
// from their state by q … Q, with the few resources it names.
std::optional<QByteArray> ComponentEditingController::moveShapeInBytes(const QByteArray &bytes, int sourceIndex,
                                                                       int targetIndex, const PDFiumShapeInfo &shape,
                                                                       double dx, double dy)
{
    if (sourceIndex == targetIndex || shape.isImage)
        return std::nullopt;
    const std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, sourceIndex);
    const std::unique_ptr<PdfPageContent> targetContent = PdfPageContent::open(bytes, targetIndex);
    const std::optional<QList<QByteArray>> targetStreams = targetContent ? targetContent->streams() : std::nullopt;
    const std::optional<QByteArray> engineCopy = writer && targetStreams
        ? scratchCopy(bytes, *writer, *targetContent, int(targetStreams->size()))
        : std::nullopt;
    const std::unique_ptr<PDFiumDocument> document = engineCopy ? PDFiumDocument::open(*engineCopy) : nullptr;
    if (!document || !document->fn().shape)
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    EnginePageOwner target = document->loadPage(targetIndex);
    EnginePageOwner source = document->loadPage(sourceIndex);
    if (!target || !source || !writer->matchesEngine(source.get(), fn))
        return std::nullopt;
    EnginePageObject object = PDFiumDocument::findShapeObject(shape, source.get(), fn);
    const int drawing = object ? pageObjectIndex(fn, source.get(), object) : -1;
    if (drawing < 0 || !writer->removeDrawing(drawing))
        return std::nullopt;
    const std::optional<QByteArray> removed = writer->write();
    // The engine writes the shape into the target's stream of the number it had on its own
    // page, which starts in the transform the target's streams before it leave.
    const int stream = writer->page().operations[writer->page().drawings[drawing].operation].stream;
    const std::unique_ptr<ContentWriter> landing = removed ? ContentWriter::open(*removed, targetIndex, stream) : nullptr;
    const std::unique_ptr<PdfPageContent> page = removed ? PdfPageContent::open(*removed, targetIndex) : nullptr;
    const std::optional<QList<QByteArray>> own = page ? page->streams() : std::nullopt;
    if (!landing || !own)
        return std::nullopt;

    for (int i = fn.countObjects(target.get()); i-- > 0;) {
        EnginePageObject other = fn.getObject(target.get(), i);
        if (!other || !fn.removeObject(target.get(), other))
            return std::nullopt;
        fn.objDestroy(other);
    }
    if (!fn.removeObject(source.get(), object))
        return std::nullopt;
    fn.objTransform(object, 1, 0, 0, 1, dx, dy);
    // Its colours, written again, reach the new content in device colours the engine writes.
    PDFiumDocument::reapplyColors(fn, object);
    // The engine owns the object from here on, also when it refuses it.
    if (!fn.insertObject(target.get(), object) || !fn.generateContent(target.get()))
        return std::nullopt;
    target.reset();
    source.reset();
    const std::optional<QByteArray> composed = document->savedData();
    const std::unique_ptr<PdfPageContent> scratch = composed ? PdfPageContent::open(*composed, targetIndex) : nullptr;
    const std::optional<QList<QByteArray>> written = scratch ? scratch->streams() : std::nullopt;
    const std::optional<QByteArray> shapeContent = written ? composedShape(*written, *own) : std::nullopt;
    if (!shapeContent)
        return std::nullopt;
    const std::optional<QList<PdfResourceName>> names = resourcesNamed(*shapeContent);
    QByteArray content = "\nQ\nq\n";
    if (!landing->page().finalCtm.isIdentity())
        content += landing->page().finalCtm.operands() + " cm\n";
    content += *shapeContent + "\nQ\n";

    if (!names || !page->adoptResources(*scratch, *names))
        return std::nullopt;
    QList<PdfContentStreamEdit> edits{{-1, "q\n"}};
    for (int i = 0; i < own->size(); ++i)
        edits.append(PdfContentStreamEdit{i, {}});
    edits.append(PdfContentStreamEdit{-1, content});
    return page->writeWithStreams(edits);
}

} // namespace qmd
