#include "engine/PDFiumObjectGroups.h"

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextRewrite.h"

#include <vector>

namespace qmd {

namespace {

struct Target {
    EnginePageObject object = nullptr;
    double dx = 0;
    double dy = 0;
};

} // namespace

bool applyGroup(EnginePage page, const QList<PDFiumGroupItem> &items, const PDFiumLibrary::Functions &fn,
                bool deleteMembers)
{
    // Resolve everything first, so a member that is gone leaves the page untouched.
    std::vector<Target> targets;
    for (const PDFiumGroupItem &item : items) {
        if (const auto *shape = std::get_if<PDFiumShapeInfo>(&item.kind)) {
            EnginePageObject object = PDFiumDocument::findShapeObject(*shape, page, fn);
            if (!object)
                return false;
            targets.push_back({object, item.dx, item.dy});
        } else {
            const std::optional<QList<EnginePageObject>> objects =
                PDFiumTextEngine::findTextObjects(std::get<QList<PDFiumTextRef>>(item.kind), page, fn);
            if (!objects)
                return false;
            for (EnginePageObject object : *objects)
                targets.push_back({object, item.dx, item.dy});
        }
    }
    if (targets.empty())
        return false;

    for (const Target &target : targets) {
        if (deleteMembers) {
            if (!fn.removeObject(page, target.object))
                return false;
            fn.objDestroy(target.object);
        } else if (target.dx != 0 || target.dy != 0) {
            fn.objTransform(target.object, 1, 0, 0, 1, target.dx, target.dy);
        }
    }
    PDFiumDocument::reapplyColors(fn, page);
    return fn.generateContent(page) != 0;
}

} // namespace qmd
