#pragma once
// Internal to src/platform/pdf: what a PdfAnnotation holds, and the MuPDF side of reading,
// writing and drawing annotation dictionaries. Functions that take an fz_context may throw
// MuPDF errors unless they say otherwise; callers run them inside pdfTry with the C++ data
// prepared beforehand.

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfInternal.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qmd {

// Limits on what a file can make us allocate while reading one annotation.
inline constexpr int kMaxQuadPoints = 4 * 4096;
inline constexpr int kMaxInkPaths = 4096;
inline constexpr int kMaxInkPointsPerAnnotation = 200'000;
inline constexpr int kMaxDashEntries = 16;
inline constexpr int kMaxTextBytes = 1 << 20;
// Coordinates beyond this are clamped (a file can hold any real number).
inline constexpr double kMaxCoordinate = 1.0e7;
// Annotations read per page; entries past it stay in the file untouched and unlisted.
inline constexpr int kMaxAnnotationsPerPage = 20'000;
// Ink points read per page, summed over its annotations; past it ink keeps its paths in the
// file but lists none.
inline constexpr int kMaxInkPointsPerPage = 2'000'000;
// Custom appearance pictures are stored at most this many pixels on a side.
inline constexpr int kMaxAppearanceImageSide = 8192;

// The properties we model.
struct PdfAnnotationValues {
    PdfAnnotationKind kind = PdfAnnotationKind::unknown;
    QString type;
    Rect bounds;
    QColor color;
    QString contents;
    QString userName;
    QDateTime modificationDate;
    bool hidden = false;
    int otherFlags = 4; // /F bits other than hidden; new annotations print
    std::optional<PdfBorder> border;
    QColor interiorColor;
    std::vector<Point> quadPoints;              // relative to bounds origin
    std::vector<std::vector<Point>> inkPaths;   // relative to bounds origin
    Point startPoint, endPoint;                 // relative to bounds origin
    PdfLineEnding startStyle = PdfLineEnding::none;
    PdfLineEnding endStyle = PdfLineEnding::none;
    QString fontName = QStringLiteral("Helvetica");
    double fontSize = 12;
    QColor fontColor = QColor(0, 0, 0);
    PdfTextAlignment alignment = PdfTextAlignment::left;
    int textRotation = 0; // free text: 0, 90, 180 or 270, anticlockwise
    QString iconName;
    bool open = false;
    QString stampName;
    std::shared_ptr<const PdfCustomAppearance> customAppearance;
    QUrl url;
    std::optional<PdfDestination> destination;
    QString fieldName;
    // A destination as read from a file, before it is matched to a page object.
    int destinationPageIndex = -1;
    Point destinationPoint{kPdfUnspecified, kPdfUnspecified};
    double destinationZoom = kPdfUnspecified;
};

// One bit per property, to say what to write.
enum PdfAnnotationProperty : std::uint32_t {
    propBounds = 1u << 0,
    propColor = 1u << 1,
    propContents = 1u << 2,
    propUserName = 1u << 3,
    propModificationDate = 1u << 4,
    propFlags = 1u << 5,
    propBorder = 1u << 6,
    propInteriorColor = 1u << 7,
    propQuadPoints = 1u << 8,
    propInkPaths = 1u << 9,
    propLinePoints = 1u << 10,
    propLineStyles = 1u << 11,
    propFont = 1u << 12,
    propFontColor = 1u << 13,
    propAlignment = 1u << 14,
    propIconName = 1u << 15,
    propOpen = 1u << 16,
    propStampName = 1u << 17,
    propCustomAppearance = 1u << 18,
    propLinkTarget = 1u << 19,
    propTextRotation = 1u << 20,
    propAll = (1u << 21) - 1,
};

// While the annotation sits on a page: its dictionary there.
struct PdfAnnotationBinding {
    std::weak_ptr<PdfPage> page;
    PdfDocRef doc;                 // keeps the MuPDF document alive while bound
    PdfOwned<pdf_obj> entry;       // the /Annots entry: indirect reference or direct dict
};

// After the annotation left its page: its dictionary as it was then. `origin*` lets the same
// dictionary object go back when it returns to the same, unchanged document (form fields and
// other references to it stay intact); `holder*` is a copy in a private document for any
// other case. The copy leaves out references to pages and to other annotations.
struct PdfAnnotationSnapshot {
    std::weak_ptr<PdfDocHandle> origin;
    PdfOwned<pdf_obj> originEntry;
    PdfOwned<pdf_obj> originDict;  // what originEntry resolved to
    PdfOwned<pdf_document> holder;
    PdfOwned<pdf_obj> holderDict;
    bool hadPageKey = false;       // /P, left out of the copy, is written for the new page
};

// A reference from this annotation's dictionary to another annotation of the same page
// (/Popup, /Parent, /IRT), followed by object when the dictionaries move.
struct PdfAnnotationLink {
    QByteArray key;
    std::weak_ptr<PdfAnnotation> target;
};

struct PdfFileAppearance {
    PdfDocRef doc;             // the document the stream lives in, kept open
    PdfOwned<pdf_obj> stream;  // indirect reference to the /AP /N stream
};

struct PdfAnnotationPrivate {
    PdfAnnotationValues values;
    std::optional<PdfAnnotationBinding> binding;
    std::optional<PdfAnnotationSnapshot> snapshot;
    std::uint32_t pending = propAll;   // changed since the dictionary was last written
    std::optional<Rect> writtenBounds; // the bounds the dictionary's geometry was written for
    bool fileAppearance = false;       // the appearance stream is the file's own
    std::vector<PdfAnnotationLink> links;
    std::weak_ptr<PdfAnnotation> self; // set when first placed on a page

    // The picture of a custom appearance already stored in the bound document.
    PdfDocRef imageDoc;
    PdfOwned<pdf_obj> imageRef;
    std::shared_ptr<const PdfCustomAppearance> imageFor; // held, so its address stays its own
};

// Writes the changed properties into the bound dictionary at once, makes the appearance
// again when it depends on them and reports the page change; while unbound, remembers them
// for the next binding. (PdfAnnotation.cpp)
void applyAnnotationChange(PdfAnnotationPrivate &annotation, std::uint32_t which);
// Writes what is pending into the bound dictionary and makes the appearance again when it
// depends on it (or is missing). Does not report the page change.
void flushAnnotation(PdfAnnotationPrivate &annotation, fz_context *ctx, pdf_document *doc, pdf_obj *pageObj);

// Keeps the bound dictionary for a later return (see PdfAnnotationSnapshot) and drops the
// binding. Does not touch /Annots. (PdfPageAnnotations.cpp)
void snapshotAndUnbind(PdfAnnotationPrivate &annotation, fz_context *ctx);

// --- Reading (PdfAnnotationRead.cpp) ---

// Budget shared by the annotations of one page.
struct PdfAnnotationReadBudget {
    long inkPoints = kMaxInkPointsPerPage;
};

// Fills `out` from an annotation dictionary. Does not throw.
bool readAnnotation(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *dict,
                    PdfAnnotationValues &out, PdfAnnotationReadBudget &budget);
// Parses a PDF date ("D:YYYYMMDDHHmmSSOHH'mm'"); invalid when it is none.
QDateTime parsePdfDate(const QByteArray &text);
QByteArray formatPdfDate(const QDateTime &date);
// Standard 14 name for a font name, and the short resource names other tools use.
QString standardFontName(const QString &name);
QString fontNameFromResourceName(const QString &resource);

// --- Writing (PdfAnnotationWrite.cpp) ---

// Writes the properties in `which` into the dictionary. `previousBounds` is what the file's
// geometry was written for; a pure move then shifts it instead of rewriting it. Returns the
// properties that changed how the annotation looks (the appearance must be made again).
// Does not throw.
bool writeAnnotation(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *dict,
                     const PdfAnnotationValues &values, std::uint32_t which,
                     std::optional<Rect> previousBounds, std::uint32_t *appearanceChanges);
// The properties that the appearance of an annotation of this kind depends on.
std::uint32_t appearanceProperties(PdfAnnotationKind kind);
// A new annotation dictionary (direct) for the values, with /Type and /Subtype only.
pdf_obj *newAnnotationDict(fz_context *ctx, pdf_document *doc, const PdfAnnotationValues &values);
// Free text: the /DA string and the font's resource name in it.
QByteArray freeTextDefaultAppearance(const PdfAnnotationValues &values);
QByteArray freeTextFontResourceName(const PdfAnnotationValues &values);

// --- Appearance (PdfAnnotationAppearance.cpp) ---

// Makes the appearance stream of a bound annotation (`entry` is its /Annots entry) from its
// values: MuPDF's own for the kinds it draws well, ours for free text, picture stamps, links
// and unknown kinds. Sets /Rect to cover the bounds and what the appearance draws. Does not
// throw.
bool updateAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *entry,
                      PdfAnnotationPrivate &annotation);
// The bound annotation alone, drawn from its appearance onto a transparent picture of
// `bounds` at `scale` pixels per point, top row at the highest y. Null on failure or when
// the picture would be too large. Does not throw.
QImage renderAnnotation(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *entry, const Rect &bounds,
                        double scale);
// Rebuilds MuPDF's per-page annotation lists of every loaded page object of `pageObj`, so its
// rendering and appearance code see the current /Annots. Does not throw.
void resyncLoadedPages(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj);

} // namespace qmd
