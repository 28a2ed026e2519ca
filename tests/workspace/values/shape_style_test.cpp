/*
 * Checks that page shape styles compare by value. A base style is held against an equal one built
 * separately and then against variants that each change a single field, so a failure names the
 * field that equality overlooks.
 */
#include "workspace/PageShapeStyle.h"

#include <gtest/gtest.h>

using namespace qmd;

TEST(PageShapeStyle, EqualByValueAndByPresenceOfColours)
{
    const PageShapeStyle base{QColor(10, 20, 30), QColor(Qt::red), 2, Rect(10, 20, 100, 50), false};

    // Built separately from different shapes but with the same style.
    PageShapeStyle same{QColor(10, 20, 30), QColor(255, 0, 0), 2, Rect(10, 20, 100, 50), false};
    EXPECT_EQ(same, base);

    // Fill differs by one step of blue and height by one unit, so the comparison has to be exact
    // and not approximate.
    const struct {
        const char *what;
        PageShapeStyle style;
    } different[] = {
        {"no fill", {std::nullopt, QColor(Qt::red), 2, Rect(10, 20, 100, 50), false}},
        {"other fill", {QColor(10, 20, 31), QColor(Qt::red), 2, Rect(10, 20, 100, 50), false}},
        {"no stroke", {QColor(10, 20, 30), std::nullopt, 2, Rect(10, 20, 100, 50), false}},
        {"width", {QColor(10, 20, 30), QColor(Qt::red), 2.5, Rect(10, 20, 100, 50), false}},
        {"bounds", {QColor(10, 20, 30), QColor(Qt::red), 2, Rect(10, 20, 100, 51), false}},
        {"picture", {QColor(10, 20, 30), QColor(Qt::red), 2, Rect(10, 20, 100, 50), true}},
    };
    for (const auto &d : different)
        EXPECT_NE(d.style, base) << d.what;
}
