// The safe write: a verified copy beside the destination, renamed over it with its
// permissions; a failure at any step leaves the destination exactly as it was and no
// temporary file behind.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "workspace/AppState.h"
#include "workspace/PasswordPrompt.h"
#include "workspace/SafeWrite.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Faults hold for the life of one scope. The destructor clears them on each way out, including the
// early return of a failed ASSERT, so they can't leak into the next case or test. Scopes must not
// be nested: the end of the inner one clears the setting for the outer one as well.
struct FaultScope {
    explicit FaultScope(SafeWriteFaults faults) { setSafeWriteFaultsForTesting(std::move(faults)); }
    ~FaultScope() { setSafeWriteFaultsForTesting(std::nullopt); }
};

// The hook is asked at each step and answers with an error number, where 0 lets the write go on.
// `failAt(SafeWriteStep::syncTemporary, EIO)` thus passes the earlier steps and stops at the
// flush. The captures are by value because the hook outlives this call.
SafeWriteFaults failAt(SafeWriteStep step, int error)
{
    SafeWriteFaults faults;
    faults.failStep = [step, error](SafeWriteStep at, const QString &) { return at == step ? error : 0; };
    return faults;
}

// `lstat` describes a link itself rather than what it points to. If the call fails, the
// expectation is recorded and a zeroed struct comes back, so a mode check on it fails too.
struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// The cases below need a root's rights (chattr +i, mount). Elsewhere they skip (a skip by
// design, scripts/skips-by-design); as root they must run, so failing to set up fails.
#define QMD_SKIP_UNLESS_ROOT(message)                                                               \
    do {                                                                                           \
        if (::geteuid() == 0)                                                                      \
            FAIL() << "as root: " << message;                                                      \
        GTEST_SKIP() << message;                                                                   \
    } while (false)

// Creates a real file instead of reading permission bits, because an immutable flag or a read-only
// mount doesn't show in those bits. The probe is removed so that it can't turn up later as a stray
// file.
bool canCreateFileIn(const QString &folder)
{
    QFile probe(folder + QStringLiteral("/probe"));
    const bool created = probe.open(QIODevice::WriteOnly);
    if (created)
        probe.remove();
    return created;
}

// Each test starts with a one-page "Old" file on disk and a three-page "New" document in memory,
// so a page count of 1 or 3 tells which of them the destination holds.
class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        destination = files.write(QStringLiteral("Report.pdf"), numberedPdf(1, QStringLiteral("Old")));
        ASSERT_FALSE(destination.isEmpty());
        // 0640 differs both from the 0600 of a private temporary file and from the 0644 a new file
        // gets under a umask of 022, so a kept mode can't be mistaken for either.
        ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
        original = readAll(destination);
        document = PdfDocument::fromData(numberedPdf(3, QStringLiteral("New"))).document;
        ASSERT_TRUE(document);
    }

    // The destination holds what it held before, with its mode, and nothing else is left.
    void expectDestinationUntouched(const QString &folder)
    {
        // Works on the `destination` member, so a test that moves its destination must reassign
        // that member first and pass the matching folder. Contents are compared byte for byte,
        // since a page count would miss a rewritten file.
        EXPECT_EQ(readAll(destination), original);
        EXPECT_EQ(statOf(destination).st_mode & 07777, 0640u);
        const QStringList stray = strayFiles(folder, {QFileInfo(destination).fileName()});
        EXPECT_TRUE(stray.isEmpty()) << "left behind: " << stray.join(", ").toStdString();
    }

    WorkspaceFiles files;
    QString destination;
    QByteArray original;
    std::shared_ptr<PdfDocument> document;
};

} // namespace

