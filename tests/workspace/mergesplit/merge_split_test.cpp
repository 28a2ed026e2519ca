// Merging picked files into one new file and splitting the active document into one file per
// page: files in the right order that pass qpdf's check, protected input asked for its
// password, unreadable input left out and named, existing
// files never replaced by a split, failures reported, and the open document left alone.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/FolderPanel.h"
#include "workspace/AppState.h"
#include "workspace/SafeWrite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>

using namespace qmd;
using namespace qmd::test;

namespace {

// The first line of every page of the file, simplified; empty when it cannot be opened.
QStringList pageLines(const QString &path)
{
    const PdfOpenResult opened = PdfDocument::open(path);
    QStringList lines;
    if (!opened)
        return lines;
    for (int i = 0; i < opened.document->pageCount(); ++i)
        lines << opened.document->page(i)->string().simplified();
    return lines;
}

// Builds what pageLines returns for numberedPdf with the same prefix and count: "Bee" and 2 give
// "Bee page 1" and "Bee page 2".
QStringList numberedLines(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1 page %2").arg(prefix).arg(i);
    return lines;
}

// The faults are global to the process, so they are cleared in the destructor. That also covers a
// test that leaves early through a failed assertion, and keeps the faults out of the tests that
// follow.
struct FaultScope {
    explicit FaultScope(SafeWriteFaults faults) { setSafeWriteFaultsForTesting(std::move(faults)); }
    ~FaultScope() { setSafeWriteFaultsForTesting(std::nullopt); }
};

// --- merge

class MergeTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes) { return files.write(name, bytes); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
};

TEST_F(MergeTest, PagesFollowThePickedOrderInANewFileThatIsNotOpened)
{
    // B.pdf is picked before A.pdf on purpose: sorting by name would put the "Ay" pages first and
    // fail the comparison of lines below.
    const QString first = write(QStringLiteral("B.pdf"), numberedPdf(2, QStringLiteral("Bee")));
    const QString second = write(QStringLiteral("A.pdf"), numberedPdf(3, QStringLiteral("Ay")));
    const QString target = files.path(QStringLiteral("Out.pdf"));
    // Each panel takes one queued answer. A panel that finds none queued counts as cancelled,
    // which other tests here rely on.
    ui.openPanelAnswers.push_back({first, second});
    ui.savePanelAnswers.push_back(target);
    state->mergePDFs();

    ASSERT_EQ(ui.openPanels.size(), 1u);
    EXPECT_EQ(ui.openPanels.front().allowedExtensions, QStringList{QStringLiteral("pdf")});
    EXPECT_TRUE(ui.openPanels.front().allowsMultipleSelection);
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels.front().suggestedName, QStringLiteral("Merged.pdf"));
    EXPECT_EQ(ui.savePanels.front().allowedExtension, QStringLiteral("pdf"));
    EXPECT_TRUE(ui.alerts.empty());

    EXPECT_EQ(pageLines(target), numberedLines(QStringLiteral("Bee"), 2) + numberedLines(QStringLiteral("Ay"), 3));
    expectQpdfCheckPasses(target);
    // The merged file neither becomes a tab nor enters the recent files.
    EXPECT_TRUE(state->openTabs().empty());
    EXPECT_TRUE(state->recentURLs().isEmpty());
    EXPECT_EQ(pageLines(first).size(), 2) << "the sources are untouched";
}

TEST_F(MergeTest, UnreadableFilesAreLeftOutAndNamed)
{
    const QString junk = write(QStringLiteral("Junk.pdf"), notAPdf());
    const QString cut = write(QStringLiteral("Cut.pdf"), truncatedPdf());
    const QString good = write(QStringLiteral("Good.pdf"), numberedPdf(2, QStringLiteral("Good")));
    const QString target = files.path(QStringLiteral("Out.pdf"));
    // The readable file sits between the two bad ones, so the merge has to go on after a failure,
    // and the alert has to name the bad files in the order they were picked.
    ui.openPanelAnswers.push_back({junk, good, cut});
    ui.savePanelAnswers.push_back(target);
    state->mergePDFs();
    // One alert in all: leaving files out is no save failure as long as something can be merged,
    // and damaged files bring up no password prompt.
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts.front().messageText, QStringLiteral("Some Files Were Left Out"));
    EXPECT_EQ(ui.alerts.front().informativeText,
              QStringLiteral("These files are not readable PDFs or were not unlocked, so they are not merged: "
                             "\u201CJunk.pdf\u201D, \u201CCut.pdf\u201D."));
    EXPECT_EQ(pageLines(target), numberedLines(QStringLiteral("Good"), 2));
}

