#pragma once
// Enumerations that are stored or shown by a string carry a raw value. Each such
// enumeration declares `rawValue(E)` and its list of cases, and specialises
// `fromRawValue<E>`; a string that matches no raw value exactly gives nothing.

#include <QString>

#include <optional>

namespace qmd {

template <typename E>
std::optional<E> fromRawValue(const QString &raw);

// The case whose raw value equals `raw` (case-sensitive, whole string).
template <typename E, typename Cases>
std::optional<E> findRawValue(const Cases &cases, const QString &raw)
{
    for (E value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace qmd