TEST_F(SafeWriteTest, ReplacesTheDestinationWithAVerifiedCopyKeepingItsModeAndOwner)
{
    const bool root = ::geteuid() == 0;
    // Only root may give a file to another owner. The numbers differ from root's own 0 and 0, so
    // they can only appear on the new file if the write carried them over.
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(destination).constData(), 1234, 4321), 0);
    }
    // The old file still exists while the temporary one is made, so the two can't share an inode
    // number. A different number afterwards proves that another file took over the name.
    const ino_t inodeBefore = statOf(destination).st_ino;

    // The last argument is the page count the written copy must have; `std::nullopt` means
    // success.
    EXPECT_EQ(AppState::writeSafely(*document, destination, 3), std::nullopt);

    const struct stat after = statOf(destination);
    EXPECT_NE(after.st_ino, inodeBefore) << "renamed into place, never written over";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 1234u);
        EXPECT_EQ(after.st_gid, 4321u);
    }
    EXPECT_EQ(pagesInFile(destination), 3);
    expectQpdfCheckPasses(destination);
    EXPECT_TRUE(strayFiles(files.dir.path(), {"Report.pdf"}).isEmpty());
}

TEST_F(SafeWriteTest, TheTemporaryFileIsPrivateAndANewFileGetsTheUsualMode)
{
    // The umask belongs to the whole process. Fixing it at 022 makes the usual mode of a new file
    // 0666 without 022, that is 0644, whatever mask the tests were started with, and the guard
    // puts the old mask back for the tests that follow.
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });
    const QString fresh = files.path(QStringLiteral("Fresh.pdf"));
    QString temporary;
    mode_t temporaryMode = 0;
    SafeWriteFaults watch;
    // This hook only observes: it returns 0 at each step, so the write runs through. It stores
    // into locals by reference, which is why they are declared outside the block that holds the
    // scope.
    watch.failStep = [&](SafeWriteStep step, const QString &path) {
        if (step == SafeWriteStep::syncTemporary) {
            temporary = path;
            temporaryMode = statOf(path).st_mode & 07777;
        }
        // Checked at the writing step, before the mode is widened; by the flush the same file
        // already has its final mode.
        if (step == SafeWriteStep::writeTemporary) {
            EXPECT_EQ(statOf(path).st_mode & 07777, 0600u) << "nobody else reads a half-written file";
        }
        return 0;
    };
    {
        FaultScope scope(watch);
        EXPECT_EQ(AppState::writeSafely(*document, fresh, 3), std::nullopt);
    }
    // A rename can't cross file systems, so the temporary file has to be in the destination's own
    // folder.
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(fresh).absolutePath()) << "beside the destination";
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith('.'));
    EXPECT_EQ(temporaryMode, 0644u) << "the final mode is set before the flush";
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0644u);
    EXPECT_EQ(pagesInFile(fresh), 3);
}