// A protected file is asked for its password: unlocked, its pages are merged; cancelled, it
// is left out and named, and the other files still merge.
TEST_F(MergeTest, AProtectedFileIsAskedForItsPasswordAndCancelLeavesItOut)
{
    const QString locked = write(QStringLiteral("Locked.pdf"), encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")));
    const QString good = write(QStringLiteral("Good.pdf"), numberedPdf(1, QStringLiteral("Good")));
    for (const bool unlock : {true, false}) {
        // Only the alerts are cleared, since the checks below look at this round's titles. The
        // target differs per round, so the second cannot pass on the first one's output.
        ui.alerts.clear();
        const QString target = files.path(unlock ? QStringLiteral("Unlocked.pdf") : QStringLiteral("Skipped.pdf"));
        ui.openPanelAnswers.push_back({locked, good});
        ui.savePanelAnswers.push_back(target);
        // The three answers are a wrong password, the button that dismisses "Incorrect Password",
        // and the right password at the second prompt. The other round queues nothing, so its
        // prompt is cancelled.
        if (unlock)
            ui.alertAnswers = {unlockWith(QStringLiteral("wrong")), pressButton(0), unlockWith(QStringLiteral("user"))};
        state->mergePDFs();
        // Guards the call to front() below, which needs at least one alert.
        ASSERT_GE(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts.front().messageText, QStringLiteral("Password Required"));
        const QStringList lines = pageLines(target);
        if (unlock) {
            EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Password Required"), QStringLiteral("Incorrect Password"),
                                                     QStringLiteral("Password Required")}));
            // Two pages from the protected file and one from the good file. pageLines opens the
            // target without a password, so the merged file must not ask for one.
            ASSERT_EQ(lines.size(), 3);
            EXPECT_TRUE(lines[0].contains(QStringLiteral("Encrypted fixture page 1")));
            EXPECT_EQ(lines[2], QStringLiteral("Good page 1"));
            expectQpdfCheckPasses(target);
        } else {
            // Cancelling asks once and does not retry; the file is then reported like an
            // unreadable one.
            EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Password Required"),
                                                     QStringLiteral("Some Files Were Left Out")}));
            EXPECT_TRUE(ui.alerts.back().informativeText.contains(QStringLiteral("\u201CLocked.pdf\u201D")));
            EXPECT_EQ(lines, numberedLines(QStringLiteral("Good"), 1));
        }
    }
}

TEST_F(MergeTest, NothingReadableIsReportedBeforeAnyLocationIsAskedFor)
{
    const QString junk = write(QStringLiteral("Junk.pdf"), notAPdf());
    const QString locked = write(QStringLiteral("Locked.pdf"), encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")));
    // No password is queued, so the protected file is cancelled and joins the unreadable one,
    // leaving nothing to merge.
    ui.openPanelAnswers.push_back({junk, locked});
    state->mergePDFs();
    // The order matters: prompts come while files are read, then the list of files left out, then
    // the failure because none remain.
    EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Password Required"), QStringLiteral("Some Files Were Left Out"),
                                             QStringLiteral("Save Failed")}));
    EXPECT_EQ(ui.alerts.back().informativeText,
              QStringLiteral("None of the selected files could be read as valid PDFs \u2014 nothing was merged."));
    // The user is not asked for a destination that would get no file.
    EXPECT_TRUE(ui.savePanels.empty());
}

TEST_F(MergeTest, CancelledPanelsWriteNothing)
{
    const QString good = write(QStringLiteral("Good.pdf"), numberedPdf(1));
    // Stops at the first panel, which is why two calls give two open panels but only one save
    // panel below.
    state->mergePDFs(); // open panel cancelled
    ui.openPanelAnswers.push_back({good});
    state->mergePDFs(); // save panel cancelled
    EXPECT_EQ(ui.openPanels.size(), 2u);
    EXPECT_EQ(ui.savePanels.size(), 1u);
    EXPECT_TRUE(ui.alerts.empty());
    // Apart from the source file the folder must be empty, which rules out a partial output or a
    // leftover temporary file.
    EXPECT_EQ(strayFiles(files.dir.path(), {QStringLiteral("Good.pdf")}), QStringList());
}

