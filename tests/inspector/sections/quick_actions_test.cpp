// The quick actions: which buttons each caller gets, in which rows, and what a click runs.
#include "inspector/QuickActionsSection.h"
#include "theme/UxButtons.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using qmd::QuickActionsSection;

TEST(QuickActionsSection, AllFourActionsShowTwoRowsAndEachRunsItsOwn)
{
    QStringList ran;
    // Makes a callback that writes its name into `ran`. The name is captured as a pointer, which
    // is fine for the string literals passed here.
    auto note = [&ran](const char *name) { return [&ran, name] { ran << QString::fromLatin1(name); }; };
    QuickActionsSection section(note("duplicate"), note("delete"), note("forward"), note("backward"));
    section.resize(300, 200);
    section.show();
    // The layout places the buttons when the section is shown; the positions and widths compared
    // below mean nothing before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    ASSERT_TRUE(section.duplicateButton() && section.deleteButton() && section.forwardButton()
                && section.backwardButton());
    // Duplicate | Delete over Bring Forward | Send Backward, each pair sharing its row.
    EXPECT_EQ(section.duplicateButton()->y(), section.deleteButton()->y());
    EXPECT_LT(section.duplicateButton()->x(), section.deleteButton()->x());
    EXPECT_EQ(section.forwardButton()->y(), section.backwardButton()->y());
    EXPECT_GT(section.forwardButton()->y(), section.deleteButton()->y());
    // One pixel of slack, since an odd width cannot be split evenly.
    EXPECT_NEAR(section.duplicateButton()->width(), section.deleteButton()->width(), 1);
    EXPECT_EQ(section.deleteButton()->tint().light, qmd::Theme::danger.light);
    EXPECT_EQ(section.deleteButton()->symbol(), QStringLiteral("trash"));
    for (auto *button : {section.duplicateButton(), section.deleteButton(), section.forwardButton(),
                         section.backwardButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    // Comparing the whole list catches a swapped pair of callbacks as well as one that ran twice
    // or not at all.
    EXPECT_EQ(ran, (QStringList{"duplicate", "delete", "forward", "backward"}));
    EXPECT_EQ(section.title(), QStringLiteral("Quick Actions"));
}

TEST(QuickActionsSection, DeleteAloneTakesTheWholeRow)
{
    int deletes = 0;
    // An empty callback, or one left out, means that its button is not built, so the accessor
    // returns null instead of a hidden button.
    QuickActionsSection section({}, [&deletes] { ++deletes; });
    section.resize(300, 120);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    EXPECT_EQ(section.duplicateButton(), nullptr);
    EXPECT_EQ(section.forwardButton(), nullptr);
    EXPECT_EQ(section.backwardButton(), nullptr);
    ASSERT_NE(section.deleteButton(), nullptr);
    // Three quarters of 300 is 225 pixels. A button that still shared the row would get less than
    // half, so this tells the two layouts apart.
    EXPECT_GT(section.deleteButton()->width(), section.width() * 3 / 4);
    QTest::mouseClick(section.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deletes, 1);
}

} // namespace
