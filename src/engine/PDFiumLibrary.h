#pragma once
// The page content engine, loaded at run time from <prefix>/lib/quillmarkdesk/libpdfium.so.
// The one process-wide PDFiumLibrary binds every engine function the program calls into one
// table; when the table is absent every engine operation returns its empty result and the
// program carries on without in-place editing. Main thread only.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace qmd {

class DynamicLibrary;

// Engine handles are opaque pointers handed out by the engine; any of them may be null.
namespace engine {
struct OpaqueDocument;
struct OpaquePage;
struct OpaquePageObject;
struct OpaqueTextPage;
struct OpaqueFont;
struct OpaquePathSegment;
} // namespace engine

using EngineDocument = engine::OpaqueDocument *;
using EnginePage = engine::OpaquePage *;
using EnginePageObject = engine::OpaquePageObject *;
using EngineTextPage = engine::OpaqueTextPage *;
using EngineFont = engine::OpaqueFont *;
using EnginePathSegment = engine::OpaquePathSegment *;

// The engine's object matrix a b c d e f.
struct EngineMatrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The engine's rectangle as its text page reports a character's box.
struct EngineRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The engine's file-write record: the engine calls writeBlock with the record itself.
struct EngineFileWrite {
    int version = 1;
    int (*writeBlock)(EngineFileWrite *record, const void *data, unsigned long size) = nullptr;
};

// Page object types.
inline constexpr int kEngineObjectText = 1;
inline constexpr int kEngineObjectPath = 2;
inline constexpr int kEngineObjectImage = 3;

// An owner that closes an engine handle with the engine's own close function.
template <typename Handle>
using EngineOwner = std::unique_ptr<std::remove_pointer_t<Handle>, void (*)(Handle)>;
using EnginePageOwner = EngineOwner<EnginePage>;
using EngineTextPageOwner = EngineOwner<EngineTextPage>;
using EngineFontOwner = EngineOwner<EngineFont>;

class PDFiumLibrary final {
public:
    struct LoadError {
        QString message; // names the engine symbol missing from the library
    };

    struct PathFunctions {
        int (*countSegments)(EnginePageObject path);
        EnginePathSegment (*getSegment)(EnginePageObject path, int index);
        int (*segmentPoint)(EnginePathSegment segment, float *x, float *y);
        int (*segmentType)(EnginePathSegment segment); // 0 line-to, 1 curve-to, 2 move-to
        int (*segmentClose)(EnginePathSegment segment);
        EnginePageObject (*newPath)(float x, float y);
        int (*moveTo)(EnginePageObject path, float x, float y);
        int (*lineTo)(EnginePageObject path, float x, float y);
        int (*bezierTo)(EnginePageObject path, float x1, float y1, float x2, float y2, float x3, float y3);
        int (*close)(EnginePageObject path);
    };

    struct ShapeFunctions {
        int (*getStrokeColor)(EnginePageObject object, unsigned *r, unsigned *g, unsigned *b, unsigned *a);
        int (*setStrokeColor)(EnginePageObject object, unsigned r, unsigned g, unsigned b, unsigned a);
        int (*getStrokeWidth)(EnginePageObject object, float *width);
        int (*setStrokeWidth)(EnginePageObject object, float width);
        int (*getDrawMode)(EnginePageObject path, int *fillMode, int *stroke);
        int (*setDrawMode)(EnginePageObject path, int fillMode, int stroke);
        std::optional<PathFunctions> path; // bound only as a whole
    };

    // The text page's characters one by one: which object drew each, and the box of its advance.
    struct CharFunctions {
        int (*countChars)(EngineTextPage textPage);
        unsigned (*unicode)(EngineTextPage textPage, int index);
        EnginePageObject (*textObject)(EngineTextPage textPage, int index);
        int (*looseBox)(EngineTextPage textPage, int index, EngineRectF *rect);
        int (*isHyphen)(EngineTextPage textPage, int index);
        // The box of a character's glyph itself; null where the engine lacks it.
        int (*glyphBox)(EngineTextPage textPage, int index, double *left, double *right, double *bottom, double *top);
    };

    // A font's own program, where the document embeds one.
    struct FontProgramFunctions {
        int (*isEmbedded)(EngineFont font); // 1 embedded, 0 not, -1 unknown
        int (*data)(EngineFont font, std::uint8_t *buffer, std::size_t size, std::size_t *needed);
    };

