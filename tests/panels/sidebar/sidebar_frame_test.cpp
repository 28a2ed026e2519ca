// The sidebar's frame on its own, offscreen: the regular and compact presentations, the
// rows each section shows and their order, the Home row's selected look, sub-groups that
// open in place and keep their state through the compact presentation, info pop-overs, and
// pictures of it in light and dark that are looked at.
#include "panels/sidebar/SidebarTesting.h"

#include "panels/SidebarSections.h"
#include "panels/ThemedText.h"
#include "theme/BrandLogoView.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Checks how the sidebar looks and is laid out, without a document. The fixture shows it at
// regular width and 900 high; setMode changes the layout mode in the workspace, and the sidebar
// follows once the main queue has drained. Widgets are looked up by accessible name or title,
// which works in both presentations since compact rows keep their names without showing them.
// Sub-groups open and close with an animation, so tests that depend on their entries wait for the
// rows instead of checking right after the click.
class SidebarFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sidebar = std::make_unique<SidebarView>(state);
        sidebar->resize(SidebarView::kRegularWidth, 900);
        sidebar->show();
        drainMainQueue();
    }
    // Drains the queue before returning, so callers can check width and rows at once.
    void setMode(EditorLayoutMode mode)
    {
        state->setLayoutMode(mode);
        drainMainQueue();
    }
    QWidget *header() const { return findNamed<QWidget>(sidebar.get(), QStringLiteral("Quill Mark Desk")); }
    // An icon's accessible name is "About " and the title of its row, such as "About Home". Null
    // when no icon has that name.
    InfoIcon *info(const QString &title) const
    {
        return findNamed<InfoIcon>(sidebar.get(), QStringLiteral("About ") + title);
    }

    // Declared before the sidebar, so the sidebar is destroyed first.
    std::shared_ptr<AppState> state = AppState::create();
    std::unique_ptr<SidebarView> sidebar;
};

// The exact rows from top to bottom while all sub-groups are closed: a group such as Shapes counts
// as one row and its entries are missing. A row that is added, renamed or moved has to be changed
// here too.
const QStringList kRegularRows = {
    "Home",
    "Edit Text", "Add Text", "Add Image", "Draw", "Shapes", "Sign", "Stamps", "Sticky Note",
    "Pages", "Merge PDF", "Split PDF", "Rotate Pages", "Reorder Pages", "Delete Pages", "Extract Pages",
    "New PDF", "Export As",
    "Annotate", "Stamp Pages", "Protect", "Redact Selection", "Find & Redact\u2026", "Add or Edit Link\u2026", "Read Aloud", "Properties",
};

} // namespace

