/*
 * Turns each sheet into a string and back: rawValue switches over the sheets, and fromRawValue
 * searches allActiveSheets for the string.
 */
#pragma once
// The modal sheets a document window can show; identified by the raw value.

#include "workspace/RawValue.h"

#include <array>

namespace qmd {

enum class ActiveSheet { welcome, signature, watermark, headerFooter, pageNumbers, crop };

// A new sheet has to be added here too, with the size raised, or the lookup by string is never
// offered it.
inline constexpr std::array<ActiveSheet, 6> allActiveSheets = {
    ActiveSheet::welcome,     ActiveSheet::signature, ActiveSheet::watermark,
    ActiveSheet::headerFooter, ActiveSheet::pageNumbers, ActiveSheet::crop,
};

inline QString rawValue(ActiveSheet sheet)
{
    switch (sheet) {
    case ActiveSheet::welcome: return QStringLiteral("welcome");
    case ActiveSheet::signature: return QStringLiteral("signature");
    case ActiveSheet::watermark: return QStringLiteral("watermark");
    case ActiveSheet::headerFooter: return QStringLiteral("headerFooter");
    case ActiveSheet::pageNumbers: return QStringLiteral("pageNumbers");
    case ActiveSheet::crop: return QStringLiteral("crop");
    }
    // Reached only by a value outside the enumerators; gives a null string.
    return {};
}

template <>
inline std::optional<ActiveSheet> fromRawValue<ActiveSheet>(const QString &raw)
{
    return findRawValue<ActiveSheet>(allActiveSheets, raw);
}

} // namespace qmd
