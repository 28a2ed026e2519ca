#pragma once
// One editable thing already printed on a page: a block of text read from the page's own
// text, a block of text recognised on a scanned page, or a picture drawn in the page content.
// Plain values: nothing in a component refers back to a page or a document. Drawn paths and
// pictures edited as shapes are PDFiumShapeInfo values instead.

#include "engine/PDFiumTextRef.h"
#include "platform/geometry/Geometry.h"
#include "workspace/FontFamilyList.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qmd {

enum class EditableComponentKind { text, image };

enum class EditableComponentSource {
    textLayer, // text that exists as text in the page content
    ocr,       // text recognised on a page that holds only a picture of it
    pageImage, // a picture drawn in the page content
};

class EditableComponent {
public:
    // A fresh identifier every time: two readings of the same page give different ids.
    EditableComponent(EditableComponentKind kind, EditableComponentSource source);

    const QUuid &id() const { return id_; }
    EditableComponentKind kind() const { return kind_; }
    EditableComponentSource source() const { return source_; }

    Rect bounds;                 // page space
    QString text;                // the lines joined; empty for pictures
    QList<Rect> lines;           // each line's rectangle in line order; empty for pictures
    StandardFontFamily family = StandardFontFamily::helvetica;
    double fontSize = 12;
    bool isBold = false;
    bool isItalic = false;
    std::optional<QColor> color; // absent when the reader found none
    Qt::Alignment alignment = Qt::AlignLeft; // left, right or centre
    QString originalFontName;    // without a subset tag; empty when the page gives none
    QList<PDFiumTextRef> pdfiumRefs; // the engine text objects of the block, in reading order
    std::optional<double> baselineY; // the first line's baseline
    std::optional<double> originX;   // the first line's text origin
    std::optional<double> linePitch; // between the first two baselines; absent for one line
    int zOrder = 0;                  // stacking layer of engine-read text; 0 otherwise

    // The label in element lists and hover tips, e.g. "Text · Times 12pt" or "Image".
    QString title() const;

private:
    QUuid id_;
    EditableComponentKind kind_;
    EditableComponentSource source_;
};

// The key under which two text colours count as the same: red, green and blue each
// quantised to 16 levels, written "%02x%02x%02x" (so each pair is 00…0f); "?" for a colour
// that has no RGB form. Alpha plays no part.
QString hexColorString(const QColor &color);

} // namespace qmd