TEST_F(SafeWriteTest, AFailureAtAnyStepLeavesTheDestinationAsItWas)
{
    const auto fileSystemError = [](int error) { return SaveError::fileSystem(error, QStringLiteral("Report.pdf")); };
    SafeWriteFaults noBytes;
    noBytes.produceNoBytes = true;
    SafeWriteFaults unreadable;
    unreadable.alterWrittenBytes = [](QByteArray &bytes) { bytes = truncatedPdf(); };
    // Half the file lost on its way to the disk: what is left may still open by repair.
    SafeWriteFaults cutOnDisk;
    // The truncation comes after the bytes were written, and the hook still returns 0, so no step
    // reports an error. Only a check that goes back to the file on disk can notice the loss, not
    // one made on the bytes in memory.
    cutOnDisk.failStep = [](SafeWriteStep step, const QString &path) {
        if (step == SafeWriteStep::syncTemporary)
            ::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() / 2);
        return 0;
    };
    // A well-formed PDF with two pages where three are expected: it opens without trouble, so only
    // the page count can give it away.
    SafeWriteFaults twoPages;
    twoPages.alterWrittenBytes = [](QByteArray &bytes) { bytes = numberedPdf(2); };
    // `expectedPages` goes to the write as the count to verify; `error` and `description` are
    // compared separately, so both the error's identity and its wording are pinned.
    struct Case {
        const char *name;
        SafeWriteFaults faults;
        int expectedPages;
        SaveError error;
        QString description;
    };
    // Refusals to create, set permissions or rename keep their error number and name the file.
    // Failures while writing or flushing become `writeFailed` whatever the number, so ENOSPC and
    // EIO read the same to the user. Copies that fail verification give `validationFailed`. The
    // case with 4 expected pages injects nothing: the three-page document simply doesn't match.
    const Case cases[] = {
        {"the writer produces nothing", noBytes, 3, PDFSaveError::writeFailed, "Unable to save this PDF."},
        {"the temporary file cannot be created", failAt(SafeWriteStep::createTemporary, EACCES), 3,
         fileSystemError(EACCES), "The file \"Report.pdf\" couldn't be saved: Permission denied."},
        {"the disk fills while writing", failAt(SafeWriteStep::writeTemporary, ENOSPC), 3,
         PDFSaveError::writeFailed, "Unable to save this PDF."},
        {"the permissions cannot be set", failAt(SafeWriteStep::setPermissions, EPERM), 3, fileSystemError(EPERM),
         "The file \"Report.pdf\" couldn't be saved: Operation not permitted."},
        {"flushing to the disk fails", failAt(SafeWriteStep::syncTemporary, EIO), 3, PDFSaveError::writeFailed,
         "Unable to save this PDF."},
        {"the written file is unreadable", unreadable, 3, PDFSaveError::validationFailed,
         "The saved file could not be verified, so the original was left untouched."},
        {"the file on disk is not what was written", cutOnDisk, 3, PDFSaveError::validationFailed,
         "The saved file could not be verified, so the original was left untouched."},
        {"the written file has fewer pages", twoPages, 3, PDFSaveError::validationFailed,
         "The saved file could not be verified, so the original was left untouched."},
        {"the page count expected is another", {}, 4, PDFSaveError::validationFailed,
         "The saved file could not be verified, so the original was left untouched."},
        {"the rename is refused", failAt(SafeWriteStep::replaceDestination, EBUSY), 3, fileSystemError(EBUSY),
         "The file \"Report.pdf\" couldn't be saved: Device or resource busy."},
    };
    // The cases share one destination without resetting it, so the check at the end of each round
    // also vouches for the starting state of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaultScope scope(c.faults);
        const std::optional<SaveError> error = AppState::writeSafely(*document, destination, c.expectedPages);
        // The error is dereferenced below, so an unexpected success has to end the test here.
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error);
        EXPECT_EQ(error->localizedDescription(), c.description);
        expectDestinationUntouched(files.dir.path());
    }
}

TEST_F(SafeWriteTest, TheSaveFailedAlertShowsTheErrorsText)
{
    ScriptedUi ui;
    showSaveFailedAlert(PDFSaveError::mergeProducedNoPages);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Save Failed");
    EXPECT_EQ(ui.alerts[0].informativeText,
              QStringLiteral("None of the selected files could be read as valid PDFs \u2014 nothing was merged."));
    EXPECT_EQ(ui.alerts[0].style, AlertStyle::warning);
    // An empty button list and a lone "OK" are both accepted.
    EXPECT_TRUE(ui.alerts[0].buttons.isEmpty() || ui.alerts[0].buttons == QStringList({"OK"}));
}

TEST_F(SafeWriteTest, AnImmutableFolderRefusesAndKeepsTheFile)
{
    const QString folder = files.dir.path();
    const ToolResult locked = runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
    // Set up before any check that may return, so the flag comes off on each path. While it is set
    // not even root can delete entries, and the temporary folder could not be cleaned up.
    const auto unlock = qScopeGuard([&] { runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}); });
    if (!locked.available || locked.exitCode != 0)
        QMD_SKIP_UNLESS_ROOT("the folder cannot be made immutable here: " << locked.output.toStdString());
    ASSERT_FALSE(canCreateFileIn(folder)) << "the folder must refuse new files for this test to mean anything";

    const std::optional<SaveError> error = AppState::writeSafely(*document, destination, 3);
    ASSERT_TRUE(error);
    // The immutable flag is reported as EPERM, unlike missing permission bits, which give EACCES.
    EXPECT_EQ(*error, SaveError::fileSystem(EPERM, QStringLiteral("Report.pdf")));
    expectDestinationUntouched(folder);
}

