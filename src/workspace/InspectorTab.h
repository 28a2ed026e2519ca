#pragma once
// The tabs of the inspector; the raw value is the tab's title and its identity.

#include "workspace/RawValue.h"

#include <array>

namespace qmd {

enum class InspectorTab { inspector, search };

inline constexpr std::array<InspectorTab, 2> allInspectorTabs = {InspectorTab::inspector, InspectorTab::search};

inline QString rawValue(InspectorTab tab)
{
    switch (tab) {
    case InspectorTab::inspector: return QStringLiteral("Inspector");
    case InspectorTab::search: return QStringLiteral("Search");
    }
    return {};
}

template <>
inline std::optional<InspectorTab> fromRawValue<InspectorTab>(const QString &raw)
{
    return findRawValue<InspectorTab>(allInspectorTabs, raw);
}

} // namespace qmd