TEST_F(SidebarFrameTest, RegularAndCompactPresentationsFollowTheLayoutMode)
{
    // Large and medium share the regular presentation, so both must give the same width and rows.
    for (const EditorLayoutMode mode : {EditorLayoutMode::large, EditorLayoutMode::medium}) {
        setMode(mode);
        EXPECT_EQ(sidebar->width(), 232);
        EXPECT_EQ(rowTitles(*sidebar), kRegularRows);
        ASSERT_TRUE(info(QStringLiteral("Home")));
        EXPECT_TRUE(info(QStringLiteral("Home"))->isVisible());
    }
    // Section headings in capitals.
    QStringList headings;
    // Collects the visible themed texts, the name and tagline in the header among them. The checks
    // below ask whether a text is contained, so they do not depend on the order or on other texts.
    for (ThemedText *text : sidebar->findChildren<ThemedText *>()) {
        if (text->isVisible())
            headings << text->text();
    }
    EXPECT_TRUE(headings.contains("EDIT") && headings.contains("ORGANIZE") && headings.contains("CONVERT")
                && headings.contains("MORE"));
    EXPECT_TRUE(headings.contains("Quill Mark Desk") && headings.contains("Edit. Organize. Simplify."));

    setMode(EditorLayoutMode::compact);
    EXPECT_EQ(sidebar->width(), 64);
    EXPECT_EQ(rowTitles(*sidebar), kRegularRows); // the same rows, sub-groups as menus
    for (ThemedText *text : sidebar->findChildren<ThemedText *>())
        EXPECT_FALSE(text->isVisible()) << text->text().toStdString(); // no titles, headings or names
    for (InfoIcon *icon : sidebar->findChildren<InfoIcon *>())
        EXPECT_FALSE(icon->isVisible());
    auto *home = findNamed<NavRow>(sidebar.get(), QStringLiteral("Home"));
    ASSERT_TRUE(home);
    // Compact rows show no title, so the tooltip carries both the title and the help text.
    EXPECT_EQ(home->toolTip(), QStringLiteral("Home \u2014 Back to the default tool. Drag any text, picture or shape "
                                              "on the page to move it."));
    // The logo alone, centred.
    auto *logo = header()->findChild<BrandLogoView *>();
    ASSERT_TRUE(logo);
    // The logo sits inside the header, so its position is mapped to the sidebar before it is
    // compared with the sidebar's width.
    const QRect logoBox(logo->mapTo(sidebar.get(), QPoint()), logo->size());
    EXPECT_EQ(logoBox.size(), QSize(42, 42));
    // The middle of 64 pixels is (64 - 1) / 2 = 31.5. A logo 42 wide that starts at 11 ends at 52,
    // and QRect rounds its centre down to 31, well within the tolerance.
    EXPECT_NEAR(logoBox.center().x(), (64 - 1) / 2.0, 1.5);
}

TEST_F(SidebarFrameTest, CompactSubGroupsAreMenusOfTheirEntries)
{
    setMode(EditorLayoutMode::compact);
    struct Case {
        const char *group;
        QStringList items;
    };
    // The full menus in order; the comparison below is exact, so a new entry must be added here as
    // well.
    const Case cases[] = {
        {"Shapes", {"Rectangle", "Circle / Oval", "Line", "Arrow"}},
        {"Pages", {"Insert Pages\u2026", "Duplicate Page", "Replace Page\u2026", "Crop Pages\u2026"}},
        {"Stamps", {"Approved", "Rejected", "Draft", "Confidential", "Final", "For Comment", "Reviewed (with date)",
                    "Paid", "Void", "Custom Stamp\u2026"}},
        {"Reorder Pages", {"Move Page Up", "Move Page Down"}},
        {"Annotate", {"Highlight", "Underline", "Strikethrough", "Squiggly"}},
        {"Stamp Pages", {"Watermark\u2026", "Header & Footer\u2026", "Page Numbers\u2026"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        auto *button = findNamed<QToolButton>(sidebar.get(), QString::fromUtf8(c.group));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->toolTip().startsWith(QString::fromUtf8(c.group) + QStringLiteral(" \u2014 ")));
        // An empty item matches no entry, so the helper reads the titles and closes the menu
        // without picking anything.
        EXPECT_EQ(pickFromMenu(*sidebar, QString::fromUtf8(c.group), QString()), c.items);
    }
    // Picking an entry runs it.
    pickFromMenu(*sidebar, QStringLiteral("Shapes"), QStringLiteral("Line"));
    EXPECT_EQ(state->selectedTool(), AnnotationTool::straightLine);
}

TEST_F(SidebarFrameTest, SelectedLookFollowsTheCurrentTool)
{
    // Looks the label up by its present title, since a row can be retitled. A missing row is
    // reported as a failure; otherwise an expected "not selected" would pass for a row that does
    // not exist.
    auto selected = [this](const QString &title) {
        for (NavRowLabel *label : sidebar->findChildren<NavRowLabel *>()) {
            if (label->title() == title)
                return label->isSelected();
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return false;
    };
    // Returns every selected title, so comparing with a list of one also proves that no other row
    // is selected.
    auto selectedRows = [this] {
        QStringList titles;
        for (NavRowLabel *label : sidebar->findChildren<NavRowLabel *>()) {
            if (label->isSelected())
                titles << label->title();
        }
        return titles;
    };
    // A fresh workspace starts with the select tool, which is the one Home stands for.
    EXPECT_EQ(selectedRows(), QStringList{"Home"});
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "regular");
        setMode(compact ? EditorLayoutMode::compact : EditorLayoutMode::large);
        state->setSelectedTool(AnnotationTool::arrow);
        // The arrow entry is inside a closed group, so the group's own row shows the selection for
        // it.
        EXPECT_EQ(selectedRows(), QStringList{"Shapes"});
        state->setSelectedTool(AnnotationTool::highlight); // set from the More section
        // Annotate does not light up for its tools as Shapes does, and Home does not step in: the
        // list is empty.
        EXPECT_EQ(selectedRows(), QStringList());
        state->setSelectedTool(AnnotationTool::draw);
        EXPECT_EQ(selectedRows(), QStringList{"Draw"});
        state->setSelectedTool(AnnotationTool::select);
        EXPECT_TRUE(selected(QStringLiteral("Home")));

        // Reading aloud retitles its row while it is under way, in either presentation.
        state->setIsReadingAloud(true);
        // Home stays selected while reading aloud, so this asks about one row and does not compare
        // the whole list.
        EXPECT_TRUE(selected(QStringLiteral("Stop Reading")));
        EXPECT_TRUE(rowTitles(*sidebar).contains("Stop Reading"));
        state->setIsReadingAloud(false);
        // Finding the row under this title also proves that its old name has come back.
        EXPECT_FALSE(selected(QStringLiteral("Read Aloud")));
        EXPECT_FALSE(rowTitles(*sidebar).contains("Stop Reading"));
    }
}

