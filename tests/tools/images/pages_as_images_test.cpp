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

class PagesAsImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderPanel::setResponderForTesting([this](const FolderPanelRequest &request) -> std::optional<QString> {
            folderRequests.push_back(request);
            return folderAnswer;
        });
    }
    void TearDown() override { FolderPanel::setResponderForTesting({}); }

    void open(const QString &name, const QByteArray &bytes)
    {
        state->open(files.write(name, bytes));
        ASSERT_TRUE(state->activeTab());
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    QTemporaryDir output;
    std::optional<QString> folderAnswer = output.path();
    std::vector<FolderPanelRequest> folderRequests;
    std::shared_ptr<AppState> state = AppState::create();
};

TEST(PageImageNames, NamedAfterTheDocumentWithAnEnDash)
{
    EXPECT_EQ(pageImageFileName(QStringLiteral("Report.pdf"), 2), QStringLiteral("Report \u2013 Page 3.png"));
    EXPECT_EQ(pageImageFileName(QStringLiteral("v2.final.pdf"), 9), QStringLiteral("v2.final \u2013 Page 10.png"));
}

TEST_F(PagesAsImagesTest, EveryPageBecomesAPngOfTheLimitedSize)
{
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
        const QImage image(path, "png");
        EXPECT_EQ(image.size(), e.size) << e.name.toStdString();
    }
    EXPECT_TRUE(strayFiles(output.path(), {QStringLiteral("Report \u2013 Page 1.png"), QStringLiteral("Report \u2013 Page 2.png")})
                    .isEmpty());
}

TEST_F(PagesAsImagesTest, ASecondExportReplacesTheImagesOfTheFirst)
{
    open(QStringLiteral("Doc.pdf"), numberedPdf(1));
    const QString path = QDir(output.path()).filePath(QStringLiteral("Doc \u2013 Page 1.png"));
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an older export");
    stale.close();
    exportPagesAsImages(*state);
    EXPECT_FALSE(QImage(path, "png").isNull());
    EXPECT_TRUE(strayFiles(output.path(), {QStringLiteral("Doc \u2013 Page 1.png")}).isEmpty());
}

TEST_F(PagesAsImagesTest, PagesThatCannotBeExportedAreCountedAndTheOthersSaved)
{
    PageSpec sliver;
    sliver.width = 1;
    PageSpec normal;
    normal.lines = {QStringLiteral("Fine")};
    open(QStringLiteral("Mixed.pdf"), textPdf({normal, sliver, normal, normal}));
    // Page 4's name is taken by a folder: its write fails and leaves no half file.
    ASSERT_TRUE(QDir(output.path()).mkdir(QStringLiteral("Mixed \u2013 Page 4.png")));
    exportPagesAsImages(*state);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Export Finished With Problems"));
    EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("2 page(s) could not be exported."));
    EXPECT_EQ(ui.alerts[0].style, AlertStyle::warning);
    EXPECT_TRUE(strayFiles(output.path(), {QStringLiteral("Mixed \u2013 Page 1.png"), QStringLiteral("Mixed \u2013 Page 3.png")})
                    .isEmpty());
    EXPECT_FALSE(QImage(QDir(output.path()).filePath(QStringLiteral("Mixed \u2013 Page 3.png"))).isNull());
}

TEST_F(PagesAsImagesTest, ACancelledChooserOrNoDocumentDoNothing)
{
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
