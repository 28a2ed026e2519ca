#pragma once
// The reading side of the text engine: the visible, upright text objects of one page as
// runs, each with its text as the engine reports it, its boxes, baseline, origin, effective
// size, recognised family and face, font name and colour. Runs refer to nothing in the engine
// document they were read from, so they outlive it. Main thread only.

#include "engine/PDFiumLibrary.h"
#include "platform/geometry/Geometry.h"
#include "workspace/FontFamilyList.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qmd {

class PDFiumDocument;

namespace PDFiumTextEngine {

struct Run {
    QString text;      // as read, not trimmed
    Rect rawBounds;    // the engine's bounding box
    Rect bounds;       // rawBounds widened to the run's full em box around its baseline
    double originX = 0;
    double baselineY = 0;
    double fontSize = 0; // effective size in page points
    StandardFontFamily family = StandardFontFamily::helvetica;
    bool bold = false;
    bool italic = false;
    QString fontName;  // base name without a subset tag; empty when the object has no font
    QColor color;      // device RGB, alpha 1; black when the fill colour cannot be read
};

// The runs of a page in object order; empty for an index out of range or a page that does
// not load.
QList<Run> runs(const PDFiumDocument &document, int pageIndex);

// The runs of a loaded page, in the page's object order.
QList<Run> readRuns(EnginePage page, const PDFiumLibrary::Functions &fn);

// The text of one text object exactly as the engine reports it, one character for each glyph
// it could read; nothing when it reports none.
std::optional<QString> engineText(const PDFiumLibrary::Functions &fn, EnginePageObject object, EngineTextPage textPage);

// The texts of one page's text objects as the engine reports them, read as outside readers
// read them: with a space where the producer left a gap between two words by spacing alone
// (character spacing or an array offset, no space glyph), and a line-end hyphen as the hyphen
// it shows (the engine reports it as a control code). Lives no longer than its text page.
class ObjectTexts {
public:
    ObjectTexts(const PDFiumLibrary::Functions &fn, EngineTextPage textPage);
    // The text of one text object, or nothing when the engine reports none.
    std::optional<QString> text(EnginePageObject object) const;
    // Whether the object writes downward (a vertical font): one of its glyphs lies below the
    // one before it instead of beside it.
    bool vertical(EnginePageObject object) const { return vertical_.contains(object); }

private:
    struct Marks {
        QList<int> gapsBefore; // characters of the object, counted from 0, a gap comes before
        QList<int> hyphens;    // characters of the object that are line-end hyphens
    };
    const PDFiumLibrary::Functions &fn_;
    EngineTextPage textPage_;
    QHash<EnginePageObject, Marks> marks_;
    QSet<EnginePageObject> vertical_;
};

// The engine bounding box of an object, when it can be read and is not inverted.
std::optional<Rect> objectBounds(const PDFiumLibrary::Functions &fn, EnginePageObject object);

// The font name without a six-letter subset tag ("ABCDEF+Calibri" → "Calibri").
QString withoutSubsetTag(const QString &name);

} // namespace PDFiumTextEngine

} // namespace qmd
