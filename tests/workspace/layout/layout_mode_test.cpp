// Layout mode from the window width, the default panels of each mode, the width rules that
// hide panels that do not fit, and the panel toggles.

#include "platform/pdf/PdfDocument.h"
#include "workspace/AppState.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

class LayoutModeTest : public ::testing::Test {
protected:
    void openDocument()
    {
        const auto tab = PDFTabDocument::create(QStringLiteral("Doc.pdf"), PdfDocument::create());
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
    }
    // Reports a width and lets the queued work run.
    void report(double width)
    {
        state->updateAvailableWidth(width);
        QCoreApplication::processEvents();
    }
    void setPanels(bool thumbnails, bool inspector)
    {
        state->setShowThumbnailsPanel(thumbnails);
        state->setShowInspectorPanel(inspector);
    }
    std::pair<bool, bool> panels() const { return {state->showThumbnailsPanel(), state->showInspectorPanel()}; }

    std::shared_ptr<AppState> state = AppState::create();
};

} // namespace

TEST_F(LayoutModeTest, ModeFollowsTheWidthThresholds)
{
    const std::pair<double, EditorLayoutMode> cases[] = {
        {2000, EditorLayoutMode::large},    {1400, EditorLayoutMode::large},   {1399.5, EditorLayoutMode::medium},
        {1100, EditorLayoutMode::medium},   {1099.9, EditorLayoutMode::compact}, {0, EditorLayoutMode::compact},
    };
    for (const auto &[width, mode] : cases)
        EXPECT_EQ(AppState::layoutModeForWidth(width), mode) << width;
}

TEST_F(LayoutModeTest, RequiredWidthPerModeAndPanels)
{
    struct Case {
        EditorLayoutMode mode;
        double neither, thumbnails, inspector, both;
    };
    const Case cases[] = {
        {EditorLayoutMode::large, 752, 928, 1092, 1268},
        {EditorLayoutMode::medium, 752, 928, 1052, 1228},
        {EditorLayoutMode::compact, 584, 760, 884, 1060},
    };
    for (const Case &c : cases) {
        state->setLayoutMode(c.mode);
        EXPECT_EQ(state->requiredWidth(false, false), c.neither);
        EXPECT_EQ(state->requiredWidth(true, false), c.thumbnails);
        EXPECT_EQ(state->requiredWidth(false, true), c.inspector);
        EXPECT_EQ(state->requiredWidth(true, true), c.both);
    }
}

TEST_F(LayoutModeTest, AModeChangeResetsThePanelsOnALaterTurn)
{
    openDocument();
    QSignalSpy modeChanges(state.get(), &AppState::layoutModeChanged);
    state->updateAvailableWidth(1300);
    EXPECT_EQ(state->availableWidth(), 1300) << "stored at once";
    EXPECT_EQ(modeChanges.count(), 0) << "nothing published during the report";
    QCoreApplication::processEvents();
    EXPECT_EQ(state->layoutMode(), EditorLayoutMode::medium);
    EXPECT_EQ(panels(), std::make_pair(false, true));

    // Whatever the panels were, a mode change brings the mode's defaults.
    setPanels(true, false);
    report(900);
    EXPECT_EQ(state->layoutMode(), EditorLayoutMode::compact);
    EXPECT_EQ(panels(), std::make_pair(false, false));
    report(1500);
    EXPECT_EQ(state->layoutMode(), EditorLayoutMode::large);
    EXPECT_EQ(panels(), std::make_pair(true, true));
}

TEST_F(LayoutModeTest, WidthRulesHideThePagesPanelFirst)
{
    openDocument();
    report(1300); // medium
    setPanels(true, true);

    report(1227.5); // 1228 fits within half a point
    EXPECT_EQ(panels(), std::make_pair(true, true));

    report(1200); // 1228 does not fit, 1052 does
    EXPECT_EQ(panels(), std::make_pair(false, true));

    // Growing within the mode shows nothing again.
    report(1390);
    EXPECT_EQ(panels(), std::make_pair(false, true));
}

TEST_F(LayoutModeTest, WhenNothingFitsBothPanelsGo)
{
    openDocument();
    report(700); // compact
    setPanels(true, true);
    report(583);
    EXPECT_EQ(panels(), std::make_pair(false, false));
    EXPECT_EQ(state->layoutMode(), EditorLayoutMode::compact);
}

TEST_F(LayoutModeTest, ATogglePanelMakesRoomByHidingTheOther)
{
    openDocument();
    report(1300); // medium: inspector only
    report(1150);
    ASSERT_EQ(panels(), std::make_pair(false, true));

    state->toggleThumbnailsPanel(); // 1228 > 1150.5
    EXPECT_EQ(panels(), std::make_pair(true, false));
    state->toggleInspectorPanel();
    EXPECT_EQ(panels(), std::make_pair(false, true));

    // Turning a panel off hides nothing else.
    state->toggleInspectorPanel();
    EXPECT_EQ(panels(), std::make_pair(false, false));
}

TEST_F(LayoutModeTest, ATogglePanelStaysShownEvenWhenItDoesNotFitAlone)
{
    openDocument();
    report(700); // compact: neither
    state->toggleInspectorPanel(); // 884 > 700.5, but only the other panel is ever hidden
    EXPECT_EQ(panels(), std::make_pair(false, true));
    report(700); // the next report in the same mode applies the width rules
    EXPECT_EQ(panels(), std::make_pair(false, false));
}

TEST_F(LayoutModeTest, WithoutADocumentOrAWidthTogglesOnlyFlip)
{
    // Before the first report.
    openDocument();
    setPanels(false, false);
    state->setLayoutMode(EditorLayoutMode::compact);
    state->toggleThumbnailsPanel();
    state->toggleInspectorPanel();
    EXPECT_EQ(panels(), std::make_pair(true, true));

    // No document: no panel is hidden by width either.
    const auto empty = AppState::create();
    state = empty;
    report(1300);
    report(1101);
    state->toggleThumbnailsPanel();
    EXPECT_EQ(panels(), std::make_pair(true, true));
    state->enforcePanelWidthRules();
    EXPECT_EQ(panels(), std::make_pair(true, true));
}

TEST_F(LayoutModeTest, QueuedWorkRechecksTheStateAndSurvivesTheWindow)
{
    openDocument();
    // Two reports before the queue runs: the second mode change finds its mode already set.
    state->updateAvailableWidth(1300);
    state->updateAvailableWidth(1200);
    QSignalSpy modeChanges(state.get(), &AppState::layoutModeChanged);
    QCoreApplication::processEvents();
    EXPECT_EQ(modeChanges.count(), 1);
    EXPECT_EQ(state->layoutMode(), EditorLayoutMode::medium);

    // A report whose window is gone before its turn does nothing.
    state->updateAvailableWidth(900);
    state.reset();
    QCoreApplication::processEvents();
}
