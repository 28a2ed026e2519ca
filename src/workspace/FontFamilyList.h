/*
 * Gives each font family one string that serves as both stored value and visible name. rawValue
 * turns a family into its string, displayName forwards to it, and fromRawValue goes back by
 * searching allStandardFontFamilies, so the enum, the list and the switch have to change together.
 */
#pragma once
// The twelve font families in which the program writes text. The raw value is also the
// name shown in font pickers and the family's identity in lists.

#include "workspace/RawValue.h"

#include <array>

namespace qmd {

enum class StandardFontFamily {
    helvetica,
    times,
    courier,
    arial,
    georgia,
    verdana,
    trebuchet,
    tahoma,
    comicSans,
    impact,
    arialNarrow,
    andaleMono,
};

// The extent is written by hand. Raising it to 13 without a thirteenth entry still compiles and
// leaves a second helvetica, the zero value, at the end.
inline constexpr std::array<StandardFontFamily, 12> allStandardFontFamilies = {
    StandardFontFamily::helvetica, StandardFontFamily::times,     StandardFontFamily::courier,
    StandardFontFamily::arial,     StandardFontFamily::georgia,   StandardFontFamily::verdana,
    StandardFontFamily::trebuchet, StandardFontFamily::tahoma,    StandardFontFamily::comicSans,
    StandardFontFamily::impact,    StandardFontFamily::arialNarrow, StandardFontFamily::andaleMono,
};

// The strings are written out, not derived from the enumerator: trebuchet gives "Trebuchet MS" and
// comicSans gives "Comic Sans MS". Changing one changes the identity and the shown name at once.
inline QString rawValue(StandardFontFamily family)
{
    switch (family) {
    case StandardFontFamily::helvetica: return QStringLiteral("Helvetica");
    case StandardFontFamily::times: return QStringLiteral("Times");
    case StandardFontFamily::courier: return QStringLiteral("Courier");
    case StandardFontFamily::arial: return QStringLiteral("Arial");
    case StandardFontFamily::georgia: return QStringLiteral("Georgia");
    case StandardFontFamily::verdana: return QStringLiteral("Verdana");
    case StandardFontFamily::trebuchet: return QStringLiteral("Trebuchet MS");
    case StandardFontFamily::tahoma: return QStringLiteral("Tahoma");
    case StandardFontFamily::comicSans: return QStringLiteral("Comic Sans MS");
    case StandardFontFamily::impact: return QStringLiteral("Impact");
    case StandardFontFamily::arialNarrow: return QStringLiteral("Arial Narrow");
    case StandardFontFamily::andaleMono: return QStringLiteral("Andale Mono");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return {};
}

inline QString displayName(StandardFontFamily family) { return rawValue(family); }

template <>
inline std::optional<StandardFontFamily> fromRawValue<StandardFontFamily>(const QString &raw)
{
    return findRawValue<StandardFontFamily>(allStandardFontFamilies, raw);
}

} // namespace qmd
