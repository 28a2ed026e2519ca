#pragma once
// System symbol images by their symbol names ("doc.on.doc", "chevron.up", …), drawn from
// the bundled lucide icon set and tinted with a palette colour.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

class QPainter;

namespace qmd {

enum class SymbolFill { outline, filled };

struct SymbolEntry {
    const char *name;     // the symbol name used in the program
    const char *iconFile; // lucide icon file name without ".svg"
    SymbolFill fill;
};

// Every symbol name the program shows, in name order.
std::span<const SymbolEntry> symbolTable();
std::optional<SymbolEntry> findSymbol(QStringView name);

// The embedded SVG of an entry (":/qmd/symbols/<iconFile>.svg").
QString symbolResourcePath(const SymbolEntry &entry);

// The icon set's licence text, embedded beside the icons, for the acknowledgements.
QString symbolLicensePath();

// The glyph box, in logical pixels, of a symbol shown beside text of the given point size.
int symbolPixelSize(int pointSize);

// The named symbol in `color` on a transparent square of `pixelSize` logical pixels at
// the given device pixel ratio; a null pixmap for a name that has no icon.
QPixmap symbolPixmap(QStringView name, int pixelSize, const QColor &color,
                     qreal devicePixelRatio = 1.0);

// Draws the named symbol in `color`, as a square centred in `rect`; false for a name
// that has no icon (nothing is drawn).
bool paintSymbol(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color);

} // namespace qmd
