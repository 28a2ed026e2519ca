// Save in place, Save As and the file handed to sharing, on top of the safe write.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "workspace/AppState.h"
#include "support/SharedFixtures.h"
#include "workspace/SafeWrite.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Has to be held in a named variable: as an unnamed temporary it would end with its own statement,
// and the faults would be gone before the save runs.
struct FaultScope {
    explicit FaultScope(SafeWriteFaults faults) { setSafeWriteFaultsForTesting(std::move(faults)); }
    ~FaultScope() { setSafeWriteFaultsForTesting(std::nullopt); }
};

// Makes the last step fail, after the temporary file has been written and verified.
FaultScope failingRename()
{
    SafeWriteFaults faults;
    faults.failStep = [](SafeWriteStep step, const QString &) {
        return step == SafeWriteStep::replaceDestination ? EACCES : 0;
    };
    // Returned as an unnamed value, so it is built directly in the caller's variable. A second
    // object destroyed on return would clear the faults before the caller could use them.
    return FaultScope(std::move(faults));
}

// Follows links, unlike `lstat`. The struct starts zeroed, so a missing file gives 0.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// Tests queue answers in `ui`, drive `state` and then look at the file and the tab. In this order
// of members the scripted `ui` is there before the state is created and outlives it.
class SaveDocumentTest : public ::testing::Test {
protected:
    // Opens a three-page Report.pdf and removes its first page as one registered change.
    void openAndChange(const QByteArray &bytes = numberedPdf(3))
    {
        path = files.write(QStringLiteral("Report.pdf"), bytes);
        state->open(path);
        tab = state->activeTab();
        // A failed ASSERT in a helper leaves only the helper, not the test that called it; here it
        // keeps `change` from using a null tab.
        ASSERT_TRUE(tab);
        change();
        // A password prompt during opening is an alert as well; dropping it means the checks that
        // follow see only what the save raised.
        ui.alerts.clear();
    }
    // The edit, its history entry and the dirty mark are three separate calls. The registered undo
    // and redo do nothing, so undoing moves the position in the history but doesn't bring the page
    // back.
    void change()
    {
        ASSERT_TRUE(tab->pdfDocument()->removePage(0));
        tab->history().registerChange(QStringLiteral("Delete Page"), [] {}, [] {});
        tab->setIsDirty(true);
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    QString path;
};

} // namespace

TEST_F(SaveDocumentTest, SaveWritesInPlaceAndMarksTheCurrentStepSaved)
{
    openAndChange();
    // Taken after opening, so the comparison shows that saving in place leaves the list as it was.
    const QStringList recents = state->recentURLs();

    state->save();

    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(pagesInFile(path), 2);
    expectQpdfCheckPasses(path);
    EXPECT_FALSE(tab->isDirty());
    EXPECT_EQ(tab->history().savedChangeIndex(), tab->history().changeIndex());
    EXPECT_EQ(tab->title(), "Report.pdf");
    EXPECT_EQ(state->recentURLs(), recents);
    // The saved mark stays on the step that was written, so moving away from it makes the document
    // dirty.
    state->undo();
    EXPECT_TRUE(tab->isDirty()) << "undoing past the save is a change again";
}

TEST_F(SaveDocumentTest, SaveRecreatesAFileThatWasDeletedMeanwhile)
{
    openAndChange();
    // The document is already open, so the save has to work from what it holds, with no old file
    // to replace.
    ASSERT_TRUE(QFile::remove(path));
    state->save();
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(pagesInFile(path), 2);
    EXPECT_FALSE(tab->isDirty());
}

TEST_F(SaveDocumentTest, AFailedSaveKeepsTheFileAndTheDirtyDocument)
{
    openAndChange();
    const QByteArray before = readAll(path);
    {
        // The block ends the fault right after the save, before the results are checked.
        const FaultScope scope = failingRename();
        state->save();
    }
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Save Failed");
    EXPECT_EQ(ui.alerts[0].informativeText, "The file \"Report.pdf\" couldn't be saved: Permission denied.");
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(tab->isDirty());
    // The saved mark must not move on failure, or a later undo and redo could return to a step
    // wrongly shown as saved.
    EXPECT_NE(tab->history().savedChangeIndex(), tab->history().changeIndex());
}

