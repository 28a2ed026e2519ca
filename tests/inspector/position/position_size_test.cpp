// The position and size fields, typed into offscreen: what they show, what they read, the
// frame they hand on, and that an entry the owner refuses is asked for once.
#include "inspector/PositionSizeSection.h"
#include "platform/ui/Beep.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vector>

namespace {

using qmd::PositionField;
using qmd::PositionSizeSection;
using qmd::Rect;

// A shown section with a second field to take the focus away, recording every frame.
struct Host {
    QWidget window;
    PositionSizeSection *section = nullptr;
    QLineEdit *elsewhere = nullptr;
    std::vector<Rect> applied;
    std::function<void(const Rect &)> owner; // what the owner does with a frame; records by default

    explicit Host(Rect bounds, bool canResize = true)
    {
        auto *layout = new QVBoxLayout(&window);
        section = new PositionSizeSection(bounds, canResize, [this](const Rect &frame) {
            applied.push_back(frame);
            if (owner)
                owner(frame);
        });
        layout->addWidget(section);
        elsewhere = new QLineEdit;
        layout->addWidget(elsewhere);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Clicks into the field, replaces its text by typing and presses Return.
    void enter(PositionField *field, const QString &text, bool pressReturn = true)
    {
        QLineEdit *edit = field->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        if (pressReturn)
            QTest::keyClick(edit, Qt::Key_Return);
    }

    void leave()
    {
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere->hasFocus(); }));
    }
};

TEST(PositionFieldFormat, WholeWithinFiveHundredthsElseOneDecimal)
{
    const std::pair<double, const char *> cases[] = {
        {10.04, "10"}, {9.97, "10"}, {10.06, "10.1"}, {10.5, "10.5"}, {-3.02, "-3"}, {0, "0"}, {612, "612"},
        {0.26, "0.3"}, {1234.56, "1234.6"},
    };
    for (const auto &[value, shown] : cases)
        EXPECT_EQ(PositionField::format(value), QString::fromLatin1(shown)) << value;
}

