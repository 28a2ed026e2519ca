// The protected copy form, shown by the sidebar while the workspace asks for it: typed into
// and pressed as a person would; the copy it saves is checked with qpdf. Its fields are
// empty whenever it opens again, however it closed.
#include "panels/sidebar/SidebarTesting.h"

#include "panels/PasswordForm.h"
#include "platform/pdf/PdfDocument.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Drives the sidebar's password form from the Protect row to the saved file and checks that
// nothing typed outlives the form. The fixture opens a two-page document in a fresh workspace and
// shows a sidebar on it; openForm clicks the row, the tests type and press, and formGone confirms
// the close. Two places hold state: the workspace has the flag that asks for the form, the sidebar
// has the typed passwords. Save panels and alerts go to the scripted UI, so an answer has to be
// queued before Save is pressed. Looping tests close the form at the end of each pass, so the next
// pass starts from the row again.
class PasswordFormTest : public ::testing::Test {
public:
    // The document comes first: without one the form closes as soon as it is asked for.
    void SetUp() override
    {
        state->open(files.write(QStringLiteral("Report.pdf"), numberedPdf(2)));
        ASSERT_TRUE(state->activeTab());
        host.resize(800, 700);
        // The host window is the Qt parent and deletes the sidebar, so this raw pointer is not
        // deleted here.
        sidebar = new SidebarView(state, &host);
        host.show();
        drainMainQueue();
    }

    // Returns null when no form appeared. The check inside is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value, so callers assert the result before using it.
    PasswordForm *openForm()
    {
        clickRow(*sidebar, QStringLiteral("Protect"));
        drainMainQueue();
        PasswordForm *form = sidebar->passwordForm();
        EXPECT_TRUE(form && form->isVisible());
        return form;
    }
    static void type(QLineEdit *field, const QString &text) { QTest::keyClicks(field, text); }
    static void press(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    // No typed password stays behind: the sidebar holds none and the form opens empty.
    PasswordForm *reopensEmpty()
    {
        // Checked before the form opens again, so that it shows what closing left behind and not
        // what opening may have reset. The form is still open on return and the caller has to
        // close it if it goes on.
        EXPECT_TRUE(sidebar->userPassword().isEmpty());
        EXPECT_TRUE(sidebar->ownerPassword().isEmpty());
        PasswordForm *form = openForm();
        if (form) {
            EXPECT_TRUE(form->userField()->text().isEmpty());
            EXPECT_TRUE(form->ownerField()->text().isEmpty());
        }
        return form;
    }
    // True when the sidebar has let go of the form and the workspace's flag is down as well. The
    // queue is drained first because the two may settle after the click that closes the form.
    bool formGone()
    {
        drainMainQueue();
        return !sidebar->passwordForm() && !state->showPasswordSheet();
    }

    // Members are destroyed in reverse order: the host goes first and takes the sidebar with it,
    // while the workspace, the scripted UI and the files still exist.
    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    QWidget host;
    SidebarView *sidebar = nullptr;
};

} // namespace

TEST_F(PasswordFormTest, SavesACopyThatNeedsTheTypedPasswordAndOpensEmptyAgain)
{
    PasswordForm *form = openForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isModal());
    EXPECT_EQ(form->userField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->ownerField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->userField()->placeholderText(), QStringLiteral("User password (to open)"));
    EXPECT_EQ(form->ownerField()->placeholderText(), QStringLiteral("Owner password (to edit, optional)"));
    EXPECT_FALSE(form->saveButton()->isEnabled()) << "nothing typed yet";

    type(form->userField(), QStringLiteral("open sesame"));
    EXPECT_TRUE(form->saveButton()->isEnabled());
    // Return in a field triggers nothing.
    QTest::keyClick(form->userField(), Qt::Key_Return);
    // Drained before looking, so that a save queued by the Return key would show up in the checks
    // below.
    drainMainQueue();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(ui.savePanels.empty());

    const QString copy = files.path(QStringLiteral("Protected.pdf"));
    // Queued before the press. With no answer queued the panel counts as cancelled, which the
    // closing test relies on.
    ui.savePanelAnswers = {copy};
    press(form->saveButton());
    ASSERT_TRUE(formGone());
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels[0].suggestedName, QStringLiteral("Report.pdf"));

    // qpdf exits with 0 when a password is needed, 2 when the file is not encrypted and 3 when it
    // is encrypted but opens with what was given, here nothing. So 0 also rules out a copy that
    // opens with an empty password.
    const ToolResult needsPassword = runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), copy});
    ASSERT_TRUE(needsPassword.available) << "qpdf is needed to check the copy";
    EXPECT_EQ(needsPassword.exitCode, 0) << "0: the copy needs a password to open";
    expectQpdfCheckPasses(copy, QStringLiteral("open sesame"));
    // "open" is the first word of "open sesame", so this also shows that the password was not cut
    // at the space.
    const ToolResult wrong =
        runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=open"), copy});
    EXPECT_NE(wrong.exitCode, 0) << "another password does not open it";
    EXPECT_FALSE(state->activeTab()->pdfDocument()->isEncrypted()) << "the open document is unchanged";

    form = reopensEmpty();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->saveButton()->isEnabled());
}