TEST_F(SafeWriteTest, AReadOnlyMountRefusesAndKeepsTheFile)
{
    const QString folder = files.dir.path();
    // Binds the folder onto itself, so only this path becomes read-only and the file already in it
    // stays visible.
    const ToolResult mounted = runTool(QStringLiteral("mount"), {"--bind", "-o", "ro", folder, folder});
    const auto unmount = qScopeGuard([&] {
        // Only a mount that succeeded is undone. The guard runs before the fixture's members are
        // destroyed, so the folder is writable again by the time it is cleaned up.
        if (mounted.exitCode == 0)
            runTool(QStringLiteral("umount"), {folder});
    });
    if (!mounted.available || mounted.exitCode != 0)
        QMD_SKIP_UNLESS_ROOT("no read-only bind mount here: " << mounted.output.toStdString());
    ASSERT_FALSE(canCreateFileIn(folder)) << "the mount must refuse new files for this test to mean anything";

    const std::optional<SaveError> error = AppState::writeSafely(*document, destination, 3);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SaveError::fileSystem(EROFS, QStringLiteral("Report.pdf")));
    expectDestinationUntouched(folder);
}

TEST_F(SafeWriteTest, AFullDiskKeepsTheFileAndGivesTheSpaceBack)
{
    // A document larger than the room left on a small file system of its own.
    const auto large = PdfDocument::fromData(manyTextPagesPdf(400)).document;
    ASSERT_TRUE(large);
    const std::optional<QByteArray> bytes = large->dataRepresentation();
    ASSERT_TRUE(bytes);
    const QString folder = files.path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Room for the old file and about half of the new one, rounded down to whole 4096-byte blocks
    // with two added. With an old file of 1000 bytes and a new one of 100000, 51000 / 4096 gives
    // 12, plus 2 is 14 blocks, or 57344 bytes: enough for the old file, too little for the new.
    const qint64 size = ((original.size() + bytes->size() / 2) / 4096 + 2) * 4096;
    const ToolResult mounted = runTool(
        QStringLiteral("mount"), {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(size), "tmpfs", folder});
    const auto unmount = qScopeGuard([&] {
        if (mounted.exitCode == 0)
            runTool(QStringLiteral("umount"), {folder});
    });
    if (!mounted.available || mounted.exitCode != 0)
        QMD_SKIP_UNLESS_ROOT("no small file system can be mounted here: " << mounted.output.toStdString());

    // The copy is made after mounting, because a mount hides whatever the folder held before.
    // Reassigning `destination` makes the shared check look at this file instead of the one from
    // SetUp.
    destination = folder + QStringLiteral("/Report.pdf");
    QFile::copy(files.path(QStringLiteral("Report.pdf")), destination);
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
    ASSERT_EQ(readAll(destination), original);
    // Block counts from `statvfs` are in units of `f_frsize`, so the product is in bytes.
    const auto freeBytes = [&] {
        struct statvfs info {};
        ::statvfs(QFile::encodeName(folder).constData(), &info);
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    };
    const qint64 freeBefore = freeBytes();
    ASSERT_LT(freeBefore, bytes->size()) << "the disk must fill for this test to mean anything";

    // The document's own page count is passed, so a mismatch there can't be the reason for the
    // refusal. The error comes from a disk that is really full and must match the one for the
    // injected ENOSPC.
    const std::optional<SaveError> error = AppState::writeSafely(*large, destination, large->pageCount());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, PDFSaveError::writeFailed);
    expectDestinationUntouched(folder);
    // Blocks of a deleted file are only released once it is closed too, so equal numbers show that
    // the partial copy was both removed and closed.
    EXPECT_EQ(freeBytes(), freeBefore);
}

