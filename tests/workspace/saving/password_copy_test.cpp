// Password-protected copies: AES-256 with the passwords as typed, verified with the user
// password, checked from outside with qpdf; the open document is never changed, but a copy
// over its own file makes its later saves keep that protection.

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

// A copy over the document's own file (by its path or through a link to it) leaves the open
// document's pages and state alone, but the document carries the new protection from then on:
// the next Save, and a Save As, keep the file shut without the password. A copy elsewhere
// gives the document nothing to carry.
TEST_F(PasswordCopyTest, ACopyOverTheDocumentsOwnFileKeepsItProtectedThroughLaterSaves)
{
    struct Case {
        const char *name;
        QString chosen;
        bool ownFile;
    };
    const QString link = files.path(QStringLiteral("Link to Report.pdf"));
    ASSERT_TRUE(QFile::link(path, link));
    for (const Case &c : {Case{"own file", path, true}, Case{"through a link", link, true},
                          Case{"another file", files.path(QStringLiteral("Elsewhere.pdf")), false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(tab->pdfDocument()->write(path));
        tab->setProtection(std::nullopt);
        tab->setIsDirty(true);
        recents = state->recentURLs();
        ui.alerts.clear();
        ui.savePanelAnswers = {c.chosen};
        state->saveWithPassword("secret", "");
        EXPECT_TRUE(ui.alerts.empty());
        EXPECT_EQ(qpdf({"--requires-password", c.chosen}).exitCode, 0);
        expectQpdfCheckPasses(c.chosen, "secret");
        expectDocumentUnchanged();

        state->save();
        EXPECT_TRUE(ui.alerts.empty());
        EXPECT_FALSE(tab->isDirty());
        if (c.ownFile) {
            EXPECT_EQ(qpdf({"--requires-password", path}).exitCode, 0) << "Save keeps the file protected";
            expectQpdfCheckPasses(path, "secret");
            const QString renamed = files.path(QStringLiteral("Saved As %1.pdf").arg(QString::fromLatin1(c.name)));
            ui.savePanelAnswers = {renamed};
            state->saveAs();
            EXPECT_TRUE(ui.alerts.empty());
            EXPECT_EQ(qpdf({"--requires-password", renamed}).exitCode, 0) << "and so does Save As";
            expectQpdfCheckPasses(renamed, "secret");
            tab->setFileURL(path);
            tab->setTitle(QStringLiteral("Report.pdf"));
        } else {
            EXPECT_NE(qpdf({"--requires-password", path}).exitCode, 0) << "the own file stays open to anyone";
            EXPECT_EQ(qpdf({"--check", path}).exitCode, 0);
        }
    }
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
