// The welcome sheet: its seven rows wrap inside the fixed width without being cut, and it
// records that it was shown however it goes away.
#include "support/WidgetTesting.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include "panels/ThemedText.h"
#include "platform/defaults/UserDefaults.h"
#include "sheets/WelcomeSheetView.h"
#include "theme/UxButtons.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

TEST(WelcomeSheet, RowsWrapInsideTheWidthAndNothingIsCut)
{
    WorkspaceFiles files;
    WelcomeSheetView sheet;
    sheet.open();
    drainMainQueue();
    EXPECT_EQ(sheet.width(), WelcomeSheetView::kWidth);
    QStringList titles;
    for (ThemedText *text : sheet.findChildren<ThemedText *>()) {
        // Titles are told from the other texts by their weight alone, so another DemiBold text in
        // the sheet would join the list below.
        if (text->font().weight() == QFont::DemiBold)
            titles << text->text();
        // The text's right edge, in the sheet's coordinates, has to leave 24 pixels free at the
        // side.
        EXPECT_LE(text->mapTo(&sheet, QPoint(text->width(), 0)).x(), sheet.width() - 24) << text->text().toStdString();
        // A wrapping text needs more height the narrower it gets. Less than heightForWidth for its
        // actual width means that its last lines are cut off.
        if (text->hasHeightForWidth())
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"Edit text and images", "Find and Replace in the real text", "Private by design",
                                   "Fill & sign", "Organize pages", "Stamp pages", "Export"}));
    EXPECT_EQ(sheet.defaultButton()->text(), QStringLiteral("Get Started"));
}

TEST(WelcomeSheet, EveryWayOfGoingAwayMarksItShown)
{
    enum class Way { button, returnKey, escape, destroyed };
    for (const Way way : {Way::button, Way::returnKey, Way::escape, Way::destroyed}) {
        SCOPED_TRACE(int(way));
        // Made anew in each round: a flag kept from the round before would fail the first check.
        WorkspaceFiles files; // fresh defaults
        EXPECT_FALSE(WelcomeSheetView::didShowWelcome());
        // On the heap because deleting it is one of the ways tested. It is read after closing, so
        // closing must not delete it.
        auto *sheet = new WelcomeSheetView;
        sheet->open();
        drainMainQueue();
        EXPECT_FALSE(WelcomeSheetView::didShowWelcome()) << "showing it is not yet having shown it";
        switch (way) {
        case Way::button: QTest::mouseClick(sheet->defaultButton(), Qt::LeftButton); break;
        case Way::returnKey: QTest::keyClick(sheet, Qt::Key_Return); break;
        case Way::escape: QTest::keyClick(sheet, Qt::Key_Escape); break;
        // Nothing happens here, since the delete below is this way of going.
        case Way::destroyed: break;
        }
        // The other three ways have to set the flag on closing, before the delete could do it for
        // them.
        if (way != Way::destroyed) {
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_TRUE(WelcomeSheetView::didShowWelcome());
        }
        delete sheet;
        EXPECT_TRUE(WelcomeSheetView::didShowWelcome());
        // The key is spelled out, so renaming it fails here; users with the old key would see the
        // welcome again.
        EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("quillmarkdesk.didShowWelcome")));
    }
}
