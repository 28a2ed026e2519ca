#pragma once
// A short-lived engine document opened from a PDF's bytes for one operation: it owns the
// engine's document and the memory the engine reads from, and writes itself back to bytes.
// Engine operations take bytes and return new bytes or nothing; a failure discards the
// engine document and leaves the caller's document as it was. Main thread only.

#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumShapeInfo.h"
#include "engine/PDFiumStampItem.h"
#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <memory>
#include <optional>

namespace qmd {

// Collects the bytes of one save.
class PDFiumDataBox final {
public:
    QByteArray data;
};

class PDFiumDocument final {
public:
    // Nothing when the engine is unavailable, the bytes are empty, the engine cannot parse
    // them or they need a password.
    static std::unique_ptr<PDFiumDocument> open(const QByteArray &bytes);
    // The same with a given function table instead of the shared one's.
    static std::unique_ptr<PDFiumDocument> open(const QByteArray &bytes, const PDFiumLibrary::Functions &fn);

    ~PDFiumDocument();
    PDFiumDocument(const PDFiumDocument &) = delete;
    PDFiumDocument &operator=(const PDFiumDocument &) = delete;

    const PDFiumLibrary::Functions &fn() const { return fn_; }
    EngineDocument handle() const { return handle_; }

    // A full save to new bytes; nothing when the engine refuses or writes nothing. Each call
    // gives an independent buffer.
    std::optional<QByteArray> savedData() const;

    int pageCount() const;
    // The loaded page, closed by its owner; empty when the index is out of range or the page
    // does not load.
    EnginePageOwner loadPage(int index) const;

    // --- Page shapes ---

    // The paths and pictures of a page in object order, without page backgrounds and specks.
    // Empty without the stroke functions, for an index out of range or a page that does not
    // load. The page rectangle (the crop box) decides what counts as a background.
    QList<PDFiumShapeInfo> shapes(int pageIndex, const Rect &pageRect) const;
    // The same for a page that is already loaded; needs the stroke functions.
    static QList<PDFiumShapeInfo> shapesOnPage(const PDFiumLibrary::Functions &fn, EnginePage page,
                                               const Rect &pageRect);
    // The object of a listed shape on a freshly loaded page, or null.
    static EnginePageObject findShapeObject(const PDFiumShapeInfo &shape, EnginePage page,
                                            const PDFiumLibrary::Functions &fn);
    // Writes every path's and text's colours back before the page's content is regenerated,
    // so regeneration keeps them; does nothing without the stroke functions.
    static void reapplyColors(const PDFiumLibrary::Functions &fn, EnginePage page);
    // The same for one object, so only it is written anew.
    static void reapplyColors(const PDFiumLibrary::Functions &fn, EnginePageObject object);
    // The object's linear scale: √|ad − bc| of its matrix; 1 when unreadable or degenerate.
    static double matrixScale(const PDFiumLibrary::Functions &fn, EnginePageObject object);

    // --- Text stamping ---

    // New bytes with each page's items stamped, pages in ascending order; nothing when
    // anything fails (engine unavailable, unreadable bytes, an index out of range, a page or
    // text the engine refuses, text the standard fonts cannot encode).
    static std::optional<QByteArray> stampPages(const QByteArray &bytes,
                                                const std::map<int, QList<PDFiumStampItem>> &itemsByPage);
    // True when the item's text was placed on the page, or there was nothing to place.
    static bool stampItem(const PDFiumStampItem &item, EnginePage page, EngineDocument document,
                          const PDFiumLibrary::Functions &fn);

private:
    PDFiumDocument(const PDFiumLibrary::Functions &fn, EngineDocument handle,
                   std::unique_ptr<unsigned char[]> buffer);

    const PDFiumLibrary::Functions fn_;
    const EngineDocument handle_;
    // The engine reads from it for the document's whole life; freed after the destructor has
    // closed the engine document.
    std::unique_ptr<unsigned char[]> buffer_;
};

} // namespace qmd