    struct Functions {
        void (*initLibrary)();
        EngineDocument (*loadMemDocument64)(const void *data, std::size_t size, const char *password);
        void (*closeDocument)(EngineDocument document);
        int (*getPageCount)(EngineDocument document);
        EnginePage (*loadPage)(EngineDocument document, int index);
        void (*closePage)(EnginePage page);
        int (*countObjects)(EnginePage page);
        EnginePageObject (*getObject)(EnginePage page, int index);
        int (*objGetType)(EnginePageObject object);
        int (*objGetBounds)(EnginePageObject object, float *left, float *bottom, float *right, float *top);
        int (*objGetMatrix)(EnginePageObject object, EngineMatrix *matrix);
        void (*objTransform)(EnginePageObject object, double a, double b, double c, double d, double e, double f);
        int (*objGetFillColor)(EnginePageObject object, unsigned *r, unsigned *g, unsigned *b, unsigned *a);
        int (*objSetFillColor)(EnginePageObject object, unsigned r, unsigned g, unsigned b, unsigned a);
        void (*objDestroy)(EnginePageObject object);
        int (*removeObject)(EnginePage page, EnginePageObject object);
        // The engine in use reports the outcome (and frees the object on failure); 0 is failure.
        int (*insertObject)(EnginePage page, EnginePageObject object);
        int (*generateContent)(EnginePage page);
        EnginePageObject (*newTextObj)(EngineDocument document, const char *fontName, float size);
        EnginePageObject (*createTextObj)(EngineDocument document, EngineFont font, float size);
        int (*textSetText)(EnginePageObject text, const char16_t *utf16);
        EngineFont (*loadFont)(EngineDocument document, const std::uint8_t *data, std::uint32_t size, int fontType,
                               int cid);
        void (*fontClose)(EngineFont font);
        EngineTextPage (*textLoadPage)(EnginePage page);
        void (*textClosePage)(EngineTextPage textPage);
        unsigned long (*textObjGetText)(EnginePageObject text, EngineTextPage textPage, char16_t *buffer,
                                        unsigned long byteCount);
        int (*textObjGetFontSize)(EnginePageObject text, float *size);
        EngineFont (*textObjGetFont)(EnginePageObject text);
        int (*textObjGetRenderMode)(EnginePageObject text);
        std::size_t (*fontGetBaseName)(EngineFont font, char *buffer, std::size_t byteCount);
        int (*fontGetFlags)(EngineFont font);
        int (*fontGetWeight)(EngineFont font);
        int (*saveAsCopy)(EngineDocument document, EngineFileWrite *record, unsigned long flags);
        int (*insertObjectAtIndex)(EnginePage page, EnginePageObject object, std::size_t index); // may be null
        std::optional<ShapeFunctions> shape; // stroke and draw-mode functions, bound only as a whole
        std::optional<CharFunctions> chars;  // bound only as a whole
        std::optional<FontProgramFunctions> fontProgram; // bound only as a whole
    };

    // The instance, loaded synchronously on first access; never reloaded.
    static PDFiumLibrary &shared();

    const std::optional<Functions> &functions() const { return functions_; }
    const QString &statusMessage() const { return statusMessage_; }

    // Binds the table from an open library: the required functions in table order (the first
    // missing one is the error), then the optional groups.
    struct BindResult {
        std::optional<Functions> functions;
        std::optional<LoadError> error;
    };
    static BindResult bindFunctions(const DynamicLibrary &library);

    // Tests only. Where shared() loads from; takes effect when set before the first access.
    static void setLibraryPathForTesting(const QString &path);
    // Tests only. An instance of its own, loaded from the given file as shared() would.
    static std::unique_ptr<PDFiumLibrary> loadForTesting(const QString &path);

    PDFiumLibrary(const PDFiumLibrary &) = delete;
    PDFiumLibrary &operator=(const PDFiumLibrary &) = delete;

private:
    explicit PDFiumLibrary(const QString &libraryPath);

    std::optional<Functions> functions_;
    QString statusMessage_;
};

// Owners that close with the table's close functions; a null handle gives an empty owner.
inline EnginePageOwner makePageOwner(const PDFiumLibrary::Functions &fn, EnginePage page)
{
    return {page, fn.closePage};
}
inline EngineTextPageOwner makeTextPageOwner(const PDFiumLibrary::Functions &fn, EngineTextPage textPage)
{
    return {textPage, fn.textClosePage};
}
inline EngineFontOwner makeFontOwner(const PDFiumLibrary::Functions &fn, EngineFont font)
{
    return {font, fn.fontClose};
}

} // namespace qmd
