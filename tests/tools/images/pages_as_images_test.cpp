// Pages as images: one PNG per page named after the document, sized by the 3000-pixel and
// three-pixels-per-point limits, written atomically, with one closing alert.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/ui/FolderPanel.h"
#include "tools/PagesAsImages.h"
#include "workspace/AppState.h"

#include <QDir>
#include <QImage>

using namespace qmd;
using namespace qmd::test;

namespace {

// Runs the export against a real temporary folder, with scripted answers in place of the folder
// chooser and the alerts. A test opens a document, sets folderAnswer and, where a question is
// expected, ui.alertAnswers, then calls exportPagesAsImages and checks the recorded requests, the
// recorded alerts and the files on disk. The answers must be set before the export, which asks for
// them while it runs.
class PagesAsImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The responder captures this and is installed outside the fixture, so TearDown has to
        // take it out again before the members it writes to are destroyed.
        FolderPanel::setResponderForTesting([this](const FolderPanelRequest &request) -> std::optional<QString> {
            folderRequests.push_back(request);
            return folderAnswer;
        });
    }
    void TearDown() override { FolderPanel::setResponderForTesting({}); }

    void open(const QString &name, const QByteArray &bytes)
    {
        state->open(files.write(name, bytes));
        // A fatal assertion leaves open() but not the test that called it, which then runs on
        // without an active tab.
        ASSERT_TRUE(state->activeTab());
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    QTemporaryDir output;
    // Initialized from output, so output must stay declared above it. An empty optional plays a
    // cancelled chooser.
    std::optional<QString> folderAnswer = output.path();
    std::vector<FolderPanelRequest> folderRequests;
    std::shared_ptr<AppState> state = AppState::create();
};

TEST(PageImageNames, NamedAfterTheDocumentWithAnEnDash)
{
    // The page index counts from zero and the name from one, so index 2 gives Page 3.
    EXPECT_EQ(pageImageFileName(QStringLiteral("Report.pdf"), 2), QStringLiteral("Report \u2013 Page 3.png"));
    // Only the last suffix goes, so the dot inside v2.final survives.
    EXPECT_EQ(pageImageFileName(QStringLiteral("v2.final.pdf"), 9), QStringLiteral("v2.final \u2013 Page 10.png"));
}

TEST_F(PagesAsImagesTest, EveryPageBecomesAPngOfTheLimitedSize)
{
    // At three pixels per point the letter page becomes 1836 x 2376, below the limit of 3000. The
    // wide page would be 6000 x 3000, so its longer side is cut to 3000 and the other follows in
    // proportion, to 1500.
    PageSpec letter;
    letter.lines = {QStringLiteral("A letter page")};
    PageSpec wide;
    wide.width = 2000;
    wide.height = 1000;
    open(QStringLiteral("Report.pdf"), textPdf({letter, wide}));
    exportPagesAsImages(*state);

    ASSERT_EQ(folderRequests.size(), 1u);
    EXPECT_EQ(folderRequests[0].prompt, QStringLiteral("Export Here"));
    EXPECT_TRUE(folderRequests[0].canCreateDirectories);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Pages Exported"));
    EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("2 PNG image(s) were saved."));
    EXPECT_EQ(ui.alerts[0].style, AlertStyle::informational);

    struct Expected {
        QString name;
        QSize size;
    };
    for (const Expected &e : {Expected{QStringLiteral("Report \u2013 Page 1.png"), QSize(1836, 2376)},
                              Expected{QStringLiteral("Report \u2013 Page 2.png"), QSize(3000, 1500)}}) {
        const QString path = QDir(output.path()).filePath(e.name);
        const QByteArray bytes = readAll(path);
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n")) << e.name.toStdString();
        // An image that fails to decode is null and has size 0 x 0, so the size check catches that
        // too.
        const QImage image(path, "png");
        EXPECT_EQ(image.size(), e.size) << e.name.toStdString();
    }
    EXPECT_TRUE(strayFiles(output.path(), {QStringLiteral("Report \u2013 Page 1.png"), QStringLiteral("Report \u2013 Page 2.png")})
                    .isEmpty());
}

