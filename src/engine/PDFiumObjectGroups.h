#pragma once
// Several items of one page (text blocks, drawn paths, pictures) moved or deleted together as
// one change. Every member is found on the freshly loaded engine page before anything is
// touched; nothing comes back unless the whole group succeeded. Main thread only.

#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumShapeInfo.h"
#include "engine/PDFiumTextRef.h"

#include <QByteArray>
#include <QList>

#include <optional>

#include <variant>

namespace qmd {

struct PDFiumGroupItem {
    // The text objects of one text block, or one drawn path or picture.
    using Kind = std::variant<QList<PDFiumTextRef>, PDFiumShapeInfo>;

    Kind kind;
    double dx = 0; // this member's move in page points, right
    double dy = 0; // and up
};

// Moves every member by its own offset (members with a zero offset are left untouched), or
// deletes every member, written into the page's own content by the content writer, from
// `bytes`: a deleted member's operators go (a text member's glyphs become an equal move), a
// moved one is drawn where it goes in its own state; every other operator stays as it was. Nothing when a
// member cannot be found, the page's content doesn't match the engine's objects one for one,
// or a step can't be written.
std::optional<QByteArray> writeGroup(const QByteArray &bytes, int pageIndex, const QList<PDFiumGroupItem> &items,
                                     bool deleteMembers);

// The object's place among the page's top-level objects (its drawing in the content writer);
// −1 when it is not one of them.
int pageObjectIndex(const PDFiumLibrary::Functions &fn, EnginePage page, EnginePageObject object);

} // namespace qmd
