/*
 * Turns a group move or delete into edits of the page's content. The engine's page is only read
 * here, to find the members and number their objects, while a ContentWriter opened on the same
 * bytes makes the changes. Both sides must number the objects alike, so matchesEngine comes before
 * the first edit. An early return drops the writer, and with it the edits made so far.
 */
#include "engine/PDFiumObjectGroups.h"

#include "engine/ContentWriter.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextRewrite.h"

#include <vector>

namespace qmd {

namespace {

// One engine object with the offset of the member it came from. The objects of one text block
// share that offset, so the block keeps its inner layout when it moves.
struct Target {
    EnginePageObject object = nullptr;
    double dx = 0;
    double dy = 0;
};

// Every member's objects, or nothing when one is gone or the group has no object.
std::optional<std::vector<Target>> resolve(EnginePage page, const QList<PDFiumGroupItem> &items,
                                           const PDFiumLibrary::Functions &fn)
{
    std::vector<Target> targets;
    for (const PDFiumGroupItem &item : items) {
        if (const auto *shape = std::get_if<PDFiumShapeInfo>(&item.kind)) {
            EnginePageObject object = PDFiumDocument::findShapeObject(*shape, page, fn);
            if (!object)
                return std::nullopt;
            targets.push_back({object, item.dx, item.dy});
        } else {
            const std::optional<QList<EnginePageObject>> objects =
                PDFiumTextEngine::findTextObjects(std::get<QList<PDFiumTextRef>>(item.kind), page, fn);
            if (!objects)
                return std::nullopt;
            for (EnginePageObject object : *objects)
                targets.push_back({object, item.dx, item.dy});
        }
    }
    // An empty group counts as failure, not as an unchanged page.
    if (targets.empty())
        return std::nullopt;
    return targets;
}

} // namespace

int pageObjectIndex(const PDFiumLibrary::Functions &fn, EnginePage page, EnginePageObject object)
{
    const int count = fn.countObjects(page);
    for (int i = 0; i < count; ++i)
        if (fn.getObject(page, i) == object)
            return i;
    return -1;
}

std::optional<QByteArray> writeGroup(const QByteArray &bytes, int pageIndex, const QList<PDFiumGroupItem> &items,
                                     bool deleteMembers)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document || pageIndex < 0 || pageIndex >= document->pageCount())
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    EnginePageOwner page = document->loadPage(pageIndex);
    const std::optional<std::vector<Target>> targets = page ? resolve(page.get(), items, fn) : std::nullopt;
    const std::unique_ptr<ContentWriter> writer = targets ? ContentWriter::open(bytes, pageIndex) : nullptr;
    if (!writer || !writer->matchesEngine(page.get(), fn))
        return std::nullopt;
    for (const Target &target : *targets) {
        // The engine page isn't edited in this loop, so the numbers found for later targets still
        // match the ones compared before it.
        const int drawing = pageObjectIndex(fn, page.get(), target.object);
        if (drawing < 0)
            return std::nullopt;
        const bool text = fn.objGetType(target.object) == kEngineObjectText;
        // A pure translation: with dx 10 and dy -5, a point at (100, 200) lands at (110, 195).
        const ContentMatrix move{1, 0, 0, 1, target.dx, target.dy};
        if (deleteMembers) {
            if (!(text ? writer->removeText(drawing) : writer->removeDrawing(drawing)))
                return std::nullopt;
        } else if (target.dx != 0 || target.dy != 0) {
            if (!text) {
                if (!writer->wrapDrawing(drawing, move))
                    return std::nullopt;
                continue;
            }
            // Text is drawn again where it goes, in its own state; its old glyphs become an
            // equal move so the rest of its line stays.
            const std::optional<QByteArray> replay = writer->replayText(drawing, move);
            // The replay is taken first, before removeText replaces the glyphs it draws again.
            if (!replay || !writer->removeText(drawing))
                return std::nullopt;
            // The replay was made with the move in it, so the offset isn't passed a second time.
            writer->insertAfter(drawing, *replay, ContentMatrix());
        }
    }
    page.reset();
    return writer->write();
}

} // namespace qmd
