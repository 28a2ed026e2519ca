/*
 * Gives each canvas tool a string and finds the tool again from it, by way of allAnnotationTools.
 * The order of the enumerators also carries meaning, since isDrawnShape tests a range of them.
 */
#pragma once
// The canvas tools, in the order the tool pickers list them.

#include "workspace/RawValue.h"

#include <array>

namespace qmd {

// Anything inserted between rectangle and straightLine counts as a drawn shape, and moving one of
// the four out of the run stops it from counting.
enum class AnnotationTool {
    select,
    hand,
    text,
    highlight,
    underline,
    strike,
    squiggly,
    draw,
    rectangle,
    circle,
    arrow,
    straightLine,
    textBox,
    image,
};

// Kept in step with the enum by hand: fromRawValue searches this list only, so a tool left out
// could not be found by its string.
inline constexpr std::array<AnnotationTool, 14> allAnnotationTools = {
    AnnotationTool::select,    AnnotationTool::hand,      AnnotationTool::text,
    AnnotationTool::highlight, AnnotationTool::underline, AnnotationTool::strike,
    AnnotationTool::squiggly,  AnnotationTool::draw,      AnnotationTool::rectangle,
    AnnotationTool::circle,    AnnotationTool::arrow,     AnnotationTool::straightLine,
    AnnotationTool::textBox,   AnnotationTool::image,
};

inline QString rawValue(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::select: return QStringLiteral("select");
    case AnnotationTool::hand: return QStringLiteral("hand");
    case AnnotationTool::text: return QStringLiteral("text");
    case AnnotationTool::highlight: return QStringLiteral("highlight");
    case AnnotationTool::underline: return QStringLiteral("underline");
    case AnnotationTool::strike: return QStringLiteral("strike");
    case AnnotationTool::squiggly: return QStringLiteral("squiggly");
    case AnnotationTool::draw: return QStringLiteral("draw");
    case AnnotationTool::rectangle: return QStringLiteral("rectangle");
    case AnnotationTool::circle: return QStringLiteral("circle");
    case AnnotationTool::arrow: return QStringLiteral("arrow");
    case AnnotationTool::straightLine: return QStringLiteral("straightLine");
    case AnnotationTool::textBox: return QStringLiteral("textBox");
    case AnnotationTool::image: return QStringLiteral("image");
    }
    // Only a value cast from outside the enum gets here; the result is a null string.
    return {};
}

template <>
inline std::optional<AnnotationTool> fromRawValue<AnnotationTool>(const QString &raw)
{
    return findRawValue<AnnotationTool>(allAnnotationTools, raw);
}

// The tools that drag out a shape: the run rectangle, circle, arrow, straightLine.
inline bool isDrawnShape(AnnotationTool tool)
{
    // Counted from select as 0, the run is 8 to 11, so draw (7) and textBox (12) fall just
    // outside.
    return tool >= AnnotationTool::rectangle && tool <= AnnotationTool::straightLine;
}

} // namespace qmd
