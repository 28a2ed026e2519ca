// Output copies as the window makes them: the save panel's suggestion, the background job
// with its page progress and its stop, the verified file at the destination, the closing
// alert, and no temporary file left behind on any way out.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/AnalysisFixtures.h"
#include "tools/OutputCopies.h"
#include "workspace/AppState.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Runs output copies against a real AppState whose dialogs are answered from a script. A typical
// test opens a document, queues a path for the save panel, calls exportCopy and then lets the
// event loop run until the closing alert arrives. The work happens on the global thread pool,
// while progress and the result reach the window only when events are processed, so the tests
// choose between draining the pool and running the loop. TMPDIR points at a folder owned by the
// fixture for the length of each test, which makes leftovers countable.
class OutputCopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The job's private folders go here, so the test sees every one of them.
        previousTemp = qgetenv("TMPDIR");
        // The environment belongs to the whole process, so this must be in place before a job
        // starts. The fixture's own folders already exist at this point and lie outside the
        // redirected one.
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // A job still in the pool could create or look for its folder after the variable is put
        // back, so the pool is drained first.
        finishBackgroundWork();
        qputenv("TMPDIR", previousTemp);
    }

    void open(const QString &name, const QByteArray &bytes)
    {
        state->open(files.write(name, bytes));
        ASSERT_TRUE(state->activeTab());
    }
    static void finishBackgroundWork()
    {
        // Waiting for the pool runs no events on this thread, so whatever a job has posted to the
        // window is still queued afterwards. The first round of events delivers it, and the second
        // picks up what those handlers posted in turn.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The wait keeps the event loop turning, which is what lets progress and the result through.
    // It returns as soon as the count is reached and gives false after two minutes.
    bool waitForAlert(size_t count) { return QTest::qWaitFor([&] { return ui.alerts.size() >= count; }, 120000); }
    // Hidden entries are listed as well, so a leftover whose name starts with a dot counts too.
    QStringList leftInTemporary() const { return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    WorkspaceFiles files;
    ScriptedUi ui;
    QTemporaryDir temporary;
    QByteArray previousTemp;
    // Declared last, so it is released before the scripted UI and the folders it was used with.
    std::shared_ptr<AppState> state = AppState::create();
};

TEST(OutputCopyTexts, NamesMessagesAndReports)
{
    EXPECT_EQ(suggestedCopyName(QStringLiteral("Report.pdf"), CopyKind::searchable), QStringLiteral("Report (searchable).pdf"));
    EXPECT_EQ(suggestedCopyName(QStringLiteral("Report.pdf"), CopyKind::compressed), QStringLiteral("Report (compressed).pdf"));
    // Only the final extension is taken off: the dot in "v1.2" stays and the suffix goes before
    // ".pdf".
    EXPECT_EQ(suggestedCopyName(QStringLiteral("v1.2 notes.pdf"), CopyKind::flattened),
              QStringLiteral("v1.2 notes (flattened).pdf"));
    EXPECT_EQ(copyKindFromCommand(0), CopyKind::compressed);
    EXPECT_EQ(copyKindFromCommand(1), CopyKind::searchable);
    EXPECT_EQ(copyKindFromCommand(2), CopyKind::flattened);
    // A number outside 0 to 2 falls back to flattening.
    EXPECT_EQ(copyKindFromCommand(7), CopyKind::flattened);
    // The page is passed counted from zero, so 2 is shown as page 3.
    EXPECT_EQ(copyProgressMessage(CopyKind::compressed, 2, 40), QStringLiteral("Compressing\u2026\nPage 3 of 40"));

    struct Case {
        CopyKind kind;
        qint64 before, after;
        // Scanned pages that went through recognition, and how many of them gave text. With 3 and
        // 2 the report names the 2, with 3 and 0 it names the 3, and with 0 and 0 it says that no
        // page needed it.
        int recognized, withText;
        QString title, text;
    };
    // Sizes are in bytes and shown in decimal units, so 2,400,000 reads 2.4 MB. A compressed copy
    // of equal size, 5,000 to 5,000, counts as not shrunk and gets the plain title.
    const Case cases[] = {
        {CopyKind::compressed, 2'400'000, 800'000, 0, 0, QStringLiteral("Compressed Copy Saved"),
         QStringLiteral("Reduced from 2.4 MB to 800 KB. Images were downsampled, so keep your original if you need full quality.")},
        {CopyKind::compressed, 5'000, 5'000, 0, 0, QStringLiteral("Copy Saved"),
         QStringLiteral("This document didn't shrink (5 KB \u2192 5 KB); it probably has few large images.")},
        {CopyKind::searchable, 1'000, 12'000, 3, 2, QStringLiteral("Searchable Copy Saved"),
         QStringLiteral("Text recognized on 2 scanned page(s) was added to the copy (12 KB). Open it and press Ctrl+F to search.")},
        {CopyKind::searchable, 1'000, 12'000, 3, 0, QStringLiteral("Searchable Copy Saved"),
         QStringLiteral("No text was recognized on the 3 scanned page(s), so none was added to the copy (12 KB).")},
        {CopyKind::searchable, 1'000, 12'000, 0, 0, QStringLiteral("Searchable Copy Saved"),
         QStringLiteral("Every page already has text, so none was added to the copy (12 KB).")},
        {CopyKind::flattened, 1'000, 3'000, 0, 0, QStringLiteral("Flattened Copy Saved"),
         QStringLiteral("Highlights, text, shapes and images are now part of the page (3 KB), so every PDF viewer shows them the same way.")},
    };
    for (const Case &c : cases) {
        const CopyReport report = copyReport(c.kind, c.before, c.after, c.recognized, c.withText);
        EXPECT_EQ(report.title, c.title);
        EXPECT_EQ(report.text, c.text);
    }
}

TEST_F(OutputCopiesTest, FlattenedCopyReachesTheDestinationAndTheDocumentStaysAsItWas)
{
    open(QStringLiteral("Report.pdf"), annotatedPdf());
    const std::shared_ptr<PdfDocument> document = state->activeTab()->pdfDocument();
    const size_t annotations = document->page(0)->annotations().size();
    const QString destination = files.path(QStringLiteral("out.pdf"));
    ui.savePanelAnswers.push_back(destination);

    // The call returns with the job still pending, so the busy state can be checked before any
    // event has run.
    exportCopy(*state, 2);
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels[0].suggestedName, QStringLiteral("Report (flattened).pdf"));
    EXPECT_EQ(ui.savePanels[0].allowedExtension, QStringLiteral("pdf"));
    // The expected text has 23 characters, so a cut at 24 matches only while nothing follows the
    // ellipsis.
    EXPECT_EQ(state->busyMessage().value_or(QString()).left(24), QStringLiteral("Flattening annotations\u2026"));
    EXPECT_TRUE(isCopyRunning(*state));

    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Flattened Copy Saved"));
    EXPECT_EQ(ui.alerts[0].style, AlertStyle::informational);
    EXPECT_FALSE(state->busyMessage());
    EXPECT_FALSE(isCopyRunning(*state));
    expectQpdfCheckPasses(destination);
    // The JSON form lists the file's objects in readable text, where a page that still had
    // annotations would show its /Annots key.
    const ToolResult json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), destination});
    ASSERT_TRUE(json.available && json.exitCode == 0);
    EXPECT_FALSE(json.output.contains("/Annots"));
    // Flattening must work on a copy: the open document keeps its annotations and gains no unsaved
    // change.
    EXPECT_EQ(document->page(0)->annotations().size(), annotations);
    EXPECT_FALSE(state->activeTab()->isDirty());
    EXPECT_TRUE(leftInTemporary().isEmpty()) << leftInTemporary().join(',').toStdString();
}

