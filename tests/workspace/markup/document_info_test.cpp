// The document summary alert: pages, file size as file managers write it, saved state and
// location, with dashes and "Not yet saved" for a document without a file.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "workspace/AppState.h"

using namespace qmd;
using namespace qmd::test;

namespace {

// Records the alerts shown and dismisses each with its only button.
struct AlertLog {
    // The responder captures this and writes into alerts, so the log must stay at one address
    // while it is installed. The deleted copy operations below keep a second object from clearing
    // or sharing it.
    AlertLog()
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            return pressButton(0);
        });
    }
    // An empty responder takes the lambda's place before the vector it writes to is destroyed.
    ~AlertLog() { Alert::setResponderForTesting({}); }
    AlertLog(const AlertLog &) = delete;
    AlertLog &operator=(const AlertLog &) = delete;

    std::vector<AlertRequest> alerts;
};

class DocumentInfoTest : public ::testing::Test {
protected:
    WorkspaceFiles files;
    AlertLog ui;
    // Declared last and so destroyed first, while the alert responder and the files on disk are
    // still there.
    std::shared_ptr<AppState> state = AppState::create();
};

TEST_F(DocumentInfoTest, NothingWithoutADocument)
{
    state->showDocumentInfo();
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(DocumentInfoTest, ANeverSavedDocumentHasNoSizeAndNoLocation)
{
    state->createNewDocument(2, [] { return PdfDocument::fromData(numberedPdf(2)).document; });
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    // The same tab is asked twice and only the status line may differ. A new document that is not
    // dirty reads "Saved" although its location is still "Not yet saved".
    for (const bool dirty : {false, true}) {
        // Without this the second round would find two alerts and fail the count below.
        ui.alerts.clear();
        tab->setIsDirty(dirty);
        state->showDocumentInfo();
        ASSERT_EQ(ui.alerts.size(), 1u);
        const AlertRequest &alert = ui.alerts.front();
        EXPECT_EQ(alert.messageText, QStringLiteral("Untitled.pdf"));
        EXPECT_EQ(alert.informativeText,
                  QStringLiteral("Pages: 2\nFile size: \u2014\nStatus: %1\nLocation: Not yet saved")
                      .arg(dirty ? QStringLiteral("Edited (unsaved)") : QStringLiteral("Saved")));
        EXPECT_EQ(alert.style, AlertStyle::informational);
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    }
}

TEST_F(DocumentInfoTest, FileSizesReadAsFileManagersWriteThem)
{
    const QString path = files.write(QStringLiteral("Sized.pdf"), numberedPdf(3));
    state->open(path);
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    struct Case {
        qint64 size;
        QString text;
    };
    // Units step by 1000, not 1024. KB are whole numbers (12345 gives 12), while MB and GB keep
    // one decimal unless it is zero (1.2 MB, 2 MB). 999999 would round to 1000 KB, so it moves up
    // to 1 MB.
    for (const Case &c : {Case{0, QStringLiteral("Zero KB")}, Case{1, QStringLiteral("1 byte")},
                          Case{999, QStringLiteral("999 bytes")}, Case{1000, QStringLiteral("1 KB")},
                          Case{12345, QStringLiteral("12 KB")}, Case{999999, QStringLiteral("1 MB")},
                          Case{1234567, QStringLiteral("1.2 MB")}, Case{2000000, QStringLiteral("2 MB")},
                          Case{3500000000, QStringLiteral("3.5 GB")}}) {
        SCOPED_TRACE(c.size);
        // The file's length is what is reported; a sparse file stands in for a large one.
        QFile file(path);
        // The file changes length after it was opened, so the size has to be read from disk when
        // the alert is built. The page count stays 3 even at 0 bytes, because it belongs to the
        // open document.
        ASSERT_TRUE(file.resize(c.size));
        ui.alerts.clear();
        state->showDocumentInfo();
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts.front().messageText, QStringLiteral("Sized.pdf"));
        EXPECT_EQ(ui.alerts.front().informativeText,
                  QStringLiteral("Pages: 3\nFile size: %1\nStatus: Saved\nLocation: %2").arg(c.text, path));
    }
}

TEST_F(DocumentInfoTest, AFileThatIsGoneShowsADash)
{
    const QString path = files.write(QStringLiteral("Gone.pdf"), numberedPdf(1));
    state->open(path);
    // Only the size depends on the file still existing. Pages, status and location come from the
    // open tab, so they are expected unchanged.
    ASSERT_TRUE(QFile::remove(path));
    state->showDocumentInfo();
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts.front().informativeText,
              QStringLiteral("Pages: 1\nFile size: \u2014\nStatus: Saved\nLocation: %1").arg(path));
}

} // namespace