TEST_F(SidebarFrameTest, SubGroupsOpenInPlaceAndStayOpenThroughTheCompactPresentation)
{
    EXPECT_FALSE(rowTitles(*sidebar).contains("Move Page Up"));
    clickRow(*sidebar, QStringLiteral("Reorder Pages"));
    // The expanded state changes with the click itself, while the rows follow with the animation,
    // hence the wait below.
    EXPECT_TRUE(sidebar->isExpanded(SidebarGroup::reorder));
    // Waits for the second of the two entries, so the list taken next holds both.
    ASSERT_TRUE(QTest::qWaitFor([this] { return rowTitles(*sidebar).contains("Move Page Down"); }));
    const QStringList open = rowTitles(*sidebar);
    // Four titles from the header on: the header, its two entries and the row that follows the
    // group. This pins the entries directly beneath their header.
    EXPECT_EQ(open.mid(open.indexOf("Reorder Pages"), 4),
              (QStringList{"Reorder Pages", "Move Page Up", "Move Page Down", "Delete Pages"}));
    // A lambda called on the spot, so the search can return from inside the loop. The cast gives
    // both returns the same pointer type.
    auto *chevron = [this] {
        for (NavRowLabel *label : sidebar->findChildren<NavRowLabel *>())
            if (label->title() == "Reorder Pages")
                return label;
        return static_cast<NavRowLabel *>(nullptr);
    }();
    ASSERT_TRUE(chevron);
    EXPECT_EQ(chevron->trailingChevron(), QStringLiteral("chevron.down"));

    setMode(EditorLayoutMode::compact);
    // The compact presentation has no open groups to show, yet the state must be kept for the
    // return to the regular one.
    EXPECT_TRUE(sidebar->isExpanded(SidebarGroup::reorder));
    setMode(EditorLayoutMode::large);
    EXPECT_TRUE(rowTitles(*sidebar).contains("Move Page Up"));

    clickRow(*sidebar, QStringLiteral("Reorder Pages"));
    EXPECT_FALSE(sidebar->isExpanded(SidebarGroup::reorder));
    // The entries stay visible until the closing animation has run.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !rowTitles(*sidebar).contains("Move Page Up"); }));
    for (const SidebarGroup other : {SidebarGroup::shapes, SidebarGroup::pages, SidebarGroup::annotate})
        EXPECT_FALSE(sidebar->isExpanded(other));
}