TEST_F(OutputCopiesTest, AnExistingFileIsReplacedAndKeepsItsPermissions)
{
    open(QStringLiteral("Doc.pdf"), numberedPdf(2));
    const QString destination = files.write(QStringLiteral("old.pdf"), "not a pdf yet");
    // 0640 differs from the 0600 of the job's private file, so finding it afterwards shows that
    // the mode was carried over from the replaced file.
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
    ui.savePanelAnswers.push_back(destination);
    exportCopy(*state, 0);
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Copy Saved")) << "text pages do not shrink";
    EXPECT_EQ(pagesInFile(destination), 2);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

TEST_F(OutputCopiesTest, CancelledPanelOrNoDocumentDoNothing)
{
    // With no tab open the command ends before the panel is shown.
    exportCopy(*state, 1);
    EXPECT_TRUE(ui.savePanels.empty());
    open(QStringLiteral("Doc.pdf"), numberedPdf(1));
    // No answer is queued, so the panel is shown once and comes back as cancelled.
    exportCopy(*state, 1);
    EXPECT_EQ(ui.savePanels.size(), 1u);
    EXPECT_FALSE(state->busyMessage());
    EXPECT_FALSE(isCopyRunning(*state));
    // Drained so that a job started by mistake would have had its chance to raise an alert.
    finishBackgroundWork();
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(OutputCopiesTest, ADestinationThatCannotBeWrittenShowsSaveFailedAndLeavesNothing)
{
    open(QStringLiteral("Doc.pdf"), numberedPdf(1));
    // The parent folder does not exist, so the failure comes when the finished copy is put in
    // place.
    ui.savePanelAnswers.push_back(files.path(QStringLiteral("missing folder/out.pdf")));
    exportCopy(*state, 2);
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Save Failed"));
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(QStringLiteral("out.pdf")));
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

// A searchable copy of scanned pages takes a while per page: progress shows the page, and a
// stop after the first page ends the job at the next page with nothing written.
TEST_F(OutputCopiesTest, ProgressNamesThePageAndCancelStopsWithinOnePage)
{
    const QByteArray scan = scannedPagePdf({QStringLiteral("A SCANNED LINE OF TEXT")});
    const std::shared_ptr<PdfDocument> many = PdfDocument::create();
    const std::shared_ptr<PdfDocument> page = PdfDocument::fromData(scan).document;
    // The same scanned page goes in twelve times, each time at the end.
    for (int i = 0; i < 12; ++i)
        many->insertPage(page->page(0), i);
    open(QStringLiteral("Scans.pdf"), *many->dataRepresentation());
    const QString destination = files.path(QStringLiteral("searchable.pdf"));
    ui.savePanelAnswers.push_back(destination);
    exportCopy(*state, 1);
    // Page 2 in the message means that the first page is done and the job is in the middle of its
    // work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->busyMessage().value_or(QString()).endsWith(QStringLiteral("Page 2 of 12")); }, 120000))
        << state->busyMessage().value_or(QString()).toStdString();
    // The window's busy state must clear at once, without waiting for the worker to notice the
    // stop.
    cancelCopy(*state);
    EXPECT_FALSE(state->busyMessage());
    EXPECT_FALSE(isCopyRunning(*state));
    finishBackgroundWork();
    EXPECT_FALSE(state->busyMessage()) << "no progress after the stop";
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_TRUE(strayFiles(files.dir.path(), {QStringLiteral("Scans.pdf")}).isEmpty());
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

TEST_F(OutputCopiesTest, AWindowClosedDuringTheCopyLeavesNoTemporaryFile)
{
    open(QStringLiteral("Doc.pdf"), pictureHeavyPdf(4));
    const QString destination = files.path(QStringLiteral("small.pdf"));
    ui.savePanelAnswers.push_back(destination);
    exportCopy(*state, 0);
    // Releasing the fixture's reference stands for closing the window. The pointer is null from
    // here on, so the remaining checks look only at the disk and the alerts.
    state.reset();
    finishBackgroundWork();
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_TRUE(strayFiles(files.dir.path(), {QStringLiteral("Doc.pdf")}).isEmpty()) << "nothing staged beside it";
    EXPECT_TRUE(leftInTemporary().isEmpty()) << leftInTemporary().join(',').toStdString();
}

TEST_F(OutputCopiesTest, PrivateFolderAndFileAreOnlyTheUsers)
{
    // Caught while the job has written its copy but the window has not yet taken it.
    open(QStringLiteral("Doc.pdf"), numberedPdf(1));
    ui.savePanelAnswers.push_back(files.path(QStringLiteral("copy.pdf")));
    exportCopy(*state, 2);
    // Only the pool is waited for, with no events run. finishBackgroundWork would also deliver the
    // result, and the folder would be gone before it could be examined.
    QThreadPool::globalInstance()->waitForDone();
    const QStringList folders = leftInTemporary();
    ASSERT_EQ(folders.size(), 1);
    const QString folder = QDir(temporary.path()).filePath(folders[0]);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which give access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QStringList inside = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(inside.size(), 1);
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(inside[0])).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Now events run, the window takes the finished file and the private folder goes with it.
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

} // namespace
