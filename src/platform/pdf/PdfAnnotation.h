#pragma once
// Page annotations as our own objects. An annotation holds its properties itself and, while
// it sits on a page, a binding to its dictionary in that page's file: every change is written
// there at once together with a fresh appearance stream, so other readers draw what we draw.
// Removing it from its page keeps a copy of its dictionary, so what we don't model (other
// keys, a hand-made appearance) comes back when the same object is added again, on any page
// of any document.
//
// Coordinates are page space (PDF user space of the page as stored, unrotated, y up, points).
// Quadrilateral points, ink paths and line end points are relative to the origin of
// `bounds()`, so moving the bounds moves them along.
//
// Main thread only: elsewhere changes are ignored and pages list no annotations.

#include "platform/pdf/PdfDestination.h"
#include "platform/pdf/PdfTypes.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class PdfPage;
class PdfPageAnnotations;
struct PdfAnnotationPrivate;

enum class PdfAnnotationKind {
    highlight,
    underline,
    strikeOut,
    squiggly,
    text,      // sticky note
    freeText,
    ink,
    square,
    circle,
    line,
    link,
    stamp,
    popup,
    widget,    // form field; read only
    unknown,   // any other subtype, kept untouched
};

// In the order of the usual line style numbering (openArrow is 4).
enum class PdfLineEnding {
    none,
    square,
    circle,
    diamond,
    openArrow,
    closedArrow,
    butt,
    rOpenArrow,
    rClosedArrow,
    slash,
};

enum class PdfTextAlignment { left, center, right };

enum class PdfBorderStyle { solid, dashed, beveled, inset, underline };

struct PdfBorder {
    double lineWidth = 1;
    PdfBorderStyle style = PdfBorderStyle::solid;
    std::vector<double> dashPattern; // used with `dashed`

    friend bool operator==(const PdfBorder &, const PdfBorder &) = default;
};

// The appearance stream a file gave an annotation, held so it can be written back as it is.
struct PdfFileAppearance;

// A stamp drawn from a picture instead of from its name (placed pictures, signatures).
struct PdfCustomAppearance {
    QImage image;
    // Where the picture is drawn, relative to the origin of the annotation's bounds; none
    // fills the bounds.
    std::optional<Rect> rect;
    double opacity = 1;
    // JPEG bytes of `image`, stored as they are when given (smaller files for photos).
    QByteArray jpegData;
    // When given, written in place of `image`: the file's own appearance, unchanged, drawn
    // into the bounds, so the file's pictures keep their encoding, size and soft mask.
    std::shared_ptr<const PdfFileAppearance> fileAppearance;
};

class PdfAnnotation {
public:
    PdfAnnotation(PdfAnnotationKind kind, const Rect &bounds);
    // By subtype name ("Square", "FreeText"...). A name that is none of the kinds above
    // gives `unknown` and is written with that subtype and an empty appearance.
    PdfAnnotation(const QString &type, const Rect &bounds);
    virtual ~PdfAnnotation();
    PdfAnnotation(const PdfAnnotation &) = delete;
    PdfAnnotation &operator=(const PdfAnnotation &) = delete;

    PdfAnnotationKind kind() const;
    // The subtype name as in the file ("Highlight", "StrikeOut", "Text"...).
    QString type() const;
    static QString typeName(PdfAnnotationKind kind);
    static PdfAnnotationKind kindForType(const QString &type);
    bool isMarkup() const; // highlight, underline, strikeOut, squiggly

    // The page it is on; null when it is on none.
    std::shared_ptr<PdfPage> page() const;

    // Changes made while the annotation is on a page are written to the file at once and
    // reported with the page's change notice. Widgets are read only: their setters do
    // nothing.