TEST_F(SidebarFrameTest, InfoIconsSitAtTheirDistancesAndOpenTheirOwnPopover)
{
    clickRow(*sidebar, QStringLiteral("Pages"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return rowTitles(*sidebar).contains("Duplicate Page"); }));
    struct Case {
        const char *title;
        int trailing;
    };
    // A group header keeps its icon 30 from the edge, where plain rows and sub-rows use 10; the
    // header also has a chevron at its trailing end.
    for (const Case &c : {Case{"Pages", 30}, Case{"Home", 10}, Case{"Duplicate Page", 10}}) {
        SCOPED_TRACE(c.title);
        InfoIcon *icon = info(QString::fromUtf8(c.title));
        ASSERT_TRUE(icon);
        auto *row = qobject_cast<QWidget *>(icon->parent());
        // QRect::right() is the last pixel inside, one less than x plus width, hence the extra 1.
        // An icon 22 wide at x = 100 has right() = 121, so in a row 132 wide the distance is 132 -
        // 121 - 1 = 10.
        EXPECT_EQ(row->width() - icon->geometry().right() - 1, c.trailing);
        EXPECT_EQ(icon->size(), QSize(22, 22));
        EXPECT_EQ(icon->toolTip(), QStringLiteral("Click to see what this does"));
    }

    InfoIcon *merge = info(QStringLiteral("Merge PDF"));
    QTest::mouseClick(merge, Qt::LeftButton, {}, merge->rect().center());
    ASSERT_TRUE(merge->isShown());
    ASSERT_TRUE(merge->popover());
    EXPECT_TRUE(merge->popover()->isVisible());
    EXPECT_EQ(merge->popover()->bodyText()->text(), QStringLiteral("Combine several PDF files into one document."));
    // Both sides are screen coordinates. With the 1 taken off, a pop-over that starts exactly at
    // the icon's right edge still passes.
    EXPECT_GT(merge->popover()->x(), merge->mapToGlobal(QPoint(merge->width(), 0)).x() - 1) << "opens to the right";
    // Covers both directions in one comparison: the clicked icon must be shown and each of the
    // others must not.
    for (InfoIcon *other : sidebar->findChildren<InfoIcon *>())
        EXPECT_EQ(other->isShown(), other == merge) << other->accessibleName().toStdString();

    // Dismissed by clicking elsewhere: the pop-up closes and the icon shows the outline again.
    merge->popover()->close();
    // The icon takes back its state after the pop-over has closed, so the queue is drained before
    // looking.
    drainMainQueue();
    EXPECT_FALSE(merge->isShown());
    EXPECT_EQ(merge->popover(), nullptr);

    // A long help text wraps within the 270-point width and is not cut off in height.
    InfoIcon *extract = info(QStringLiteral("Delete Pages"));
    // Opened by the setter this time, without a click; the pop-over exists as soon as the call
    // returns.
    extract->setShown(true);
    ASSERT_TRUE(extract->popover());
    ThemedText *body = extract->popover()->bodyText();
    EXPECT_EQ(extract->popover()->width(), 270);
    // heightForWidth gives the height the wrapped text needs at this width; a smaller label would
    // cut off the last lines.
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
    // Passes from two lines on. With a font height of 17 the limit is 33: one line of 17 fails,
    // two lines of 34 pass.
    EXPECT_GT(body->heightForWidth(body->width()), 2 * QFontMetrics(body->font()).height() - 1) << "wraps";
    extract->setShown(false);
}