TEST_F(MergeTest, MergingTheOpenDocumentsFileLeavesTheDocumentAlone)
{
    const QString own = write(QStringLiteral("Own.pdf"), numberedPdf(2, QStringLiteral("Own")));
    state->open(own);
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    // Kept to compare by identity after the merge: the open document must still hold this same
    // page object, not an equal one.
    const auto firstPage = tab->pdfDocument()->page(0);
    const QString other = write(QStringLiteral("Other.pdf"), numberedPdf(1, QStringLiteral("Other")));
    const QString target = files.path(QStringLiteral("Out.pdf"));
    // The open file is picked second, so its pages have to follow those of the other file in the
    // output.
    ui.openPanelAnswers.push_back({other, own});
    ui.savePanelAnswers.push_back(target);
    state->mergePDFs();
    EXPECT_EQ(pageLines(target), numberedLines(QStringLiteral("Other"), 1) + numberedLines(QStringLiteral("Own"), 2));
    EXPECT_EQ(tab->pdfDocument()->pageCount(), 2);
    EXPECT_EQ(tab->pdfDocument()->page(0), firstPage);
    EXPECT_FALSE(tab->isDirty());
    EXPECT_FALSE(tab->history().canUndo());
}

TEST_F(MergeTest, AFailedWriteIsReportedAndTheDestinationKept)
{
    const QString good = write(QStringLiteral("Good.pdf"), numberedPdf(2));
    const QString target = write(QStringLiteral("Out.pdf"), QByteArray("old contents"));
    SafeWriteFaults faults;
    // The hook is asked at each step of a safe write: 0 lets the step go on, an errno value makes
    // it fail. Here only syncing the temporary file fails.
    faults.failStep = [](SafeWriteStep step, const QString &) {
        return step == SafeWriteStep::syncTemporary ? EIO : 0;
    };
    // Has to exist before the merge starts and stay alive until it ends, since its destructor
    // removes the faults.
    FaultScope scope(faults);
    ui.openPanelAnswers.push_back({good});
    ui.savePanelAnswers.push_back(target);
    state->mergePDFs();
    EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Save Failed")});
    // The new bytes go to a temporary file first, so a failure at this step leaves the old
    // contents of the destination as they were.
    EXPECT_EQ(readAll(target), QByteArray("old contents"));
}

// --- split

class SplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // folderAnswer is read when the panel is shown, not here, so a test can set it after
        // SetUp. Requests are recorded even when the answer is a cancel.
        FolderPanel::setResponderForTesting([this](const FolderPanelRequest &request) -> std::optional<QString> {
            folderPanels.push_back(request);
            return folderAnswer;
        });
        // The folder exists before the split, so tests can place files in it beforehand and list
        // it afterwards.
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    // The responder captures this, so it is removed before the fixture is destroyed.
    void TearDown() override { FolderPanel::setResponderForTesting({}); }

    QString folder() const { return files.path(QStringLiteral("Pages")); }
    QString inFolder(const QString &name) const { return folder() + QLatin1Char('/') + name; }
    void openPages(int count)
    {
        state->open(files.write(QStringLiteral("Document.pdf"), numberedPdf(count, QStringLiteral("Split"))));
        tab = state->activeTab();
        ASSERT_TRUE(tab);
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::vector<FolderPanelRequest> folderPanels;
    // Empty means the folder panel is cancelled, which is the state a test starts with.
    std::optional<QString> folderAnswer;
};

TEST_F(SplitTest, TwelvePagesBecomeTwelveOnePageFilesNumberedFromOne)
{
    // Twelve pages reach two-digit numbers and show that names are not padded: the first is "Page
    // 1.pdf", not "Page 01.pdf".
    openPages(12);
    folderAnswer = folder();
    state->splitIntoPages();
    ASSERT_EQ(folderPanels.size(), 1u);
    EXPECT_EQ(folderPanels.front().prompt, QStringLiteral("Choose Folder"));
    EXPECT_TRUE(folderPanels.front().canCreateDirectories);
    EXPECT_TRUE(ui.alerts.empty());

    QStringList expected;
    for (int n = 1; n <= 12; ++n) {
        const QString name = QStringLiteral("Page %1.pdf").arg(n);
        expected << name;
        EXPECT_EQ(pageLines(inFolder(name)), QStringList{QStringLiteral("Split page %1").arg(n)}) << name.toStdString();
    }
    // Together with the loop above this means exactly the twelve files, with no temporary file
    // left behind.
    EXPECT_EQ(strayFiles(folder(), expected), QStringList());
    for (const QString &name : {QStringLiteral("Page 1.pdf"), QStringLiteral("Page 12.pdf")})
        expectQpdfCheckPasses(inFolder(name));
}

