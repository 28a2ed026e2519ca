#pragma once
// Text written into page content as real text objects, in a standard font the engine picks
// by its PostScript name (no font file is loaded).

#include "platform/geometry/Geometry.h"
#include "workspace/FontFamilyList.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <set>
#include <variant>

namespace qmd {

struct PDFiumStampItem {
    // The text sits on the baseline y; x is where it starts (left), ends (right) or has its
    // middle (centre). Justified and natural alignment count as left.
    struct Baseline {
        double x = 0;
        double y = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    // The text's centre (half its width along the baseline, 0.3 × the font size above it)
    // sits on the point, turned about it by degrees counter-clockwise.
    struct Centered {
        Point point;
        double degrees = 0;
    };
    using Placement = std::variant<Baseline, Centered>;

    QString text; // leading and trailing spaces and tabs are ignored
    double fontSize = 12;
    StandardFontFamily family = StandardFontFamily::helvetica;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black; // only red, green and blue are used
    double alpha = 1;         // opacity 0…1
    Placement placement = Baseline{};
};

// The characters Windows-1252 places at its bytes 0x80…0x9F (0x81, 0x8D, 0x8F, 0x90 and 0x9D
// have none).
inline constexpr std::array<std::uint32_t, 27> kWinAnsiExtraCodePoints = {
    0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
    0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
};
const std::set<std::uint32_t> &winAnsiExtraCodePointSet();

// True when the standard fonts can show the code point: Latin-1 except the C1 controls
// U+0080…U+009F (WinAnsi has other characters at those bytes), or one of the extras.
bool isWinAnsiCodePoint(std::uint32_t codePoint, const std::set<std::uint32_t> &extras);

// True when every character of the text passes isWinAnsiCodePoint with the WinAnsi extras.
bool isWinAnsiText(const QString &text);

} // namespace qmd
