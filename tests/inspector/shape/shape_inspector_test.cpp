// The shape inspector on a real canvas with the engine: the fill and border switches, wells
// and width stepper send their changes to the content editor as named page rewrites (delayed
// edits as one change, the last one), a change that matches what the shape has sends nothing,
// a delayed change never reaches another shape, the resize refuses slivers, and the saved file
// shows the new look to pdftoppm.
#include "inspector/EditorsWindow.h"

#include "editing/ComponentEditingController.h"
#include "inspector/ColorWellButton.h"
#include "inspector/InspectorView.h"
#include "inspector/PositionSizeSection.h"
#include "inspector/QuickActionsSection.h"
#include "inspector/ShapeInspector.h"
#include "inspector/ToggleColorRow.h"
#include "platform/ui/Beep.h"
#include "support/EngineFixtures.h"
#include "support/EngineTestBasics.h"
#include "theme/UxButtons.h"
#include "theme/UxSection.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Blue fill, red border 3 points wide.
const Rect kBox(300, 520, 120, 80);
// Filled without a border and just 2 points high.
const Rect kLine(72, 400, 200, 2);
const Rect kPicture(100, 620, 120, 90);

// Draws the three rectangles above in one content stream: the box filled and stroked, the line
// filled, the picture scaled to 120 by 90 at (100, 620). The numbers are written out again here,
// so a change to one of the constants has to be made in both places.
QByteArray shapePdf()
{
    return enginePdf({"1 0 0 RG 0 0 1 rg 3 w 300 520 120 80 re B\n0 g 72 400 200 2 re f\n"
                      "q 120 0 0 90 100 620 cm /Im1 Do Q\n"});
}

// The inspector is made at the first selection and kept for later ones, so it has to follow the
// selected shape through the state. The test of the delayed change depends on this: a fresh
// inspector would have no change waiting.
struct ShapeWindow : EditorsWindow {
    std::unique_ptr<ShapeInspector> inspector;

    ShapeWindow() : EditorsWindow(shapePdf()) {}
    // Looks a shape up by roughly where it is, as the bounds the engine reports need not equal the
    // drawn rectangle. The first one closer than 16 wins; the items on this page lie much further
    // apart. Empty when none is close.
    std::optional<PDFiumShapeInfo> shapeNear(const Rect &rect) const
    {
        for (const PDFiumShapeInfo &shape : editor().store().shapes(page()))
            if (edgeDistance(shape.bounds, rect) < 16)
                return shape;
        return std::nullopt;
    }
    // Selects the item with the text tool's click, and shows the inspector for it.
    void selectShape(const Rect &rect)
    {
        state->setSelectedTool(AnnotationTool::text);
        drainMainQueue();
        // A quarter of the way up plus one point stays inside even the thin line: for kLine it is
        // 400 + 1 + 0.5 = 401.5, between 400 and 402. For kBox it is 541.
        click({rect.midX(), rect.minY() + 1 + rect.height() / 4});
        ASSERT_TRUE(state->pageShape());
        if (!inspector) {
            inspector = std::make_unique<ShapeInspector>(state, *state->pageShape());
            inspector->resize(300, 460);
            inspector->show();
            drainMainQueue();
        }
    }
    qint64 steps() const { return tab->history().changeIndex(); }
    // Picks a colour the way a user does, through the well's dialog. The change goes out after a
    // delay, so a caller has to use waitForStep(), or waitForDelayedChanges() when nothing is
    // expected, before looking at the result.
    static void pick(ToggleColorRow *row, const QColor &color)
    {
        QTest::mouseClick(row->well(), Qt::LeftButton);
        ASSERT_TRUE(row->well()->chooser());
        EXPECT_FALSE(row->well()->chooser()->testOption(QColorDialog::ShowAlphaChannel));
        row->well()->chooser()->setCurrentColor(color);
        row->well()->chooser()->accept();
    }
    void stepWidth(int steps)
    {
        QDoubleSpinBox *stepper = inspector->widthStepper();
        for (int i = 0; i < steps; ++i)
            stepper->stepUp();
    }
    // Waits up to three seconds, well beyond the delay of 0.6, for the history to move past
    // `after`. The queue is drained afterwards so that the state has caught up with the rewritten
    // page. False means that no step came.
    bool waitForStep(qint64 after)
    {
        const bool stepped = QTest::qWaitFor([&] { return steps() > after; }, 3000);
        drainMainQueue();
        return stepped;
    }
};

} // namespace

