/*
 * Gives an edited text's style a comparable written form and sets up the state's starting values.
 */
#include "editing/ComponentEditState.h"

#include <QRgba64>

#include <cmath>

namespace qmd {

// These numbers are not the ids of the bar's alignment segments, where centre is 1 and right is 2;
// the two must not be mixed.
int alignmentRawValue(PdfTextAlignment alignment)
{
    switch (alignment) {
    case PdfTextAlignment::right: return 1;
    case PdfTextAlignment::center: return 2;
    case PdfTextAlignment::left: break;
    }
    return 0;
}

// Fills the fields directly rather than through the setters, so creation does not emit `changed`.
ComponentEditState::ComponentEditState(StandardFontFamily family, double fontSize, bool bold, bool italic,
                                       const QColor &color, PdfTextAlignment alignment, std::optional<QString> note,
                                       QObject *parent)
    : QObject(parent), family_(family), fontSize_(fontSize), isBold_(bold), isItalic_(italic), color_(color),
      alignment_(alignment), note_(std::move(note))
{
}

QString ComponentEditState::styleSignature() const
{
    QString colour = QStringLiteral("?");
    if (color_.isValid()) {
        // Converted to RGB first, so a colour held in another model such as HSV is written by the
        // same four channels. An 8-bit 255 becomes ffff; an invalid colour stays "?", which no hex
        // form can equal.
        const QRgba64 c = color_.toRgb().rgba64();
        colour = QString::asprintf("%04x%04x%04x%04x", c.red(), c.green(), c.blue(), c.alpha());
    }
    return QStringList{displayName(family_), QString::number(std::llround(fontSize_)),
                       isBold_ ? QStringLiteral("true") : QStringLiteral("false"),
                       isItalic_ ? QStringLiteral("true") : QStringLiteral("false"), colour,
                       QString::number(alignmentRawValue(alignment_))}
        .join(QLatin1Char('|'));
}

} // namespace qmd