TEST(PositionFieldFormat, ReadsDecimalsWithCommaOrPointOnly)
{
    EXPECT_EQ(PositionField::parse(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(PositionField::parse(QStringLiteral("  7 ")), 7.0);
    EXPECT_EQ(PositionField::parse(QStringLiteral("-3.5")), -3.5);
    EXPECT_EQ(PositionField::parse(QStringLiteral(".5")), 0.5);
    for (const char *refused : {"", " ", "abc", "12pt", "1e3", "inf", "nan", "1.2.3", "--1"})
        EXPECT_FALSE(PositionField::parse(QString::fromLatin1(refused))) << refused;
}

// Each field hands on the frame with its own number and the other three as they stood.
TEST(PositionSizeSection, EachFieldReplacesOneValueOfTheFrame)
{
    Host host(Rect(100, 200, 50, 40));
    struct Case {
        PositionField *field;
        const char *typed;
        Rect expected;
    } cases[] = {
        {host.section->xField(), "12,5", Rect(12.5, 200, 50, 40)},
        {host.section->yField(), " 7 ", Rect(100, 7, 50, 40)},
        {host.section->widthField(), "80", Rect(100, 200, 80, 40)},
        {host.section->heightField(), "-2", Rect(100, 200, 50, -2)},
    };
    for (const Case &c : cases) {
        host.applied.clear();
        host.enter(c.field, QString::fromLatin1(c.typed));
        ASSERT_EQ(host.applied.size(), 1u) << c.typed;
        EXPECT_EQ(host.applied.front(), c.expected) << c.typed;
        // Handed on: the field keeps what was typed until the owner's frame arrives.
        EXPECT_EQ(c.field->lineEdit()->text(), QString::fromLatin1(c.typed));
    }
}

TEST(PositionSizeSection, NoChangeOrNoNumberRestoresTheValueWithoutApplying)
{
    Host host(Rect(10, 20, 30, 40));
    PositionField *x = host.section->xField();
    EXPECT_EQ(x->lineEdit()->text(), QStringLiteral("10"));
    for (const char *typed : {"10.004", "", "abc"}) {
        host.enter(x, QString::fromLatin1(typed));
        EXPECT_EQ(x->lineEdit()->text(), QStringLiteral("10")) << typed;
    }
    host.leave();
    EXPECT_TRUE(host.applied.empty());
}

TEST(PositionSizeSection, WithoutResizingWidthAndHeightAreDimmedAndLocked)
{
    Host host(Rect(1, 2, 30.26, 40), /*canResize=*/false);
    for (PositionField *field : {host.section->widthField(), host.section->heightField()}) {
        EXPECT_FALSE(field->lineEdit()->isEnabled());
        auto *dim = qobject_cast<QGraphicsOpacityEffect *>(field->graphicsEffect());
        ASSERT_NE(dim, nullptr);
        EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(field->lineEdit(), QStringLiteral("9"));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    }
    EXPECT_EQ(host.section->widthField()->lineEdit()->text(), QStringLiteral("30.3"));
    for (PositionField *field : {host.section->xField(), host.section->yField()}) {
        EXPECT_TRUE(field->lineEdit()->isEnabled());
        EXPECT_EQ(field->graphicsEffect(), nullptr);
    }
    EXPECT_TRUE(host.applied.empty());
    host.enter(host.section->xField(), QStringLiteral("5"));
    EXPECT_EQ(host.applied.size(), 1u);
}

TEST(PositionSizeSection, AFrameFromElsewhereLeavesTheFieldBeingEditedAlone)
{
    Host host(Rect(10, 20, 30, 40));
    PositionField *x = host.section->xField();
    host.enter(x, QStringLiteral("55"), /*pressReturn=*/false);
    host.section->setBounds(Rect(60, 21, 30, 40));
    EXPECT_EQ(x->lineEdit()->text(), QStringLiteral("55"));
    EXPECT_EQ(host.section->yField()->lineEdit()->text(), QStringLiteral("21"));
    // Leaving commits against the new frame.
    host.leave();
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied.front(), Rect(55, 21, 30, 40));
    // Not focused any more: the next frame shows at once.
    host.section->setBounds(Rect(55, 21, 30, 40));
    EXPECT_EQ(x->lineEdit()->text(), QStringLiteral("55"));
    host.section->setBounds(Rect(70, 21, 30, 40));
    EXPECT_EQ(x->lineEdit()->text(), QStringLiteral("70"));
}

// Return and the focus loss after it are one entry: an owner that refuses it beeps once.
TEST(PositionSizeSection, ARefusedEntryIsAskedForOnce)
{
    qmd::BeepRecorder beeps;
    Host host(Rect(10, 20, 30, 40));
    host.owner = [](const Rect &) { qmd::beep(); };
    PositionField *w = host.section->widthField();
    host.enter(w, QStringLiteral("90"));
    EXPECT_EQ(w->lineEdit()->text(), QStringLiteral("90"));
    host.leave();
    EXPECT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(beeps.count(), 1);
    // The refusal stands: the field shows the frame again.
    EXPECT_EQ(w->lineEdit()->text(), QStringLiteral("30"));
    // Typed again, it is a new entry and asked for again.
    host.enter(w, QStringLiteral("90"));
    EXPECT_EQ(host.applied.size(), 2u);
    EXPECT_EQ(beeps.count(), 2);
}

// An owner that applies another value (a minimum size) is not asked again on focus loss.
TEST(PositionSizeSection, AnAdjustedEntryShowsTheAppliedValueAfterLeaving)
{
    Host host(Rect(10, 20, 30, 40));
    host.owner = [&host](const Rect &frame) {
        host.section->setBounds(Rect(frame.minX(), frame.minY(), std::max(8.0, frame.width()), frame.height()));
    };
    PositionField *w = host.section->widthField();
    host.enter(w, QStringLiteral("3"));
    EXPECT_EQ(w->lineEdit()->text(), QStringLiteral("3"));
    host.leave();
    EXPECT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(w->lineEdit()->text(), QStringLiteral("8"));
}

} // namespace