TEST(ShapeInspector, FillBorderAndWidthChangeTheShapeAsNamedSteps)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    w.selectShape(kBox);
    ASSERT_TRUE(w.inspector->appearanceSection()->isVisible());
    EXPECT_TRUE(w.inspector->fillRow()->isOn());
    EXPECT_TRUE(w.inspector->borderRow()->isOn());
    EXPECT_EQ(w.inspector->fillDraft(), QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(w.inspector->widthDraft(), 3);
    EXPECT_EQ(w.inspector->widthStepper()->text(), QStringLiteral("3 pt"));

    // A fill colour, then width steps, within 0.6 seconds: only the width change, the last one.
    qint64 start = w.steps();
    ShapeWindow::pick(w.inspector->fillRow(), QColor(0, 160, 0));
    // Four steps of 0.25 take the width from 3 to 4.
    w.stepWidth(4);
    ASSERT_TRUE(w.waitForStep(start));
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Change Border Width"));
    ASSERT_TRUE(w.state->pageShape());
    EXPECT_NEAR(w.state->pageShape()->strokeWidth, 4, 0.01);
    // The colour picked first is gone: the width change took its place in the one waiting slot,
    // and the shape kept its blue.
    EXPECT_TRUE(ShapeInspector::colorsMatch(*w.state->pageShape()->fill, QColor(0, 0, 255)));

    // The same colour again, this time with nothing following it, so it is sent when the delay is
    // over.
    start = w.steps();
    ShapeWindow::pick(w.inspector->fillRow(), QColor(0, 160, 0));
    ASSERT_TRUE(w.waitForStep(start));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Change Shape Fill"));
    EXPECT_TRUE(ShapeInspector::colorsMatch(*w.state->pageShape()->fill, QColor(0, 160, 0)));

    // The border off: a fill-only shape; the fill cannot go too.
    start = w.steps();
    // Unlike colours and widths the switches act at once, so draining the queue is enough and
    // there is no wait for a step.
    QTest::mouseClick(w.inspector->borderRow()->toggle(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Change Shape Border"));
    ASSERT_TRUE(w.state->pageShape());
    EXPECT_FALSE(w.state->pageShape()->stroke);
    EXPECT_FALSE(w.inspector->borderRow()->isOn());
    // Without a border there is no width to set.
    EXPECT_FALSE(w.inspector->widthStepper()->isEnabled());
    {
        // A shape with neither fill nor border could not be seen, so switching off the last of the
        // two is refused: one beep, no new step, and the switch returns to on.
        BeepRecorder beeps;
        QTest::mouseClick(w.inspector->fillRow()->toggle(), Qt::LeftButton);
        drainMainQueue();
        EXPECT_EQ(beeps.count(), 1);
    }
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_TRUE(w.inspector->fillRow()->toggle()->isChecked());

    const QImage page = EditorsWindow::rendered(w.save());
    // Inset by 4 points to stay clear of the edge, which leaves 112 by 72, or 8064 square points;
    // a count above 8000 means nearly the whole area has the new fill.
    EXPECT_GT(EditorsWindow::pixelsNear(page, kBox.insetBy(4, 4), QColor(0, 160, 0)), 8000);
    // Widened by 4 points because half of a border lies outside the shape's edge; red left there
    // would otherwise be missed.
    EXPECT_EQ(EditorsWindow::pixelsNear(page, kBox.insetBy(-4, -4), QColor(255, 0, 0)), 0);

    // Undo brings the border back.
    w.state->undo();
    drainMainQueue();
    // Whether the shape is still selected after the undo is left open; it is enough that the page
    // has shapes.
    ASSERT_TRUE(w.state->pageShape() || w.editor().store().shapes(w.page()).size() > 0);
    EXPECT_GT(EditorsWindow::pixelsNear(EditorsWindow::rendered(w.save(QStringLiteral("undone.pdf"))),
                                        kBox.insetBy(-2, -2), QColor(255, 0, 0)),
              200);
}

TEST(ShapeInspector, ValuesTheShapeAlreadyHasSendNothing)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    w.selectShape(kBox);
    const qint64 start = w.steps();
    // Within 0.004 per channel is the same colour; the same width is no change.
    ShapeWindow::pick(w.inspector->fillRow(), QColor(0, 0, 254));
    ShapeWindow::pick(w.inspector->borderRow(), QColor(255, 0, 0));
    // Off by 0.005 from the 3 points the border has, which is too little to count as a new width.
    w.inspector->changeWidthDraft(3.005);
    // The wait is what gives the check its meaning. Read right away, the count would be unchanged
    // simply because the delay was not over.
    EditorsWindow::waitForDelayedChanges();
    EXPECT_EQ(w.steps(), start);

    // One step of 255 is 0.0039 and falls under the limit of 0.004, two steps are 0.0078 and do
    // not. Alpha is left out of the comparison, a CMYK colour is compared by the RGB it converts
    // to, and an invalid colour does not match white.
    const struct {
        QColor a, b;
        bool match;
    } colours[] = {
        {QColor(0, 0, 255), QColor(0, 0, 254), true},
        {QColor(0, 0, 255), QColor(0, 0, 253), false},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f), true},
        {QColor::fromCmykF(0, 0, 0, 0), QColor(Qt::white), true},
        {QColor(), QColor(Qt::white), false},
    };
    for (const auto &c : colours)
        EXPECT_EQ(ShapeInspector::colorsMatch(c.a, c.b), c.match) << c.a.name().toStdString();
    EXPECT_EQ(ShapeInspector::widthText(0.25), QStringLiteral("0.25 pt"));
    // 12.75 comes out as 13 while 0.25 keeps both decimals: in each case two significant digits
    // are shown.
    EXPECT_EQ(ShapeInspector::widthText(12.75), QStringLiteral("13 pt"));
}

