#pragma once
// Small value types shared by the PDF layer's public headers. No MuPDF here.

#include "platform/geometry/Geometry.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <array>
#include <limits>
#include <optional>

namespace qmd {

// The boxes a page defines, all in page space. Bleed, trim and art fall back to the crop
// box, the crop box falls back to the media box.
enum class PdfDisplayBox { Media, Crop, Bleed, Trim, Art };

// A page's boxes and rotation, the same values its page object reports.
struct PdfPageGeometry {
    bool exists = false;            // false where the document gives no page object
    std::array<Rect, 5> boxes{};    // by PdfDisplayBox, page space
    int rotation = 0;               // 0, 90, 180 or 270

    Rect bounds(PdfDisplayBox box) const { return boxes[size_t(box)]; }
};

// Permissions granted to whoever opens a protected copy with the user password.
enum class PdfPermission : unsigned {
    None = 0,
    Print = 1u << 0,
    Modify = 1u << 1,
    Copy = 1u << 2,
    Annotate = 1u << 3,
    FillForms = 1u << 4,
    CopyForAccessibility = 1u << 5,
    Assemble = 1u << 6,
    PrintHighQuality = 1u << 7,
    All = 0xffu,
};
inline PdfPermission operator|(PdfPermission a, PdfPermission b)
{
    return PdfPermission(unsigned(a) | unsigned(b));
}
inline PdfPermission operator&(PdfPermission a, PdfPermission b)
{
    return PdfPermission(unsigned(a) & unsigned(b));
}
inline bool hasPermission(PdfPermission set, PdfPermission p) { return (unsigned(set) & unsigned(p)) == unsigned(p); }

// How a document is written. Without passwords, a document that was opened protected is
// written protected again exactly as it was (same passwords, same permissions); an
// unprotected one is written plain. With a user or owner password the copy is encrypted
// with AES-256; an empty owner password means the user password.
struct PdfWriteOptions {
    QString userPassword;
    QString ownerPassword;
    PdfPermission permissions = PdfPermission::All;

    bool setsPasswords() const { return !userPassword.isEmpty() || !ownerPassword.isEmpty(); }
};

// Rendering request. Either a uniform scale (pixels per point) or an exact pixel size (the
// axes then scale independently). The picture shows `box` as the page is displayed (its
// rotation applied) unless `applyRotation` is false, in which case pixel rows map straight to
// page space (top row = highest y).
struct PdfRenderOptions {
    double scale = 1.0;
    QSize pixelSize;                       // wins over `scale` when valid
    PdfDisplayBox box = PdfDisplayBox::Crop;
    bool withAnnotations = true;
    bool applyRotation = true;
    QColor background = Qt::white;         // transparent gives a transparent picture
    // When not empty: the picture shows only this rectangle of page space in place of `box`,
    // so a small part of a large page costs what that part's pixels cost.
    Rect region;

    static PdfRenderOptions atScale(double s, PdfDisplayBox b = PdfDisplayBox::Crop)
    {
        PdfRenderOptions o;
        o.scale = s;
        o.box = b;
        return o;
    }
    static PdfRenderOptions atPixelSize(QSize size, PdfDisplayBox b = PdfDisplayBox::Crop)
    {
        PdfRenderOptions o;
        o.pixelSize = size;
        o.box = b;
        return o;
    }
};

// Renders refuse pictures larger than this (a file controls page sizes).
inline constexpr qint64 kPdfMaxRenderPixels = 100'000'000;
inline constexpr int kPdfMaxRenderSide = 32'000;

// Text search.
enum class PdfFindOption : unsigned {
    Literal = 0,            // exact match, case included
    CaseInsensitive = 1u << 0,
};

// Destinations use this for "not specified" coordinates and zoom, as desktop PDF readers do.
inline constexpr double kPdfUnspecified = std::numeric_limits<float>::max();

} // namespace qmd