    Rect bounds() const;
    void setBounds(const Rect &bounds);
    // Alpha is the annotation's opacity. Invalid: none.
    QColor color() const;
    void setColor(const QColor &color);
    QString contents() const;
    void setContents(const QString &contents);
    QString userName() const;
    void setUserName(const QString &name);
    // Invalid: none.
    QDateTime modificationDate() const;
    void setModificationDate(const QDateTime &date);
    bool isHidden() const;
    void setHidden(bool hidden);

    std::optional<PdfBorder> border() const;
    void setBorder(const std::optional<PdfBorder> &border);
    // Fill of squares, circles and closed line endings. Invalid: none.
    QColor interiorColor() const;
    void setInteriorColor(const QColor &color);

    // Markup: four points per quadrilateral (upper left, upper right, lower left, lower
    // right). None given: the markup covers the bounds.
    std::vector<Point> quadrilateralPoints() const;
    void setQuadrilateralPoints(const std::vector<Point> &points);

    // Ink: polylines.
    std::vector<std::vector<Point>> inkPaths() const;
    void setInkPaths(const std::vector<std::vector<Point>> &paths);
    void addInkPath(const std::vector<Point> &path);

    // Line.
    Point startPoint() const;
    void setStartPoint(Point point);
    Point endPoint() const;
    void setEndPoint(Point point);
    PdfLineEnding startLineStyle() const;
    void setStartLineStyle(PdfLineEnding style);
    PdfLineEnding endLineStyle() const;
    void setEndLineStyle(PdfLineEnding style);

    // Free text. The font is named as a PostScript name ("Helvetica-Bold"); it is drawn with
    // the nearest of the standard fonts. For free text `color` is the background colour.
    QString fontName() const;
    double fontSize() const;
    void setFont(const QString &name, double size);
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    PdfTextAlignment alignment() const;
    void setAlignment(PdfTextAlignment alignment);
    // The turn of the text inside the bounds, anticlockwise in page space, in degrees (0, 90,
    // 180 or 270; others are taken to the nearest of them): a box turned as its page's
    // rotation reads upright on the page as shown. Written as the box's /Rotate.
    int textRotation() const;
    void setTextRotation(int degrees);
    // The characters of `text` that a free text appearance cannot draw (neither the standard
    // fonts nor any installed fallback face has them), each once, in order of appearance;
    // they would show as empty boxes.
    static QString freeTextUnsupportedCharacters(const QString &text);

    // Sticky note: icon ("Comment", "Note", "Key"...) and whether its pop-up is open (also for
    // pop-ups themselves).
    QString iconName() const;
    void setIconName(const QString &name);
    bool isOpen() const;
    void setOpen(bool open);
    // The note's pop-up, or the pop-up's note, when both came from the same page.
    std::shared_ptr<PdfAnnotation> popup() const;
    std::shared_ptr<PdfAnnotation> parent() const;

    // Stamp: a name drawn as a rubber stamp, or a picture.
    QString stampName() const;
    void setStampName(const QString &name);
    std::shared_ptr<const PdfCustomAppearance> customAppearance() const;
    // The appearance stream the file gave this annotation, while it still shows that one on
    // its page; null otherwise.
    std::shared_ptr<const PdfFileAppearance> fileAppearance() const;
    void setCustomAppearance(std::shared_ptr<const PdfCustomAppearance> appearance);

    // Link: a web or mail address, or a place in the same document. Setting one clears the
    // other.
    QUrl url() const;
    void setUrl(const QUrl &url);
    std::optional<PdfDestination> destination() const;
    void setDestination(const std::optional<PdfDestination> &destination);

    // Widget: the field's full name.
    QString fieldName() const;

    // The annotation alone, drawn as its page draws it, on a transparent picture of its
    // bounds at `scale` pixels per point (top row = highest y, page rotation not applied).
    // Null while it is on no page, or when the picture would exceed the render limits.
    QImage render(double scale) const;

    PdfAnnotationPrivate &data() const { return *d_; }

private:
    std::unique_ptr<PdfAnnotationPrivate> d_;
};

} // namespace qmd