TEST(ShapeInspector, ADelayedChangeNeverReachesAnotherShape)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    w.selectShape(kBox);
    const qint64 start = w.steps();
    // Leaves a border colour waiting. It must not be waited for here, or it would reach the box
    // before the selection moves on.
    ShapeWindow::pick(w.inspector->borderRow(), QColor(0, 200, 200));
    // Another shape selected before the change goes out: it gets nothing, the box neither.
    w.selectShape(kLine);
    EditorsWindow::waitForDelayedChanges();
    EXPECT_EQ(w.steps(), start);
    ASSERT_TRUE(w.state->pageShape());
    // The line never had a border, so a stroke on it now could only have come from the change
    // meant for the box.
    EXPECT_FALSE(w.state->pageShape()->stroke);
    const auto box = w.shapeNear(kBox);
    ASSERT_TRUE(box && box->stroke);
    EXPECT_TRUE(ShapeInspector::colorsMatch(*box->stroke, QColor(255, 0, 0)));
}

TEST(ShapeInspector, ResizeRefusesSliversAndDeleteRemovesTheShape)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    w.selectShape(kBox);
    PositionSizeSection *fields = w.inspector->positionSection();
    // Selecting the text first makes the typed number replace the old one, and Return commits it.
    // Draining the queue lets the rewrite finish, so the history can be read straight after the
    // call.
    const auto type = [&](PositionField *field, const QString &text) {
        QLineEdit *edit = field->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        drainMainQueue();
    };
    const qint64 start = w.steps();
    // Neither a width nor a height below half a point is sent.
    type(fields->widthField(), QStringLiteral("0.3"));
    type(fields->heightField(), QStringLiteral("0.3"));
    EXPECT_EQ(w.steps(), start);
    // The refusal is quiet as far as dialogs go: no alert is raised for an entry that is too
    // small.
    EXPECT_TRUE(w.alerts.empty());

    type(fields->widthField(), QStringLiteral("200"));
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Resize Shape"));
    ASSERT_TRUE(w.state->pageShape());
    EXPECT_GT(w.state->pageShape()->bounds.width(), 190);

    QTest::mouseClick(w.inspector->quickActions()->deleteButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete Shape"));
    EXPECT_FALSE(w.state->pageShape());
    // The inspector belongs to the test and outlives the shape, so it can still be asked. For page
    // shapes it offers Delete without the other actions, whose buttons are null.
    EXPECT_FALSE(w.inspector->quickActions()->duplicateButton());
    EXPECT_FALSE(w.inspector->quickActions()->forwardButton());
    const QImage page = EditorsWindow::rendered(w.save());
    // Searched over the widened 200 points and not the original 120, so no part of the resized
    // shape can be left behind unnoticed.
    EXPECT_EQ(EditorsWindow::pixelsNear(page, Rect(300, 520, 200, 80).insetBy(5, 5), QColor(0, 0, 255)), 0);
}

