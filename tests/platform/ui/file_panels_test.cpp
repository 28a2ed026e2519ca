/*
 * Tests the open, save and folder panels from both sides. Most tests install a responder that
 * answers in the user's place, so they can check the request it receives and what run() makes of
 * the answer. The tests named Real install none and work the Qt dialog through
 * whenFileDialogShown, which must be called before run() because run() doesn't return until the
 * dialog is closed. The fixture gives each test its own folder of sample files and clears the
 * responders afterwards.
 */
#include "platform/ui/FolderPanel.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

// Polls every 10 ms, because the dialog doesn't exist yet when this is called; the timer fires
// inside the modal dialog's own event loop. It answers one dialog, so each run() needs its own
// call.
void whenFileDialogShown(std::function<void(QFileDialog *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // Stopped before answering, so events handled during the answer can't fire it again.
            // deleteLater() rather than delete, since this lambda belongs to a connection of the
            // timer and is still running.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(dir.isValid());
        // Empty files are enough, as only names are compared. The upper-case B.PDF shows that
        // extensions match in either case.
        for (const char *name : {"a.pdf", "B.PDF", "notes.txt"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override
    {
        // Responders are set through static calls and capture test locals by reference, so one
        // left behind would point at dead variables in the next test.
        OpenPanel::setResponderForTesting({});
        SavePanel::setResponderForTesting({});
        FolderPanel::setResponderForTesting({});
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PanelTest, OpenPanelKeepsOnlyAllowedTypesAndHonoursSingleSelection)
{
    // notes.txt sits between the two PDFs, so filtering has to skip it and still keep the order.
    const QStringList offered = {path("a.pdf"), path("notes.txt"), path("B.PDF")};
    OpenPanelRequest seen;
    OpenPanel::setResponderForTesting([&](const OpenPanelRequest &request) {
        seen = request;
        return offered;
    });
    OpenPanelRequest request{{"pdf"}, true, "Choose the PDF that contains the replacement page.", {}, {}};
    EXPECT_EQ(OpenPanel::run(request), (QStringList{path("a.pdf"), path("B.PDF")}));
    EXPECT_EQ(seen.message, request.message);
    EXPECT_EQ(seen.allowedExtensions, QStringList{"pdf"});

    request.allowsMultipleSelection = false;
    EXPECT_EQ(OpenPanel::run(request), QStringList{path("a.pdf")});

    // The first path offered is now a disallowed one. Getting notes.txt back shows that filtering
    // comes before the cut to a single path; the other way round, a.pdf would be picked and then
    // dropped.
    request.allowedExtensions = {"png", "txt"};
    EXPECT_EQ(OpenPanel::run(request), QStringList{path("notes.txt")});

    OpenPanel::setResponderForTesting([](const OpenPanelRequest &) { return QStringList(); });
    EXPECT_TRUE(OpenPanel::run(request).isEmpty());
}

TEST_F(PanelTest, SavePanelEnsuresTheAllowedExtension)
{
    struct Case {
        std::optional<QString> answered;
        QString extension;
        std::optional<QString> expected;
    };
    // A foreign extension is kept and the allowed one appended: Report.txt becomes Report.txt.pdf.
    // A null string counts as a cancel, just as nullopt does.
    const Case cases[] = {
        {path("Report"), "pdf", path("Report.pdf")},
        {path("Report.PDF"), "pdf", path("Report.PDF")},
        {path("Report.txt"), "pdf", path("Report.txt.pdf")},
        {path("Merged.pdf"), "pdf", path("Merged.pdf")},
        {path("notes"), "", path("notes")},
        {QString(), "pdf", std::nullopt},
        {std::nullopt, "pdf", std::nullopt},
    };
    for (const Case &c : cases) {
        SavePanel::setResponderForTesting([&](const SavePanelRequest &request) {
            EXPECT_EQ(request.suggestedName, "Extracted Page.pdf");
            return c.answered;
        });
        EXPECT_EQ(SavePanel::run({"Extracted Page.pdf", c.extension, {}, {}, {}}), c.expected)
            << c.answered.value_or("(cancel)").toStdString();
    }
}

TEST_F(PanelTest, FolderPanelPassesPromptAndReturnsAbsolutePath)
{
    FolderPanelRequest seen;
    FolderPanel::setResponderForTesting([&](const FolderPanelRequest &request) {
        seen = request;
        // "sub" is never created, so the path has to be resolved as text: "/./sub/.." falls away
        // and the folder itself remains.
        return std::optional<QString>(dir.path() + "/./sub/..");
    });
    EXPECT_EQ(FolderPanel::run({"Choose Folder", true, {}, {}}), QDir(dir.path()).absolutePath());
    EXPECT_EQ(seen.prompt, "Choose Folder");

    FolderPanel::setResponderForTesting([](const FolderPanelRequest &) { return std::nullopt; });
    EXPECT_EQ(FolderPanel::run({"Export Here", true, {}, {}}), std::nullopt);
}

TEST_F(PanelTest, RealSavePanelStartsWithTheSuggestedNameAndAddsTheExtension)
{
    whenFileDialogShown([](QFileDialog *dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Export");
        // The cast is needed because accept() is protected in QFileDialog but public in QDialog.
        // It is virtual, so QFileDialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept(); // as the confirm button does
    });
    EXPECT_EQ(SavePanel::run({"Report (compressed)", "pdf", {}, "Export", dir.path()}),
              path("Report (compressed).pdf"));

    whenFileDialogShown([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(SavePanel::run({"Report", "pdf", {}, {}, dir.path()}), std::nullopt);
}

TEST_F(PanelTest, RealOpenAndFolderPanelsReturnTheChoice)
{
    whenFileDialogShown([this](QFileDialog *dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(path("B.PDF"));
        static_cast<QDialog *>(dialog)->accept(); // as the confirm button does
    });
    EXPECT_EQ(OpenPanel::run({{"pdf"}, false, {}, {}, dir.path()}), QStringList{path("B.PDF")});

    whenFileDialogShown([](QFileDialog *dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
        // Nothing is selected first, so accepting returns the folder the dialog started in.
        static_cast<QDialog *>(dialog)->accept(); // as the confirm button does
    });
    EXPECT_EQ(FolderPanel::run({"Choose Folder", false, {}, dir.path()}), QDir(dir.path()).absolutePath());
}