// A file opened with a password is saved with the protection it had, whichever of its
// passwords opened it; both still work afterwards.
TEST_F(SaveDocumentTest, SavingAPasswordOpenedDocumentKeepsItsProtection)
{
    for (const QString &password : {QStringLiteral("user"), QStringLiteral("owner")}) {
        SCOPED_TRACE(password.toStdString());
        // Queued before opening, because opening is what prompts. Each round writes the encrypted
        // file afresh, so the second doesn't depend on what the first saved.
        ui.alertAnswers = {unlockWith(password)};
        openAndChange(encryptedPdf("user", "owner"));
        ASSERT_FALSE(tab->pdfDocument()->isLocked());

        state->save();

        EXPECT_TRUE(ui.alerts.empty());
        EXPECT_FALSE(tab->isDirty());
        EXPECT_EQ(pagesInFile(path), -2) << "still shut without a password";
        EXPECT_EQ(pagesInFile(path, "user"), 1);
        EXPECT_EQ(pagesInFile(path, "owner"), 1);
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {"--requires-password", path}).exitCode, 0);
        expectQpdfCheckPasses(path, "user");
        // Both passwords open the file, so page counts can't tell them apart. qpdf says which kind
        // it was given, which shows that the owner password kept its role even when the user
        // password opened the document.
        const ToolResult owner = runTool(QStringLiteral("qpdf"), {"--show-encryption", "--password=owner", path});
        EXPECT_TRUE(owner.output.contains("Supplied password is owner password")) << owner.output.toStdString();
    }
}

// Protected without a user password (it opens for anyone, its permissions are what it guards):
// no prompt, and the save keeps that protection too.
TEST_F(SaveDocumentTest, SavingADocumentProtectedWithoutAUserPasswordKeepsItsProtection)
{
    path = files.write(QStringLiteral("Restricted.pdf"), readAll(validFixture(QStringLiteral("V4-aes.pdf"))));
    state->open(path);
    tab = state->activeTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->pdfDocument()->isEncrypted());
    const int pages = tab->pdfDocument()->pageCount();
    ASSERT_GT(pages, 0);
    // No page is changed in this test, so only differing bytes show that the save wrote the file
    // at all; otherwise the checks on encryption would pass on the untouched original.
    const QByteArray before = readAll(path);

    state->save();

    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_NE(readAll(path), before);
    EXPECT_EQ(pagesInFile(path), pages);
    const ToolResult encryption = runTool(QStringLiteral("qpdf"), {"--show-encryption", path});
    EXPECT_TRUE(encryption.output.contains("stream encryption method: AESv2")) << encryption.output.toStdString();
    expectQpdfCheckPasses(path);
}

TEST_F(SaveDocumentTest, SaveAsMovesTheDocumentToItsNewFile)
{
    openAndChange();
    const QByteArray before = readAll(path);
    const QString copy = files.path(QStringLiteral("Copy.pdf"));
    // The panel's answer is queued before `saveAs` asks for it.
    ui.savePanelAnswers = {copy};

    state->saveAs();

    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels[0].suggestedName, "Report.pdf");
    EXPECT_EQ(ui.savePanels[0].allowedExtension, "pdf");
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(tab->title(), "Copy.pdf");
    EXPECT_EQ(tab->fileURL(), copy);
    EXPECT_FALSE(tab->isDirty());
    EXPECT_EQ(tab->history().savedChangeIndex(), tab->history().changeIndex());
    // The new file goes to the front of the list; `value(0)` gives an empty string instead of
    // failing if the list is empty.
    EXPECT_EQ(state->recentURLs().value(0), copy);
    EXPECT_EQ(pagesInFile(copy), 2);
    expectQpdfCheckPasses(copy);
    EXPECT_EQ(readAll(path), before) << "the old file is left as it was";
}