TEST_F(SplitTest, FilesAlreadyInTheFolderAreKeptAndThePageTakesAFreeName)
{
    openPages(4);
    // Page 3 finds both "Page 3.pdf" and "Page 3 (2).pdf" taken and so ends up as "Page 3
    // (3).pdf".
    ASSERT_FALSE(files.write(QStringLiteral("Pages/Page 3.pdf"), QByteArray("someone's file")).isEmpty());
    ASSERT_FALSE(files.write(QStringLiteral("Pages/Page 3 (2).pdf"), QByteArray("another file")).isEmpty());
    // A directory takes up a name as much as a file does, so page 4 becomes "Page 4 (2).pdf".
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Page 4.pdf")));
    folderAnswer = folder();
    state->splitIntoPages();
    // Picking another name is silent; it does not count as a failure.
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(readAll(inFolder(QStringLiteral("Page 3.pdf"))), QByteArray("someone's file"));
    EXPECT_EQ(readAll(inFolder(QStringLiteral("Page 3 (2).pdf"))), QByteArray("another file"));
    EXPECT_EQ(pageLines(inFolder(QStringLiteral("Page 3 (3).pdf"))), QStringList{QStringLiteral("Split page 3")});
    EXPECT_EQ(pageLines(inFolder(QStringLiteral("Page 4 (2).pdf"))), QStringList{QStringLiteral("Split page 4")});
    EXPECT_EQ(pageLines(inFolder(QStringLiteral("Page 2.pdf"))), QStringList{QStringLiteral("Split page 2")});
}

TEST_F(SplitTest, TheOpenDocumentKeepsItsPagesDirtyFlagAndHistory)
{
    openPages(3);
    const auto document = tab->pdfDocument();
    ASSERT_TRUE(document->page(1)->setRotation(90));
    // The rotation was set directly on the page, so a step is registered by hand. Its undo and
    // redo do nothing, because only the index and the name are checked.
    tab->history().registerChange(QStringLiteral("Rotate Page"), [] {}, [] {});
    tab->setIsDirty(true);
    // Lets queued work finish first, so that later differences can only come from the split.
    QCoreApplication::processEvents();
    const auto pages = std::vector{document->page(0), document->page(1), document->page(2)};

    folderAnswer = folder();
    state->splitIntoPages();
    EXPECT_EQ(document->pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->page(i), pages[size_t(i)]);
    EXPECT_TRUE(tab->isDirty());
    EXPECT_EQ(tab->history().changeIndex(), 1);
    EXPECT_EQ(tab->history().undoActionName(), QStringLiteral("Rotate Page"));
    // The page files hold the document as it is now.
    const PdfOpenResult second = PdfDocument::open(inFolder(QStringLiteral("Page 2.pdf")));
    ASSERT_TRUE(second);
    // The rotation was never saved to Document.pdf, so 90 shows that the split takes its pages
    // from the open document and not from its file.
    EXPECT_EQ(second.document->page(0)->rotation(), 90);
}

TEST_F(SplitTest, TheFirstFailureIsReportedAndStopsTheSplit)
{
    openPages(5);
    // Counts the temporary files the split tries to create. The count goes up only at that step,
    // because && skips the increment at the others, so the third page's file is the one that
    // fails.
    int writes = 0;
    SafeWriteFaults faults;
    faults.failStep = [&writes](SafeWriteStep step, const QString &) {
        return step == SafeWriteStep::createTemporary && ++writes == 3 ? EACCES : 0;
    };
    // Declared after the counter and so destroyed before it, which removes the hook while the
    // reference it holds is still valid.
    FaultScope scope(faults);
    folderAnswer = folder();
    state->splitIntoPages();
    EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Save Failed")});
    // Only the third attempt fails, so a split that carried on would have written pages 4 and 5.
    // Their absence shows that it stopped, and pages 1 and 2 are not taken back.
    EXPECT_EQ(strayFiles(folder(), {QStringLiteral("Page 1.pdf"), QStringLiteral("Page 2.pdf")}), QStringList());
    EXPECT_TRUE(QFileInfo::exists(inFolder(QStringLiteral("Page 2.pdf"))));
}

TEST_F(SplitTest, NeedsADocumentWithPagesAndAChosenFolder)
{
    // No tab is open yet, so the split returns before it asks for a folder.
    state->splitIntoPages();
    EXPECT_TRUE(folderPanels.empty());

    state->createNewDocument(1, [] { return PdfDocument::fromData(numberedPdf(1)).document; });
    ASSERT_TRUE(state->activeTab());
    // Removing the only page is how the test gets an active document with zero pages.
    ASSERT_TRUE(state->activeTab()->pdfDocument()->removePage(0));
    state->splitIntoPages();
    EXPECT_TRUE(folderPanels.empty()) << "a document without pages is not split";

    openPages(2);
    // folderAnswer was never set. The count of one below is this call's panel, so the two earlier
    // calls showed none.
    state->splitIntoPages(); // folder panel cancelled
    EXPECT_EQ(folderPanels.size(), 1u);
    EXPECT_EQ(strayFiles(folder(), {}), QStringList());
}

} // namespace