TEST(ShapeInspector, APictureHasNoAppearanceSection)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    w.selectShape(kPicture);
    // An image on the page is selected like a shape but has no fill or border to change, so
    // position and Delete are what remains.
    ASSERT_TRUE(w.state->pageShape()->isImage);
    EXPECT_FALSE(w.inspector->appearanceSection()->isVisible());
    EXPECT_TRUE(w.inspector->positionSection()->isVisible());
    EXPECT_TRUE(w.inspector->quickActions()->deleteButton()->isVisible());
}

TEST(ShapeInspector, InspectorInLightAndDark)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    w.selectShape(kBox);
    const auto [light, dark] = picturesInLightAndDark(*w.inspector, QStringLiteral("shape-inspector"));
    ASSERT_FALSE(light.isNull());
    EXPECT_TRUE(pixelNear(dark.pixel(2, 2), Theme::surface.resolve(Theme::Appearance::dark)));
}

TEST(ShapeInspector, TheInspectorPanelShowsItForASelectedShape)
{
    QMD_REQUIRE_ENGINE();
    ShapeWindow w;
    // Built before anything is selected, so it has to switch to the shape inspector by itself when
    // the click selects the box.
    InspectorView panel(w.state, {});
    panel.resize(340, 900);
    panel.show();
    w.state->setSelectedTool(AnnotationTool::text);
    drainMainQueue();
    w.click({kBox.midX(), kBox.midY()});
    auto *inspector = qobject_cast<ShapeInspector *>(panel.current());
    ASSERT_TRUE(inspector);
    // From here on the panel's own inspector is used. The fixture's is never made in this test,
    // because selectShape() is not called.
    const qint64 start = w.steps();
    ShapeWindow::pick(inspector->fillRow(), QColor(250, 200, 0));
    ASSERT_TRUE(w.waitForStep(start));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Change Shape Fill"));
    const QImage page = EditorsWindow::rendered(w.save());
    EXPECT_GT(EditorsWindow::pixelsNear(page, kBox.insetBy(4, 4), QColor(250, 200, 0)), 8000);
}

// A rule thinner than half a point moves by X and Y like any shape; only a side made that thin
// is refused.
TEST(ShapeInspector, AThinRuleMovesByTypedPosition)
{
    QMD_REQUIRE_ENGINE();
    const Rect rule(72, 300, 200, 0.3);
    // The plain base window is used because this page needs its own content, while ShapeWindow
    // comes with the three-item page.
    EditorsWindow thin(enginePdf({"0 g 72 300 200 0.3 re f\n"}));
    thin.state->setSelectedTool(AnnotationTool::text);
    drainMainQueue();
    thin.click({rule.midX(), rule.midY()});
    ASSERT_TRUE(thin.state->pageShape());
    ShapeInspector inspector(thin.state, *thin.state->pageShape());
    inspector.show();
    drainMainQueue();
    const auto type = [&](PositionField *field, const QString &text) {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        drainMainQueue();
    };
    const qint64 start = thin.tab->history().changeIndex();
    type(inspector.positionSection()->xField(), QStringLiteral("100"));
    // The row of checks stops here if the move was refused, since the later counts build on this
    // step.
    ASSERT_EQ(thin.tab->history().changeIndex(), start + 1);
    ASSERT_TRUE(thin.state->pageShape());
    EXPECT_NEAR(thin.state->pageShape()->bounds.minX(), 100, 0.5);
    // The frame handed on still has the height of 0.3, below the limit of half a point. It must go
    // through because that side is not the one being changed.
    type(inspector.positionSection()->yField(), QStringLiteral("250"));
    ASSERT_EQ(thin.tab->history().changeIndex(), start + 2);
    EXPECT_NEAR(thin.state->pageShape()->bounds.minY(), 250, 0.5);
    // The move must not thicken the rule to the smallest size a resize allows.
    EXPECT_LT(thin.state->pageShape()->bounds.height(), 0.5);
    // Still no rule may be made thinner than that by W.
    type(inspector.positionSection()->widthField(), QStringLiteral("0.2"));
    // Still the two moves and nothing more: a width of 0.2 is a side made too thin, so it is
    // refused.
    EXPECT_EQ(thin.tab->history().changeIndex(), start + 2);
}
