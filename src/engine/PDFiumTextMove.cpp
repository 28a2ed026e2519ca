#include "engine/PDFiumTextMove.h"

#include "engine/ContentWriter.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumNewTextFont.h"
#include "engine/PDFiumTextRewrite.h"

#include <vector>

namespace qmd::PDFiumTextEngine {

std::optional<Run> runForRef(const PDFiumTextRef &ref, const QList<Run> &runs)
{
    const QString wanted = ref.text.normalized(QString::NormalizationForm_C);
    for (const Run &run : runs) {
        if (ref.boundsMatch(run.rawBounds) && run.text.normalized(QString::NormalizationForm_C) == wanted)
            return run;
    }
    return std::nullopt;
}

namespace {

// Writes each run, shifted by (dx, dy), as a new text object on top of the destination page;
// the fonts loaded for them close when it returns.
bool placeRuns(const PDFiumLibrary::Functions &fn, EngineDocument document, const QList<Run> &runs, double dx,
               double dy, EnginePage destination)
{
    // Loaded fonts stay open until every object is written, then close in loading order.
    std::vector<EngineFontOwner> fonts;
    const auto closeFonts = [&] {
        for (EngineFontOwner &font : fonts)
            font.reset();
    };
    for (const Run &run : runs) {
        std::optional<PDFiumNewTextFont> font = fontForNewText(fn, document, {run.text}, run.family, run.bold, run.italic);
        if (!font) {
            closeFonts();
            return false;
        }
        EnginePageObject object = font->font ? fn.createTextObj(document, font->font.get(), float(run.fontSize))
                                             : fn.newTextObj(document, font->standardName.constData(), float(run.fontSize));
        if (font->font)
            fonts.push_back(std::move(font->font));
        if (!object) {
            closeFonts();
            return false;
        }
        if (!fn.textSetText(object, reinterpret_cast<const char16_t *>(run.text.utf16()))) {
            fn.objDestroy(object);
            closeFonts();
            return false;
        }
        const std::array<std::uint32_t, 4> fill = newTextFillComponents(run.color);
        fn.objSetFillColor(object, fill[0], fill[1], fill[2], fill[3]);
        fn.objTransform(object, 1, 0, 0, 1, run.originX + dx, run.baselineY + dy);
        // The engine owns the object from here on, also when it refuses it.
        if (!fn.insertObject(destination, object)) {
            closeFonts();
            return false;
        }
    }
    closeFonts();
    return true;
}

} // namespace

std::optional<QByteArray> resizeText(const QList<PDFiumTextRef> &refs, int pageIndex, const QByteArray &bytes,
                                     double scale, double tx, double ty)
{
    const std::optional<QList<int>> indices = matchedDrawings(bytes, pageIndex, refs);
    if (!indices || indices->isEmpty())
        return std::nullopt;
    const std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, pageIndex);
    if (!writer)
        return std::nullopt;
    // Each text operation is drawn again, in its own state, through the transform; its old
    // glyphs become an equal move so the rest of its line stays.
    const ContentMatrix transform{scale, 0, 0, scale, tx, ty};
    for (const int index : *indices) {
        const std::optional<QByteArray> replay = writer->replayText(index, transform);
        if (!replay || !writer->removeText(index))
            return std::nullopt;
        writer->insertAfter(index, *replay, ContentMatrix());
    }
    return writer->write();
}

std::optional<QByteArray> moveText(const QList<PDFiumTextRef> &refs, int sourcePageIndex, int destinationPageIndex,
                                   const QByteArray &bytes, double dx, double dy)
{
    if (sourcePageIndex == destinationPageIndex || refs.isEmpty())
        return std::nullopt;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document)
        return std::nullopt;
    const QList<Run> pageRuns = runs(*document, sourcePageIndex);
    QList<Run> matched;
    for (const PDFiumTextRef &ref : refs) {
        std::optional<Run> run = runForRef(ref, pageRuns);
        if (!run)
            return std::nullopt;
        matched.append(std::move(*run));
    }
    // The block leaves the source page through the content writer. On the destination its
    // glyphs are drawn again as they were, in their own font and state, on top of the page's
    // content; where that can't be done, its runs are set again as new objects.
    const std::optional<QList<int>> indices = matchedDrawings(bytes, sourcePageIndex, refs);
    const std::unique_ptr<ContentWriter> writer =
        indices && !indices->isEmpty() ? ContentWriter::open(bytes, sourcePageIndex) : nullptr;
    if (!writer)
        return std::nullopt;
    QByteArray replayed;
    QList<QByteArray> fonts;
    bool portable = true;
    for (const int index : *indices) {
        const std::optional<QByteArray> replay = writer->portableReplay(index, ContentMatrix{1, 0, 0, 1, dx, dy});
        portable = portable && replay;
        if (replay)
            replayed += *replay + '\n';
        if (!fonts.contains(writer->fontName(index)))
            fonts.append(writer->fontName(index));
        if (!writer->removeText(index))
            return std::nullopt;
    }
    const std::optional<QByteArray> removed = writer->write();
    if (removed && portable) {
        const std::unique_ptr<PdfPageContent> destination = PdfPageContent::open(*removed, destinationPageIndex);
        const std::optional<QList<QByteArray>> streams = destination ? destination->streams() : std::nullopt;
        if (streams && destination->shareFonts(sourcePageIndex, fonts)) {
            // The page's own content is closed in q … Q, so the glyphs start from a clean state.
            QList<PdfContentStreamEdit> edits{{-1, "q\n"}};
            for (int i = 0; i < streams->size(); ++i)
                edits.append(PdfContentStreamEdit{i, {}});
            edits.append(PdfContentStreamEdit{-1, "\nQ\n" + replayed});
            if (std::optional<QByteArray> moved = destination->writeWithStreams(edits))
                return moved;
        }
    }
    const std::unique_ptr<PDFiumDocument> target = removed ? PDFiumDocument::open(*removed) : nullptr;
    if (!target)
        return std::nullopt;
    EnginePageOwner destination = target->loadPage(destinationPageIndex);
    if (!destination || !placeRuns(target->fn(), target->handle(), matched, dx, dy, destination.get())
        || !target->fn().generateContent(destination.get()))
        return std::nullopt;
    destination.reset();
    return target->savedData();
}

QList<PDFiumClipText> clipTexts(const QList<PDFiumTextRef> &refs, int pageIndex, const PDFiumDocument &document)
{
    const QList<Run> pageRuns = runs(document, pageIndex);
    QList<PDFiumClipText> records;
    for (const PDFiumTextRef &ref : refs) {
        const std::optional<Run> run = runForRef(ref, pageRuns);
        if (!run)
            continue;
        PDFiumClipText record;
        record.text = run->text;
        record.family = rawValue(run->family);
        record.bold = run->bold;
        record.italic = run->italic;
        record.fontSize = run->fontSize;
        record.color = PDFiumClipColor(run->color);
        record.originX = run->originX;
        record.baselineY = run->baselineY;
        records.append(record);
    }
    return records;
}

} // namespace qmd::PDFiumTextEngine