TEST_F(SaveDocumentTest, ACancelledOrFailedSaveAsChangesNothing)
{
    openAndChange();
    const QStringList recents = state->recentURLs();
    // Run after the cancelled and after the failed attempt, so both are held to the same state.
    const auto unchanged = [&] {
        EXPECT_EQ(tab->title(), "Report.pdf");
        EXPECT_EQ(tab->fileURL(), path);
        EXPECT_TRUE(tab->isDirty());
        EXPECT_EQ(state->recentURLs(), recents);
    };

    // No answer is queued, which stands for a cancelled panel: no file and no alert.
    state->saveAs();
    EXPECT_TRUE(ui.alerts.empty());
    unchanged();

    ui.savePanelAnswers = {files.path(QStringLiteral("Copy.pdf"))};
    {
        const FaultScope scope = failingRename();
        state->saveAs();
    }
    EXPECT_EQ(ui.alertTitles(), QStringList({"Save Failed"}));
    // The rename is the step that makes the chosen name appear, so a failure there must leave no
    // file under it.
    EXPECT_FALSE(QFileInfo::exists(files.path(QStringLiteral("Copy.pdf"))));
    unchanged();
}

// No tab is open, so each command has to return before it asks for a file or reports an error.
TEST_F(SaveDocumentTest, NothingHappensWithoutADocument)
{
    state->save();
    state->saveAs();
    EXPECT_EQ(state->shareableFileURL(), std::nullopt);
    state->saveWithPassword("user", "owner");
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(ui.savePanels.empty());
}

TEST_F(SaveDocumentTest, SaveForSharingRewritesASavedDocumentInPlace)
{
    path = files.write(QStringLiteral("Report.pdf"), numberedPdf(3));
    state->open(path);
    tab = state->activeTab();
    // The page count and the returned path would be the same without a write; only the inode shows
    // that the file was replaced.
    const ino_t before = inodeOf(path);

    EXPECT_EQ(state->shareableFileURL(), path);

    EXPECT_NE(inodeOf(path), before) << "written again although nothing changed";
    EXPECT_EQ(pagesInFile(path), 3);
    EXPECT_FALSE(tab->isDirty());

    change();
    {
        const FaultScope scope = failingRename();
        // A failed save gives no path at all, so the outdated file on disk isn't handed out in
        // place of the changed document.
        EXPECT_EQ(state->shareableFileURL(), std::nullopt);
    }
    EXPECT_EQ(ui.alertTitles(), QStringList({"Save Failed"}));
    EXPECT_TRUE(tab->isDirty());
}

TEST_F(SaveDocumentTest, SaveForSharingCopiesANeverSavedDocumentUnderItsTitle)
{
    state->createNewDocument(2, [] { return PdfDocument::fromData(numberedPdf(2)).document; });
    tab = state->activeTab();
    tab->setIsDirty(true);

    const std::optional<QString> shared = state->shareableFileURL();

    ASSERT_TRUE(shared);
    EXPECT_EQ(QFileInfo(*shared).fileName(), "Untitled.pdf");
    EXPECT_TRUE(QFileInfo(*shared).absolutePath().startsWith(QDir::tempPath()));
    EXPECT_EQ(pagesInFile(*shared), 2);
    // Handing out a copy doesn't count as a save: the document stays dirty and has no file of its
    // own.
    EXPECT_TRUE(tab->isDirty());
    EXPECT_EQ(tab->fileURL(), std::nullopt);
    // The copy outlives the call, so the test removes it together with the folder around it.
    QDir(QFileInfo(*shared).absolutePath()).removeRecursively();

    // Without a title the name falls back to "Document", so the file is never called just ".pdf".
    tab->setTitle(QString());
    const std::optional<QString> untitled = state->shareableFileURL();
    ASSERT_TRUE(untitled);
    EXPECT_EQ(QFileInfo(*untitled).fileName(), "Document.pdf");
    QDir(QFileInfo(*untitled).absolutePath()).removeRecursively();
}