TEST_F(PasswordFormTest, EveryWayOfClosingLeavesTheFieldsEmpty)
{
    const struct {
        const char *how;
        std::function<void(PasswordFormTest &, PasswordForm &)> close;
        // How many save panels the case should bring up: 1 where Save is pressed, 0 where the form
        // closes without it.
        size_t savePanels;
    } cases[] = {
        {"Cancel", [](PasswordFormTest &, PasswordForm &form) { press(form.cancelButton()); }, 0},
        {"Escape", [](PasswordFormTest &, PasswordForm &form) { QTest::keyClick(form.ownerField(), Qt::Key_Escape); }, 0},
        {"save panel cancelled", [](PasswordFormTest &, PasswordForm &form) { press(form.saveButton()); }, 1},
        {"the workspace closes it", [](PasswordFormTest &t, PasswordForm &) { t.state->setShowPasswordSheet(false); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The record grows over the whole test, so it is emptied to count this case alone.
        ui.savePanels.clear();
        PasswordForm *form = openForm();
        ASSERT_TRUE(form);
        type(form->userField(), QStringLiteral("secret"));
        type(form->ownerField(), QStringLiteral("owner"));
        // The sidebar must hold both passwords now, or finding them empty after the close would
        // prove nothing.
        EXPECT_EQ(sidebar->userPassword(), QStringLiteral("secret"));
        EXPECT_EQ(sidebar->ownerPassword(), QStringLiteral("owner"));

        // The form may be gone after this call, so the pointer is not used again until
        // reopensEmpty gives a new one.
        c.close(*this, *form);
        ASSERT_TRUE(formGone());
        EXPECT_EQ(ui.savePanels.size(), c.savePanels);
        form = reopensEmpty();
        ASSERT_TRUE(form);
        press(form->cancelButton());
        ASSERT_TRUE(formGone());
    }
    // Report.pdf is the document from SetUp; a second name here would mean that one of the
    // closings wrote a copy.
    EXPECT_TRUE(QDir(files.dir.path()).entryList({QStringLiteral("*.pdf")}) == QStringList{"Report.pdf"});
}

TEST_F(PasswordFormTest, APasswordOfOnlySpacesIsRefusedWithAMessage)
{
    // Blanks in either field are refused, even beside a good password in the other. An empty owner
    // field is different: the first test saves with one.
    const struct {
        const char *user;
        const char *owner;
    } cases[] = {
        {"   ", ""},
        {" \t ", "edit"},
        {"open", "  "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "user '" << c.user << "' owner '" << c.owner << "'");
        ui.alerts.clear();
        PasswordForm *form = openForm();
        ASSERT_TRUE(form);
        // Set directly, since a typed Tab key would move the focus and not enter the character.
        form->userField()->setText(QString::fromUtf8(c.user));
        form->ownerField()->setText(QString::fromUtf8(c.owner));
        press(form->saveButton());
        drainMainQueue();
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Choose Another Password"));
        // Not cleared between the cases, so it covers all the passes so far.
        EXPECT_TRUE(ui.savePanels.empty()) << "nothing is written";
        EXPECT_TRUE(form->isVisible()) << "the form stays for another try";
        press(form->cancelButton());
        ASSERT_TRUE(formGone());
    }
}

TEST_F(PasswordFormTest, PicturesInLightAndDark)
{
    // A fixed folder in the temporary directory, so a later run overwrites the pictures of an
    // earlier one.
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sidebar"));
    QDir().mkpath(pictures);
    for (const bool dark : {false, true}) {
        PasswordForm *form = openForm();
        ASSERT_TRUE(form);
        form->setPalette(appearancePalette(dark));
        drainMainQueue();
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        // Reads one pixel of the Save button, 3 in from its left edge at half height, to get the
        // fill and not the label. Each call grabs the form again, so the result follows the
        // button's present state.
        const auto saveFill = [form] {
            const QImage shown = form->grab().toImage();
            const QWidget *save = form->saveButton();
            return shown.pixel(save->mapTo(form, QPoint(3, save->height() / 2)));
        };
        // Without a password the copy cannot be saved, and the button looks it: dimmed into the
        // form, not the accent of a button that can be pressed.
        EXPECT_FALSE(form->saveButton()->isEnabled());
        form->grab().save(QStringLiteral("%1/password-form-empty-%2.png").arg(pictures, dark ? "dark" : "light"));
        const QColor accent = Theme::accent.resolve(look);
        // The expected colour is worked out from the accent, the disabled opacity and the surface
        // of the same appearance, so it holds for light and dark alike.
        EXPECT_TRUE(pixelNear(saveFill(), blend(accent, kPrimaryDisabledOpacity, Theme::surface.resolve(look)), 3));
        type(form->userField(), QStringLiteral("abc"));
        drainMainQueue();
        EXPECT_TRUE(pixelNear(saveFill(), accent));
        const QImage picture = form->grab().toImage();
        picture.save(QStringLiteral("%1/password-form-%2.png").arg(pictures, dark ? "dark" : "light"));
        EXPECT_EQ(form->width(), 340);
        EXPECT_TRUE(pixelNear(picture.pixel(4, 4), Theme::surface.resolve(look)));
        press(form->cancelButton());
        ASSERT_TRUE(formGone());
    }
}