TEST_F(SafeWriteTest, ALinkedDestinationStaysALinkAndItsTargetIsReplaced)
{
    ASSERT_TRUE(QDir(files.dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString target = files.path(QStringLiteral("elsewhere/Target.pdf"));
    // Moves the file from SetUp, along with its mode of 0640, so the target starts out as the old
    // one-page document.
    ASSERT_TRUE(QFile::rename(destination, target));
    const QString link = files.path(QStringLiteral("Link.pdf"));
    // The link text is relative and resolves against the link's own folder, not the working
    // directory of the test.
    ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere/Target.pdf"), link));

    EXPECT_EQ(AppState::writeSafely(*document, link, 3), std::nullopt);

    // Renaming over the link's own path would have turned it into an ordinary file and left the
    // target with its old page.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(pagesInFile(target), 3);
    EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);
    // Both folders are searched, since a temporary file could have been left beside the target or
    // beside the link.
    EXPECT_TRUE(strayFiles(files.path(QStringLiteral("elsewhere")), {"Target.pdf"}).isEmpty());
    EXPECT_TRUE(strayFiles(files.dir.path(), {"Link.pdf"}).isEmpty());
}

TEST_F(SafeWriteTest, AFolderInTheWayIsNotReplaced)
{
    const QString folder = files.path(QStringLiteral("Folder.pdf"));
    // The nested folder makes it visible if anything cleared the folder to make room for the file.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const std::optional<SaveError> error = AppState::writeSafely(*document, folder, 3);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SaveError::fileSystem(EISDIR, QStringLiteral("Folder.pdf")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
}

// A document opened with its password is written with the protection its file had, and the
// copy is verified by opening it with that password.
TEST_F(SafeWriteTest, AProtectedDocumentIsWrittenProtectedAndVerifiedWithItsPassword)
{
    ScriptedUi ui;
    // The answer has to be queued before the prompt is raised.
    ui.alertAnswers = {unlockWith("user")};
    const auto locked = PdfDocument::fromData(encryptedPdf("user", "owner")).document;
    ASSERT_TRUE(locked && locked->isLocked());
    ASSERT_TRUE(promptForPassword(*locked));
    // Changes the document after unlocking, so the count expected below is that of the edited
    // pages and the copy can't pass by being the source file again.
    ASSERT_TRUE(locked->removePage(0));

    EXPECT_EQ(AppState::writeSafely(*locked, destination, 1), std::nullopt);

    // `pagesInFile` gives -2 here for a file that won't open without a password, which keeps this
    // apart from a real page count.
    EXPECT_EQ(pagesInFile(destination), -2) << "shut without the password";
    EXPECT_EQ(pagesInFile(destination, "user"), 1);
    // qpdf exits with 0 here only if a password is needed to open the file; an unencrypted file
    // gives another code.
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {"--requires-password", destination}).exitCode, 0);
    expectQpdfCheckPasses(destination, "user");
}

TEST_F(SafeWriteTest, ACopyThatLostItsProtectionIsRefused)
{
    ScriptedUi ui;
    ui.alertAnswers = {unlockWith("user")};
    const auto prompted = PdfDocument::fromData(encryptedPdf("user", "owner")).document;
    ASSERT_TRUE(promptForPassword(*prompted));
    // Unlocked behind the workspace's back: its password is unknown here, so its copy cannot
    // be verified.
    const auto unlockedDirectly = PdfDocument::fromData(encryptedPdf("user", "owner")).document;
    ASSERT_TRUE(unlockedDirectly->unlock("user"));
    // The same pages written plain: only the missing protection is wrong.
    const auto writtenPlain = [](const PdfDocument &source) {
        SafeWriteFaults faults;
        // The plain bytes are produced once, when the faults are built, and kept inside the hook.
        // During the write they replace whatever the writer made, whether protected or not.
        faults.alterWrittenBytes = [plain = *source.dataRepresentation()](QByteArray &bytes) { bytes = plain; };
        return faults;
    };
    PdfWriteOptions newPasswords;
    newPasswords.userPassword = "open";

    struct Case {
        const char *name;
        PdfDocument *document;
        PdfWriteOptions options;
        SafeWriteFaults faults;
    };
    // Each case passes its document's own page count, so the pages always match and only
    // protection can be at fault. The first expects the protection the file had, the second the
    // one asked for in the options, and the third has no faults at all and is refused because no
    // password is known to open the copy with.
    const Case cases[] = {
        {"kept protection dropped by the writer", prompted.get(), {}, writtenPlain(*prompted)},
        {"new protection dropped by the writer", document.get(), newPasswords, writtenPlain(*document)},
        {"password of the document unknown", unlockedDirectly.get(), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaultScope scope(c.faults);
        EXPECT_EQ(AppState::writeSafely(*c.document, destination, c.document->pageCount(), c.options),
                  std::optional<SaveError>(PDFSaveError::validationFailed));
        expectDestinationUntouched(files.dir.path());
    }
}
