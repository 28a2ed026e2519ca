#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/WidgetTesting.h"

using namespace qmd;
using namespace qmd::test;

namespace {

// Runs `answer` on the next modal window once it is up, as a person would.
void whenModalShown(std::function<void(QWidget *)> answer)
{
    // Must be called before Alert::run: the timer has no parent, so it outlives this call and
    // ticks inside the dialog's own event loop. It keeps polling until a modal window appears.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, because simulated input can process events and a
            // further tick would answer the same dialog twice.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Compares the whole button text exactly and gives nullptr when nothing matches.
QPushButton *button(QWidget *dialog, const QString &title)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == title)
            return b;
    return nullptr;
}

// The tests address accessories by their place here, and the heading takes a place too: 0 is the
// text field, 1 the password, 2 the heading, 3 and 4 the check boxes.
AlertRequest passwordRequest()
{
    return {"Password Required",
            "This PDF is password-protected.",
            AlertStyle::warning,
            {"Unlock", "Cancel"},
            {AlertAccessory::textField("locked", "", 0), AlertAccessory::secureTextField("Password", 260),
             AlertAccessory::heading("Options"), AlertAccessory::checkBox("Remember", false),
             AlertAccessory::checkBox("Disabled", true, false)}};
}

class AlertTest : public ::testing::Test {
protected:
    // A responder may capture a test's locals by reference, so it must not stay installed once the
    // test ends.
    void TearDown() override { Alert::setResponderForTesting({}); }
};

} // namespace

TEST_F(AlertTest, ResponderAnswersAndUnmentionedFieldsKeepTheirValues)
{
    AlertRequest seen;
    Alert::setResponderForTesting([&](const AlertRequest &request) {
        seen = request;
        // Answers only accessory 0 of five; the other four must come back with the request's
        // values, so box 3 stays unchecked and box 4 checked.
        return AlertResponse{1, {AlertAccessory::textField("typed")}};
    });
    const AlertResponse response = Alert::run(passwordRequest());
    EXPECT_EQ(seen.messageText, "Password Required");
    EXPECT_EQ(seen.buttons, (QStringList{"Unlock", "Cancel"}));
    EXPECT_EQ(response.button, 1);
    ASSERT_EQ(response.accessories.size(), 5u);
    EXPECT_EQ(response.text(0), "typed");
    EXPECT_FALSE(response.checked(3));
    EXPECT_TRUE(response.checked(4));
    EXPECT_EQ(response.text(9), QString()) << "out of range reads as empty";

    Alert::showMessage("Save Failed", "Unable to save this PDF.");
    EXPECT_EQ(seen.messageText, "Save Failed");
    EXPECT_EQ(seen.informativeText, "Unable to save this PDF.");
    EXPECT_EQ(seen.style, AlertStyle::warning);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_TRUE(seen.accessories.empty());
}

TEST_F(AlertTest, DialogReturnsTypedValuesAndReturnPicksTheFirstButton)
{
    AlertRequest request = passwordRequest();
    // With field 0 disabled, the focus should land on the password field at 1, while the response
    // still carries the text "locked".
    request.accessories[0].enabled = false; // focus skips a disabled field
    whenModalShown([](QWidget *dialog) {
        auto *focused = qobject_cast<QLineEdit *>(dialog->focusWidget());
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->echoMode(), QLineEdit::Password);
        EXPECT_EQ(focused->placeholderText(), "Password");
        QTest::keyClicks(focused, "s3cret");
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
            if (box->text() == "Remember")
                box->click();
        QTest::keyClick(focused, Qt::Key_Return);
    });
    const AlertResponse response = Alert::run(request);
    EXPECT_EQ(response.button, 0);
    EXPECT_EQ(response.text(0), "locked");
    EXPECT_EQ(response.text(1), "s3cret");
    EXPECT_TRUE(response.checked(3));
    EXPECT_TRUE(response.checked(4));
}

TEST_F(AlertTest, EscapeChoosesCancelAndIsIgnoredWithoutIt)
{
    whenModalShown([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(Alert::run({"Delete page 3?", "", AlertStyle::warning, {"Delete", "Cancel"}, {}}).button, 1);

    // Escape must leave this dialog open, so the 1 returned below comes from clicking "Later", the
    // second button.
    whenModalShown([](QWidget *dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible()) << "no Cancel button, so Escape does nothing";
        QPushButton *later = button(dialog, "Later");
        ASSERT_NE(later, nullptr);
        later->click();
    });
    EXPECT_EQ(Alert::run({"Update", "", AlertStyle::informational, {"Now", "Later", "Never"}, {}}).button, 1);
}

TEST_F(AlertTest, AlertWithoutButtonsOffersOk)
{
    whenModalShown([](QWidget *dialog) {
        QPushButton *ok = button(dialog, "OK");
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    EXPECT_EQ(Alert::run({"Done", "All pages exported.", AlertStyle::informational, {}, {}}).button, 0);
}

TEST(UiBeep, RecorderCountsBeepsInsteadOfSounding)
{
    BeepRecorder outer;
    beep();
    {
        BeepRecorder inner;
        beep();
        beep();
        EXPECT_EQ(inner.count(), 2);
    }
    // The inner recorder took its two beeps for itself; once it is gone the outer one counts
    // again, giving 1 + 1 = 2.
    beep();
    EXPECT_EQ(outer.count(), 2);
}

// A short message still makes a window wide enough for the program's name in its title bar,
// with room left for the bar's icon and buttons.
TEST_F(AlertTest, AShortAlertLeavesRoomForItsWholeTitle)
{
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quill Mark Desk"));
    int width = 0;
    int titleWidth = 0;
    whenModalShown([&](QWidget *dialog) {
        QFont bold = dialog->font();
        bold.setBold(true);
        titleWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Quill Mark Desk"));
        // Copied out while the dialog exists; the captured locals stay valid because Alert::run
        // returns only after the click below.
        width = dialog->width();
        const QString folder = QDir::temp().filePath(QStringLiteral("qmd-alert"));
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            dialog->setPalette(appearancePalette(dark));
            EXPECT_TRUE(dialog->grab().save(folder + (dark ? "/short-dark.png" : "/short-light.png")));
        }
        button(dialog, "OK")->click();
    });
    Alert::run({"Saved", "", AlertStyle::informational, {"OK"}, {}});
    QGuiApplication::setApplicationDisplayName(displayName);
    ASSERT_GT(titleWidth, 0);
    // A title 150 pixels wide, for example, needs a window of at least 270.
    EXPECT_GE(width, titleWidth + 120);
}