TEST_F(SidebarFrameTest, RowsScrollUnderAFixedHeader)
{
    // Two open groups make the list longer, and the height of 300 below then forces it to scroll.
    for (const SidebarGroup group : {SidebarGroup::shapes, SidebarGroup::pages})
        sidebar->toggleExpanded(group);
    sidebar->resize(SidebarView::kRegularWidth, 300);
    drainMainQueue();
    auto *scroll = sidebar->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // A maximum above 0 means that the rows do not all fit; without that the scrolling below would
    // show nothing.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const QPoint headerBefore = header()->pos();
    auto *last = findNamed<NavRow>(sidebar.get(), QStringLiteral("Properties"));
    ASSERT_TRUE(last);
    // The groups open with an animation, which a busy machine may not have finished: the list
    // is scrolled to its end again until the end stays put.
    QScrollBar *bar = scroll->verticalScrollBar();
    // The maximum grows while the groups are still opening, so the bar is set to its current end
    // in every round. The wait ends once the bottom of the last row is above the sidebar's lower
    // edge; the 20 seconds are a limit for slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        bar->setValue(bar->maximum());
        drainMainQueue();
        return last->mapTo(sidebar.get(), QPoint()).y() + last->height() < sidebar->height();
    }, 20000));
    // The header lies outside the scrolled area, so its position must be the same with the list at
    // its end.
    EXPECT_EQ(header()->pos(), headerBefore);
}

TEST_F(SidebarFrameTest, PicturesInLightAndDarkRegularAndCompact)
{
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sidebar"));
    QDir().mkpath(pictures);
    sidebar->toggleExpanded(SidebarGroup::shapes);
    // Arrow is the last entry of Shapes; at its full height the reveal is over and the pictures do
    // not catch it halfway.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        auto *entry = findNamed<QAbstractButton>(sidebar.get(), QStringLiteral("Arrow"));
        return entry && entry->isVisible() && entry->height() >= entry->sizeHint().height();
    }));
    for (const bool compact : {false, true}) {
        setMode(compact ? EditorLayoutMode::compact : EditorLayoutMode::large);
        for (const bool dark : {false, true}) {
            sidebar->setPalette(appearancePalette(dark));
            // Sets the height and keeps the width, which belongs to the current presentation.
            sidebar->resize(sidebar->width(), 900);
            drainMainQueue();
            const QImage picture = sidebar->grab().toImage();
            ASSERT_FALSE(picture.isNull());
            picture.save(QStringLiteral("%1/%2-%3.png")
                             .arg(pictures, compact ? QStringLiteral("compact") : QStringLiteral("regular"),
                                  dark ? QStringLiteral("dark") : QStringLiteral("light")));
            const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
            // The selected Home row sits on the soft accent; the sidebar itself on the surface
            // with the divider along its trailing edge.
            auto *home = findNamed<NavRow>(sidebar.get(), QStringLiteral("Home"));
            // A point 3 in from the row's left edge at half height, to hit the row's background,
            // mapped to the sidebar because the picture is of the whole sidebar.
            const QPoint homeCorner = home->mapTo(sidebar.get(), QPoint(3, home->height() / 2));
            EXPECT_TRUE(pixelNear(picture.pixel(homeCorner), Theme::accentSoft.resolve(look)));
            EXPECT_TRUE(pixelNear(picture.pixel(2, picture.height() - 3), Theme::surface.resolve(look)));
            // The last column of pixels at half height, where the divider runs.
            EXPECT_TRUE(pixelNear(picture.pixel(picture.width() - 1, picture.height() / 2),
                                  Theme::divider.resolve(look)));
        }
    }
    // The info pop-over too.
    setMode(EditorLayoutMode::large);
    // Back in the regular presentation, because the info icons are hidden in the compact one.
    for (const bool dark : {false, true}) {
        sidebar->setPalette(appearancePalette(dark));
        InfoIcon *icon = info(QStringLiteral("Shapes"));
        icon->setShown(true);
        drainMainQueue();
        ASSERT_TRUE(icon->popover());
        icon->popover()->grab().toImage().save(
            QStringLiteral("%1/popover-%2.png").arg(pictures, dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // Closed at the end of each pass, so the dark picture is taken of a pop-over opened under
        // the dark palette.
        icon->setShown(false);
    }
}
