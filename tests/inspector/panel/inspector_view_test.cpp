// The inspector panel on its own, offscreen: which inspector each selection gets, the
// tabs, the width per layout, and that a change of inspector starts the new one afresh.
#include "inspector/AnnotationInspector.h"
#include "inspector/GeneralInspector.h"
#include "inspector/InspectorView.h"
#include "inspector/MultiSelectionInspector.h"
#include "inspector/PositionSizeSection.h"
#include "inspector/QuickActionsSection.h"
#include "support/WidgetTesting.h"
#include "theme/UxButtons.h"
#include "theme/UxSection.h"
#include "workspace/AppState.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Fixture for the whole panel: a workspace state, the panel built on it, and a stand-alone maker
// for the search panel. The maker captures `this`, so a Panel has to stay where it was
// constructed. `view` is declared last and so destroyed first, before the counter and the state it
// uses.
struct Panel {
    std::shared_ptr<AppState> state = AppState::create();
    int searchPanelsMade = 0;
    std::unique_ptr<InspectorView> view;

    Panel()
    {
        // The maker returns a plain widget with a known object name, so a test can recognise the
        // search panel without the real one. The parent it is given owns the widget, and the
        // counter tells a kept panel from one made again.
        view = std::make_unique<InspectorView>(state, [this](QWidget *parent) {
            ++searchPanelsMade;
            auto *search = new QWidget(parent);
            search->setObjectName(QStringLiteral("search"));
            return search;
        });
        view->resize(340, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Sets the four facts the panel chooses by. They are written one after another, so the panel
    // may pass through other choices on the way; tests look only at the result after the last one.
    // A `shape` of true stands for a default style, false for no shape.
    void select(int count, bool shape, bool annotation, std::optional<EditorObjectKind> kind)
    {
        state->setMultiSelectionCount(count);
        state->setPageShape(shape ? std::optional<PageShapeStyle>(PageShapeStyle{}) : std::nullopt);
        state->setHasSelectedAnnotation(annotation);
        state->setSelectedObjectKind(kind);
    }
};

enum class Shown { multi, shape, annotation, general };

// Shape is what remains when no cast succeeds, so a null or unrelated widget would also count as
// shape. Callers therefore check `current()` for null first.
Shown shownBy(QWidget *current)
{
    if (qobject_cast<MultiSelectionInspector *>(current))
        return Shown::multi;
    if (qobject_cast<AnnotationInspector *>(current))
        return Shown::annotation;
    if (qobject_cast<GeneralInspector *>(current))
        return Shown::general;
    return Shown::shape;
}

TEST(InspectorView, TheSelectionChoosesTheInspector)
{
    Panel panel;
    // The rows fix the order of precedence: two or more items beat everything, then a page shape,
    // then an annotation whose kind is known, and otherwise the general inspector. A kind without
    // a selected annotation, as in the image row, isn't enough.
    const struct {
        int count;
        bool shape, annotation;
        std::optional<EditorObjectKind> kind;
        Shown shown;
    } cases[] = {
        {0, false, false, std::nullopt, Shown::general},
        {2, true, true, EditorObjectKind::text, Shown::multi},
        {1, true, true, EditorObjectKind::text, Shown::shape},   // one item is no group
        {0, true, true, EditorObjectKind::shape, Shown::shape},  // the shape wins over the annotation
        {1, false, true, EditorObjectKind::drawing, Shown::annotation},
        {0, false, true, std::nullopt, Shown::general},          // no kind reported yet
        {0, false, false, EditorObjectKind::image, Shown::general},
        {5, false, false, std::nullopt, Shown::multi},
    };
    // One panel goes through all rows, so each choice also has to replace the one before it, both
    // as `current()` and inside the scroll area.
    for (const auto &c : cases) {
        panel.select(c.count, c.shape, c.annotation, c.kind);
        ASSERT_TRUE(panel.view->current());
        EXPECT_EQ(shownBy(panel.view->current()), c.shown) << c.count << c.shape << c.annotation;
        EXPECT_EQ(panel.view->scrollArea()->widget(), panel.view->current()) << "inspectors scroll";
    }
    // The annotation inspector must be told the kind as well, not just be chosen because there is
    // one.
    panel.select(1, false, true, EditorObjectKind::image);
    EXPECT_EQ(qobject_cast<AnnotationInspector *>(panel.view->current())->kind(), EditorObjectKind::image);
}

TEST(InspectorView, WidthFollowsTheLayout)
{
    Panel panel;
    const std::pair<EditorLayoutMode, int> cases[] = {
        {EditorLayoutMode::large, 340}, {EditorLayoutMode::medium, 300}, {EditorLayoutMode::compact, 300}};
    // The width is read directly after the mode is set, so the panel has to take it at once and
    // not at a later layout pass. Medium and compact share 300.
    for (const auto &[mode, width] : cases) {
        panel.state->setLayoutMode(mode);
        EXPECT_EQ(panel.view->width(), width);
    }
}

TEST(InspectorView, TabsSwitchBetweenInspectorAndSearch)
{
    Panel panel;
    InspectorTabButton *inspector = panel.view->tabButton(InspectorTab::inspector);
    InspectorTabButton *search = panel.view->tabButton(InspectorTab::search);
    EXPECT_EQ(inspector->text(), QStringLiteral("Inspector"));
    EXPECT_EQ(search->text(), QStringLiteral("Search"));
    EXPECT_LT(inspector->x(), search->x());
    EXPECT_TRUE(inspector->isChecked());
    EXPECT_FALSE(search->isChecked());

    // One click does two things in the workspace: it selects the search tab and turns the search
    // bar on. The buttons' checked states then follow.
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(panel.state->inspectorTab(), InspectorTab::search);
    EXPECT_TRUE(panel.state->showSearchBar());
    EXPECT_TRUE(search->isChecked());
    EXPECT_FALSE(inspector->isChecked());
    ASSERT_TRUE(panel.view->current());
    EXPECT_EQ(panel.view->current()->objectName(), QStringLiteral("search"));
    EXPECT_FALSE(panel.view->scrollArea()->isVisible()) << "the search panel is not in the scroll view";
    EXPECT_EQ(panel.searchPanelsMade, 1);
    // Clicking the tab that is already chosen must not toggle the search bar off or build a second
    // panel, which would lose whatever the first one held.
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(panel.state->showSearchBar());
    EXPECT_EQ(panel.searchPanelsMade, 1) << "the same tab again keeps the panel";

    // Going back gives the general inspector, as nothing is selected, and the scroll area returns
    // with it. The search bar flag stays on: only the tab changes.
    QTest::mouseClick(inspector, Qt::LeftButton);
    EXPECT_EQ(panel.state->inspectorTab(), InspectorTab::inspector);
    EXPECT_TRUE(panel.state->showSearchBar()) << "the Inspector tab never clears it";
    EXPECT_TRUE(qobject_cast<GeneralInspector *>(panel.view->current()));
    EXPECT_TRUE(panel.view->scrollArea()->isVisible());

    // Tab reaches the tabs; Space picks one.
    search->setFocus();
    // Space clicks the button that has the focus, so the search button gets it first. The
    // Inspector tab is the current one here, so the switch is a real change.
    QTest::keyClick(search, Qt::Key_Space);
    EXPECT_EQ(panel.state->inspectorTab(), InspectorTab::search);
}

// Leaving an inspector discards it: back again, its sections start expanded.
TEST(InspectorView, ANewChoiceStartsTheInspectorAfresh)
{
    Panel panel;
    // Three items give the group inspector, whose summary is then collapsed through its header
    // button to leave a mark that only a new inspector would lack.
    panel.select(3, false, false, std::nullopt);
    auto *multi = qobject_cast<MultiSelectionInspector *>(panel.view->current());
    ASSERT_TRUE(multi);
    QTest::mouseClick(multi->summary()->findChild<QAbstractButton *>(), Qt::LeftButton);
    ASSERT_FALSE(multi->summary()->isExpanded());
    // The count follows without a new inspector.
    panel.state->setMultiSelectionCount(4);
    // Going from 3 to 4 items keeps the same inspector and only renews its title, so the collapsed
    // state survives.
    EXPECT_EQ(panel.view->current(), multi);
    EXPECT_EQ(multi->summary()->title(), QStringLiteral("4 items selected"));

    // The step through an empty selection is what discards the inspector; going from 4 straight to
    // 2 would merely update the count. The old `multi` must not be used after this, so it is
    // fetched again.
    panel.select(0, false, false, std::nullopt);
    panel.select(2, false, false, std::nullopt);
    multi = qobject_cast<MultiSelectionInspector *>(panel.view->current());
    ASSERT_TRUE(multi);
    EXPECT_TRUE(multi->summary()->isExpanded());
    EXPECT_EQ(multi->summary()->title(), QStringLiteral("2 items selected"));
}

// Sections of one annotation: position and size only once the frame is known; W and H
// locked for the kinds that only move.
TEST(AnnotationInspector, SectionsPerKind)
{
    Panel panel;
    // The flag says whether the kind can be resized. Drawings and plain annotations can only be
    // moved.
    const std::pair<EditorObjectKind, bool> cases[] = {
        {EditorObjectKind::text, true},     {EditorObjectKind::image, true},
        {EditorObjectKind::shape, true},    {EditorObjectKind::drawing, false},
        {EditorObjectKind::annotation, false},
    };
    for (const auto &[kind, resizes] : cases) {
        // The bounds are cleared before each kind, or the frame left by the previous round would
        // give the new inspector its position section straight away and the null check would fail.
        panel.state->setSelectedBounds(std::nullopt);
        panel.select(0, false, true, kind);
        auto *annotation = qobject_cast<AnnotationInspector *>(panel.view->current());
        ASSERT_TRUE(annotation);
        EXPECT_EQ(annotation->positionSize(), nullptr) << "no frame reported yet";
        ASSERT_TRUE(annotation->quickActions());
        EXPECT_TRUE(annotation->quickActions()->duplicateButton() && annotation->quickActions()->forwardButton()
                    && annotation->quickActions()->backwardButton());
        // The frame arrives while the inspector is already up, and the section has to be added to
        // that same inspector: `annotation` isn't looked up again.
        panel.state->setSelectedBounds(Rect(10, 20, 30, 40));
        ASSERT_TRUE(annotation->positionSize());
        // Only width and height depend on the kind; X is expected to be editable for all five.
        EXPECT_EQ(annotation->positionSize()->widthField()->isEnabled(), resizes);
        EXPECT_EQ(annotation->positionSize()->heightField()->isEnabled(), resizes);
        EXPECT_TRUE(annotation->positionSize()->xField()->isEnabled());
        // Above the quick actions.
        EXPECT_LT(annotation->positionSize()->y(), annotation->quickActions()->y() + 1);
        // A moved frame, as from dragging, updates the existing field: x goes from 10 to 11.
        panel.state->setSelectedBounds(Rect(11, 20, 30, 40));
        EXPECT_EQ(annotation->positionSize()->xField()->value(), 11);
    }
}

// Without a canvas every action does nothing; Delete runs the workspace's action.
TEST(AnnotationInspector, ActionsWithoutCanvasDoNothingButDeleteUsesTheWorkspace)
{
    Panel panel;
    int deletes = 0;
    // The action only counts its calls, so the test can tell a delete that ran from a click that
    // did nothing.
    panel.state->setDeleteSelectedAnnotationAction([&deletes] { ++deletes; });
    // The frame is set before the selection, so the position section exists when the X field is
    // needed further down.
    panel.state->setSelectedBounds(Rect(10, 20, 30, 40));
    panel.select(0, false, true, EditorObjectKind::shape);
    auto *annotation = qobject_cast<AnnotationInspector *>(panel.view->current());
    ASSERT_TRUE(annotation);
    QuickActionsSection *actions = annotation->quickActions();
    for (auto *button : {actions->duplicateButton(), actions->forwardButton(), actions->backwardButton(),
                         actions->deleteButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    // Four buttons were clicked and the count is one: only Delete reached the workspace's action,
    // and it ran once.
    EXPECT_EQ(deletes, 1);
    QLineEdit *x = annotation->positionSize()->xField()->lineEdit();
    QTest::mouseClick(x, Qt::LeftButton);
    x->selectAll();
    // The old number is selected first so that 99 replaces it. Return commits the entry, but with
    // no canvas to apply it the workspace keeps the frame at x = 10.
    QTest::keyClicks(x, QStringLiteral("99"));
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_EQ(panel.state->selectedBounds(), Rect(10, 20, 30, 40));
    // An empty action is allowed: the click must neither call it nor fail, so the count stays at
    // 1.
    panel.state->setDeleteSelectedAnnotationAction({});
    QTest::mouseClick(actions->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deletes, 1);
}

TEST(MultiSelectionInspector, ButtonsInGridOrderAndDistributionNeedsThree)
{
    Panel panel;
    panel.select(2, false, false, std::nullopt);
    auto *multi = qobject_cast<MultiSelectionInspector *>(panel.view->current());
    ASSERT_TRUE(multi);
    QStringList titles;
    // The order of `buttons()` is relied on below: 0 to 5 align, 6 and 7 distribute.
    for (auto *button : multi->buttons())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{"Left", "Right", "Center", "Top", "Middle", "Bottom", "Across", "Down"}));
    const auto buttons = multi->buttons();
    // Positions are compared, not just the order: 0 and 1 share a row, and 2 starts the next one
    // under 0, which makes two columns.
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_EQ(buttons[2]->x(), buttons[0]->x()) << "Center starts the second row";
    EXPECT_GT(buttons[2]->y(), buttons[0]->y());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(buttons[i]->isEnabled());
    // Across and Down even out the gaps between items, and two items have only one gap, so both
    // stay disabled until there are three.
    EXPECT_FALSE(buttons[6]->isEnabled());
    EXPECT_FALSE(buttons[7]->isEnabled());
    // The count changes without a new inspector, so the buttons fetched earlier are still the ones
    // shown and must become enabled in place.
    panel.state->setMultiSelectionCount(3);
    EXPECT_TRUE(buttons[6]->isEnabled());
    EXPECT_TRUE(buttons[7]->isEnabled());
    EXPECT_EQ(multi->summary()->title(), QStringLiteral("3 items selected"));
    ASSERT_TRUE(multi->quickActions()->deleteButton());
    // A group offers only Delete among the quick actions; the other buttons aren't created at all,
    // hence null and not merely disabled.
    EXPECT_EQ(multi->quickActions()->duplicateButton(), nullptr);
    EXPECT_EQ(multi->quickActions()->forwardButton(), nullptr);
    // No canvas: the buttons do nothing (and do not crash).
    for (auto *button : buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(multi->quickActions()->deleteButton(), Qt::LeftButton);
}

} // namespace
