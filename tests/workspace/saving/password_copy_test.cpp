// Password-protected copies: AES-256 with the passwords as typed, verified with the user
// password, checked from outside with qpdf; the open document is never changed.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Beep.h"
#include "workspace/AppState.h"
#include "workspace/SafeWrite.h"

#include <QFileInfo>

#include <cerrno>

using namespace qmd;
using namespace qmd::test;

namespace {

class PasswordCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = files.write(QStringLiteral("Report.pdf"), numberedPdf(3));
        state->open(path);
        tab = state->activeTab();
        ASSERT_TRUE(tab);
        tab->setIsDirty(true);
        recents = state->recentURLs();
    }

    // The open document is exactly as it was before the copy.
    void expectDocumentUnchanged()
    {
        ASSERT_EQ(state->openTabs().size(), 1u);
        EXPECT_EQ(state->activeTab(), tab);
        EXPECT_EQ(tab->title(), "Report.pdf");
        EXPECT_EQ(tab->fileURL(), path);
        EXPECT_TRUE(tab->isDirty());
        EXPECT_FALSE(tab->pdfDocument()->isEncrypted());
        EXPECT_EQ(tab->pdfDocument()->pageCount(), 3);
        EXPECT_EQ(state->recentURLs(), recents);
    }

    ToolResult qpdf(const QStringList &args) { return runTool(QStringLiteral("qpdf"), args); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    QString path;
    QStringList recents;
};

} // namespace

TEST_F(PasswordCopyTest, TheCopyNeedsTheUserPasswordAndIsAesEncrypted)
{
    struct Case {
        const char *user;
        const char *owner;
        const char *effectiveOwner;
    };
    const Case cases[] = {
        {"open sesame", "edit", "edit"},
        {"open", "", "open"}, // an empty owner password means the user password
        {"same", "same", "same"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        const QString copy = files.path(QStringLiteral("Protected %1.pdf").arg(QString::fromUtf8(c.user)));
        ui.savePanels.clear();
        ui.savePanelAnswers = {copy};

        state->saveWithPassword(QString::fromUtf8(c.user), QString::fromUtf8(c.owner));

        ASSERT_EQ(ui.savePanels.size(), 1u);
        EXPECT_EQ(ui.savePanels[0].suggestedName, "Report.pdf");
        EXPECT_EQ(ui.savePanels[0].allowedExtension, "pdf");
        EXPECT_TRUE(ui.alerts.empty());

        // Refused without the password.
        EXPECT_EQ(qpdf({"--requires-password", copy}).exitCode, 0);
        EXPECT_NE(qpdf({"--check", copy}).exitCode, 0);
        const PdfOpenResult reopened = PdfDocument::open(copy);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened.document->isLocked());
        EXPECT_FALSE(reopened.document->unlock(QString()));

        // Opened with it, AES-256, sound.
        const QString userArg = QStringLiteral("--password=") + QString::fromUtf8(c.user);
        const ToolResult withUser = qpdf({"--show-encryption", userArg, copy});
        EXPECT_EQ(withUser.exitCode, 0) << withUser.output.toStdString();
        EXPECT_TRUE(withUser.output.contains("Supplied password is user password")) << withUser.output.toStdString();
        EXPECT_TRUE(withUser.output.contains("stream encryption method: AESv3")) << withUser.output.toStdString();
        EXPECT_TRUE(withUser.output.contains("R = 6")) << withUser.output.toStdString();
        const ToolResult withOwner =
            qpdf({"--show-encryption", QStringLiteral("--password=") + QString::fromUtf8(c.effectiveOwner), copy});
        EXPECT_TRUE(withOwner.output.contains("Supplied password is owner password")) << withOwner.output.toStdString();
        expectQpdfCheckPasses(copy, QString::fromUtf8(c.user));
        ASSERT_TRUE(reopened.document->unlock(QString::fromUtf8(c.user)));
        EXPECT_EQ(reopened.document->pageCount(), 3);

        expectDocumentUnchanged();
    }
}

TEST_F(PasswordCopyTest, ACopyOverTheDocumentsOwnFileLeavesTheOpenDocumentAlone)
{
    ui.savePanelAnswers = {path};
    state->saveWithPassword("secret", "");
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(qpdf({"--requires-password", path}).exitCode, 0);
    expectQpdfCheckPasses(path, "secret");
    expectDocumentUnchanged();
}

TEST_F(PasswordCopyTest, CancelledEmptyOrFailedCopiesLeaveNoFile)
{
    const QString copy = files.path(QStringLiteral("Protected.pdf"));

    // Cancelled panel: silently nothing.
    state->saveWithPassword("secret", "");
    EXPECT_EQ(ui.savePanels.size(), 1u);
    EXPECT_TRUE(ui.alerts.empty());

    // No user password: refused with a beep before any panel.
    {
        BeepRecorder beeps;
        state->saveWithPassword("", "owner");
        EXPECT_EQ(beeps.count(), 1);
        EXPECT_EQ(ui.savePanels.size(), 1u);
    }

    // The write fails: "Save Failed", and the chosen location stays empty.
    SafeWriteFaults faults;
    faults.failStep = [](SafeWriteStep step, const QString &) {
        return step == SafeWriteStep::writeTemporary ? ENOSPC : 0;
    };
    setSafeWriteFaultsForTesting(faults);
    ui.savePanelAnswers = {copy};
    state->saveWithPassword("secret", "");
    setSafeWriteFaultsForTesting(std::nullopt);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Save Failed");
    EXPECT_EQ(ui.alerts[0].informativeText, "Unable to save this PDF.");
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(strayFiles(files.dir.path(), {"Report.pdf"}).isEmpty());
    expectDocumentUnchanged();
}

// A document that was itself opened with a password gets the new passwords, not its old ones.
TEST_F(PasswordCopyTest, AProtectedDocumentsCopyTakesTheNewPasswords)
{
    ui.alertAnswers = {unlockWith("user")};
    state->open(files.write(QStringLiteral("Locked.pdf"), encryptedPdf("user", "owner")));
    ASSERT_TRUE(state->activeTab());
    const QString copy = files.path(QStringLiteral("Reprotected.pdf"));
    ui.savePanelAnswers = {copy};

    state->saveWithPassword("fresh", "");

    EXPECT_EQ(ui.alertTitles(), QStringList({"Password Required"}));
    expectQpdfCheckPasses(copy, "fresh");
    EXPECT_NE(qpdf({"--check", "--password=user", copy}).exitCode, 0);
}
