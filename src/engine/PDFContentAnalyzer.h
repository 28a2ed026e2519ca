#pragma once
// Stateless page analysers (a namespace, no instances). This header holds the line record
// that every text source produces (the engine's text reader, the platform text layer and
// text recognition) and the grouping of such lines into paragraphs, each paragraph one
// editable text block. The other analysers have their own headers:
// TextLayerAnalysis.h, PictureScan.h and TextRecognition.h.

#include "engine/EditableComponent.h"
#include "engine/PDFiumTextRef.h"
#include "platform/geometry/Geometry.h"
#include "workspace/FontFamilyList.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace qmd::PDFContentAnalyzer {

struct TextLine {
    QString text;
    Rect rect;                    // page space
    double fontSize = 12;         // points
    StandardFontFamily family = StandardFontFamily::helvetica;
    bool bold = false;
    bool italic = false;
    std::optional<QColor> color;  // absent when the source gives none
    QString fontName;             // without a subset tag; empty when the source gives none
    QList<PDFiumTextRef> refs;    // engine text objects of the line; empty for other sources
    std::optional<double> baselineY; // engine lines only
    std::optional<double> originX;   // engine lines only
};

// One block per paragraph, in the order of their first lines. Lines are taken in the given
// order and each is compared only with the line before it; at most 4000 blocks.
QList<EditableComponent> components(const QList<TextLine> &lines, EditableComponentSource source);

// Whether `next` continues the paragraph whose last line is `previous`: close below it, of
// nearly the same size, the same family and weight, the same colour when both have one, and
// sharing a left edge, a centre or a right edge.
bool continuesParagraph(const TextLine &previous, const TextLine &next);

// The block of one paragraph (at least one line).
EditableComponent makeComponent(const QList<TextLine> &lines, EditableComponentSource source);

} // namespace qmd::PDFContentAnalyzer
