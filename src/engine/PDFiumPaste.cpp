#include "engine/PDFiumPaste.h"

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumNewTextFont.h"

#include <vector>

namespace qmd {

namespace {

constexpr std::int32_t kSegmentLineTo = 0;
constexpr std::int32_t kSegmentCurveTo = 1;
constexpr std::int32_t kSegmentMoveTo = 2;

// The path of one copied shape, or null when the copy is malformed or the engine refuses it.
EnginePageObject makePath(const PDFiumClipShape &shape, const PDFiumLibrary::Functions &fn)
{
    const PDFiumLibrary::PathFunctions &path = *fn.shape->path;
    const QList<PDFiumClipSegment> &s = shape.segments;
    if (s.isEmpty() || s.first().type != kSegmentMoveTo || shape.matrix.size() != 6)
        return nullptr;
    EnginePageObject object = path.newPath(s.first().x, s.first().y);
    if (!object)
        return nullptr;
    qsizetype i = 1;
    while (i < s.size()) {
        const PDFiumClipSegment &segment = s[i];
        bool done = false;
        bool close = segment.close;
        switch (segment.type) {
        case kSegmentLineTo:
            done = path.lineTo(object, segment.x, segment.y) != 0;
            i += 1;
            break;
        case kSegmentCurveTo:
            // Two control points and the end point; the end point's close flag counts.
            if (i + 2 < s.size()) {
                done = path.bezierTo(object, segment.x, segment.y, s[i + 1].x, s[i + 1].y, s[i + 2].x, s[i + 2].y) != 0;
                close = s[i + 2].close;
            }
            i += 3;
            break;
        case kSegmentMoveTo:
            done = path.moveTo(object, segment.x, segment.y) != 0;
            i += 1;
            break;
        default:
            break;
        }
        if (!done) {
            fn.objDestroy(object); // not on a page yet, so still ours
            return nullptr;
        }
        if (close)
            path.close(object);
    }
    return object;
}

} // namespace

bool pasteShapes(const QList<PDFiumClipShape> &shapes, EnginePage page, const PDFiumLibrary::Functions &fn, double dx,
                 double dy)
{
    if (shapes.isEmpty())
        return true;
    if (!fn.shape || !fn.shape->path)
        return false;
    const PDFiumLibrary::ShapeFunctions &stroke = *fn.shape;
    for (const PDFiumClipShape &shape : shapes) {
        EnginePageObject object = makePath(shape, fn);
        if (!object)
            return false;
        stroke.setDrawMode(object, shape.fillMode, shape.doStroke ? 1 : 0);
        if (shape.fill)
            fn.objSetFillColor(object, shape.fill->r, shape.fill->g, shape.fill->b, shape.fill->a);
        if (shape.stroke)
            stroke.setStrokeColor(object, shape.stroke->r, shape.stroke->g, shape.stroke->b, shape.stroke->a);
        if (shape.doStroke)
            stroke.setStrokeWidth(object, shape.strokeWidth);
        const QList<float> &m = shape.matrix;
        fn.objTransform(object, m[0], m[1], m[2], m[3], m[4] + dx, m[5] + dy);
        // The engine owns the path from here on, also when it refuses it.
        if (!fn.insertObject(page, object))
            return false;
    }
    return true;
}

std::optional<QByteArray> pasteClip(const PDFiumClip &clip, const QByteArray &bytes, int pageIndex, double dx,
                                    double dy)
{
    if (clip.texts.isEmpty() && clip.shapes.isEmpty())
        return std::nullopt;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document)
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    EnginePageOwner page = document->loadPage(pageIndex);
    if (!page)
        return std::nullopt;

    // Fonts loaded for the texts stay open until the page is regenerated, then close in
    // loading order, before the page closes.
    std::vector<EngineFontOwner> fonts;
    const auto placeTexts = [&]() {
        for (const PDFiumClipText &text : clip.texts) {
            const StandardFontFamily family =
                fromRawValue<StandardFontFamily>(text.family).value_or(StandardFontFamily::helvetica);
            std::optional<PDFiumNewTextFont> font =
                PDFiumTextEngine::fontForNewText(fn, document->handle(), {text.text}, family, text.bold, text.italic);
            if (!font)
                return false;
            EnginePageObject object = font->font
                ? fn.createTextObj(document->handle(), font->font.get(), float(text.fontSize))
                : fn.newTextObj(document->handle(), font->standardName.constData(), float(text.fontSize));
            if (font->font)
                fonts.push_back(std::move(font->font));
            if (!object)
                return false;
            if (!fn.textSetText(object, reinterpret_cast<const char16_t *>(text.text.utf16()))) {
                fn.objDestroy(object);
                return false;
            }
            fn.objSetFillColor(object, text.color.r, text.color.g, text.color.b, text.color.a);
            fn.objTransform(object, 1, 0, 0, 1, text.originX + dx, text.baselineY + dy);
            // The engine owns the object from here on, also when it refuses it.
            if (!fn.insertObject(page.get(), object))
                return false;
        }
        return true;
    };
    const auto closeFonts = [&] {
        for (EngineFontOwner &font : fonts)
            font.reset();
    };
    if (!placeTexts() || !pasteShapes(clip.shapes, page.get(), fn, dx, dy)) {
        closeFonts();
        return std::nullopt;
    }
    // Only new objects were added, so the engine writes them into a stream of their own and
    // keeps the page's existing streams byte for byte; touching an existing object's colour
    // here would make it write the whole page again.
    const bool regenerated = fn.generateContent(page.get()) != 0;
    closeFonts();
    page.reset();
    if (!regenerated)
        return std::nullopt;
    return document->savedData();
}

} // namespace qmd
