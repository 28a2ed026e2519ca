/*
 * Translates each object kind to a fixed lowercase string and back. rawValue covers one direction
 * with a switch, and fromRawValue covers the other by handing allEditorObjectKinds to
 * findRawValue.
 */
#pragma once
// What kind of object is selected on the canvas, for the inspector.

#include "workspace/RawValue.h"

#include <array>

namespace qmd {

enum class EditorObjectKind { text, image, shape, drawing, annotation };

// A new kind needs an entry here and a case in rawValue; with a larger extent but no entry, the
// spare element would silently become text, the zero value.
inline constexpr std::array<EditorObjectKind, 5> allEditorObjectKinds = {
    EditorObjectKind::text, EditorObjectKind::image, EditorObjectKind::shape,
    EditorObjectKind::drawing, EditorObjectKind::annotation,
};

inline QString rawValue(EditorObjectKind kind)
{
    switch (kind) {
    case EditorObjectKind::text: return QStringLiteral("text");
    case EditorObjectKind::image: return QStringLiteral("image");
    case EditorObjectKind::shape: return QStringLiteral("shape");
    case EditorObjectKind::drawing: return QStringLiteral("drawing");
    case EditorObjectKind::annotation: return QStringLiteral("annotation");
    }
    return {};
}

template <>
inline std::optional<EditorObjectKind> fromRawValue<EditorObjectKind>(const QString &raw)
{
    return findRawValue<EditorObjectKind>(allEditorObjectKinds, raw);
}

} // namespace qmd
