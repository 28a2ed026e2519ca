/*
 * Pins the raw strings of four workspace enums, their lists of cases, and the subset of tools that
 * count as drawn shapes. The strings are matched with their case, and each listed value must come
 * back from its own string.
 */
#include "workspace/ActiveSheet.h"
#include "workspace/AnnotationTool.h"
#include "workspace/EditorObjectKind.h"
#include "workspace/InspectorTab.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace qmd;

TEST(WorkspaceEnums, RawValuesMatchExactly)
{
    EXPECT_EQ(fromRawValue<ActiveSheet>("crop"), ActiveSheet::crop);
    EXPECT_EQ(fromRawValue<ActiveSheet>("headerFooter"), ActiveSheet::headerFooter);
    EXPECT_EQ(fromRawValue<ActiveSheet>("Crop"), std::nullopt);
    // The inspector tab strings checked here start with a capital, unlike those of the other
    // enums.
    EXPECT_EQ(fromRawValue<InspectorTab>("Inspector"), InspectorTab::inspector);
    EXPECT_EQ(fromRawValue<InspectorTab>("inspector"), std::nullopt);
    EXPECT_EQ(fromRawValue<InspectorTab>("Search"), InspectorTab::search);
    EXPECT_EQ(fromRawValue<AnnotationTool>("straightLine"), AnnotationTool::straightLine);
    EXPECT_EQ(fromRawValue<AnnotationTool>("straightline"), std::nullopt);
    EXPECT_EQ(fromRawValue<EditorObjectKind>("drawing"), EditorObjectKind::drawing);
    EXPECT_EQ(fromRawValue<EditorObjectKind>(""), std::nullopt);
}

TEST(WorkspaceEnums, EveryCaseRoundTrips)
{
    // The loop sees only what the list holds, so a new tool has to be added to the list to be
    // covered.
    for (auto v : allAnnotationTools)
        EXPECT_EQ(fromRawValue<AnnotationTool>(rawValue(v)), v);
    for (auto v : allActiveSheets)
        EXPECT_EQ(fromRawValue<ActiveSheet>(rawValue(v)), v);
    for (auto v : allInspectorTabs)
        EXPECT_EQ(fromRawValue<InspectorTab>(rawValue(v)), v);
    for (auto v : allEditorObjectKinds)
        EXPECT_EQ(fromRawValue<EditorObjectKind>(rawValue(v)), v);
}

TEST(WorkspaceEnums, ToolOrderAndDrawnShapes)
{
    QStringList order;
    QStringList shapes;
    for (auto tool : allAnnotationTools) {
        order << rawValue(tool);
        if (isDrawnShape(tool))
            shapes << rawValue(tool);
    }
    // One joined string checks spelling, order and number together; a tool that is added, renamed
    // or moved changes it.
    EXPECT_EQ(order.join(' '), "select hand text highlight underline strike squiggly draw rectangle circle arrow "
                               "straightLine textBox image");
    // Freehand draw, textBox and image are left out, and the shapes keep their list order.
    EXPECT_EQ(shapes.join(' '), "rectangle circle arrow straightLine");
}