// Files of the same names are replaced only when the user agrees; Cancel writes nothing at all,
// not even the pages whose names are free.
TEST_F(PagesAsImagesTest, FilesOfTheSameNamesAreReplacedOnlyAfterAsking)
{
    const QString first = QStringLiteral("Doc \u2013 Page 1.png");
    const QString second = QStringLiteral("Doc \u2013 Page 2.png");
    const QString third = QStringLiteral("Doc \u2013 Page 3.png");
    struct Case {
        const char *name;
        QStringList existing;
        int answer; // 0 Replace, 1 Cancel; -1 not asked
        QString title;
        bool written;
    };
    // One taken name is quoted in the title, several are counted. The third case leaves Page 2
    // free between two taken names.
    for (const Case &c : {Case{"one taken, replaced", {first}, 0, QStringLiteral("Replace \u201C%1\u201D?").arg(first), true},
                          Case{"one taken, kept", {first}, 1, QStringLiteral("Replace \u201C%1\u201D?").arg(first), false},
                          Case{"two taken, kept", {first, third}, 1, QStringLiteral("Replace 2 existing files?"), false},
                          Case{"none taken", {}, -1, QString(), true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        folderAnswer = folder.path();
        ui.alerts.clear();
        open(QStringLiteral("Doc.pdf"), numberedPdf(3));
        for (const QString &name : c.existing) {
            // The file is closed and flushed when stale goes out of scope, before the export looks
            // at the folder. Its text is no PNG, so a readable image later proves the replacement.
            QFile stale(QDir(folder.path()).filePath(name));
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write("an older export");
        }
        if (c.answer >= 0)
            ui.alertAnswers = {pressButton(c.answer)};
        exportPagesAsImages(*state);

        // Replace leads to the question and the closing alert, Cancel to the question alone, and
        // free names to the closing alert alone.
        ASSERT_EQ(ui.alerts.size(), c.answer == 0 ? 2u : 1u);
        if (c.answer >= 0) {
            EXPECT_EQ(ui.alerts[0].messageText, c.title);
            EXPECT_EQ(ui.alerts[0].buttons, (QStringList{QStringLiteral("Replace"), QStringLiteral("Cancel")}));
            EXPECT_EQ(ui.alerts[0].style, AlertStyle::warning);
        }
        if (c.answer != 1)
            EXPECT_EQ(ui.alerts.back().messageText, QStringLiteral("Pages Exported"));
        for (const QString &name : {first, second, third}) {
            const QString path = QDir(folder.path()).filePath(name);
            if (c.written)
                EXPECT_FALSE(QImage(path, "png").isNull()) << name.toStdString();
            else if (c.existing.contains(name))
                EXPECT_EQ(readAll(path), QByteArray("an older export")) << name.toStdString();
            else
                EXPECT_FALSE(QFileInfo::exists(path)) << name.toStdString();
        }
    }
}

TEST_F(PagesAsImagesTest, PagesThatCannotBeExportedAreCountedAndTheOthersSaved)
{
    PageSpec sliver;
    sliver.width = 1;
    PageSpec normal;
    normal.lines = {QStringLiteral("Fine")};
    // Page 2 fails for its one-point width and page 4 for its taken name, so the count below is 2.
    // Page 3 lies between them and shows that a failure doesn't end the run.
    open(QStringLiteral("Mixed.pdf"), textPdf({normal, sliver, normal, normal}));
    // Page 4's name is taken by a folder: replacing it is agreed, its write fails and leaves
    // no half file.
    ASSERT_TRUE(QDir(output.path()).mkdir(QStringLiteral("Mixed \u2013 Page 4.png")));
    ui.alertAnswers = {pressButton(0)};
    exportPagesAsImages(*state);
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[1].messageText, QStringLiteral("Export Finished With Problems"));
    EXPECT_EQ(ui.alerts[1].informativeText, QStringLiteral("2 page(s) could not be exported."));
    EXPECT_EQ(ui.alerts[1].style, AlertStyle::warning);
    EXPECT_TRUE(strayFiles(output.path(), {QStringLiteral("Mixed \u2013 Page 1.png"), QStringLiteral("Mixed \u2013 Page 3.png")})
                    .isEmpty());
    EXPECT_FALSE(QImage(QDir(output.path()).filePath(QStringLiteral("Mixed \u2013 Page 3.png"))).isNull());
}

TEST_F(PagesAsImagesTest, ACancelledChooserOrNoDocumentDoNothing)
{
    // folderAnswer still holds a path here, so an empty request list shows that the export returns
    // before asking when no document is open.
    exportPagesAsImages(*state);
    EXPECT_TRUE(folderRequests.empty());
    open(QStringLiteral("Doc.pdf"), numberedPdf(2));
    folderAnswer.reset();
    exportPagesAsImages(*state);
    EXPECT_EQ(folderRequests.size(), 1u);
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(QDir(output.path()).isEmpty());
}

} // namespace
