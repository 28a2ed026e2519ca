// The sidebar in a real document window, offscreen, used as a person would: the Organize
// rows change the pages and undo brings them back, the protected copy form saves a copy
// that qpdf finds needs a password and opens empty again, and in the compact width a group
// menu still does its work.
#include "panels/sidebar/SidebarTesting.h"

#include "panels/PasswordForm.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "shell/WindowClosing.h"
#include "shell/ContentView.h"
#include "shell/DocumentWindow.h"
#include "sheets/WelcomeSheetView.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/WindowManagement.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Runs the sidebar against a real DocumentWindow: a test clicks rows or menu items, then reads the
// result from the document model or from the saved file through outside tools. Each test starts
// with a wide window showing a three-page document, and its helpers reach the app state, the
// sidebar and the document through that window. Answers for alerts and save panels must be put in
// the scripted UI before the click that asks for them. Work the click leaves in the main queue has
// to be drained before its widgets are examined.
class SidebarWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These windows are not about the first-run welcome, which would cover them.
        UserDefaults::standard().setBool(WelcomeSheetView::kDidShowWelcomeKey, true);
        // Every test closes its window, and by default Qt would quit the application with the last
        // one while later tests still need it.
        QApplication::setQuitOnLastWindowClosed(false);
        window = new DocumentWindow;
        window->resize(1400, 900);
        window->show();
        drainMainQueue();
        state().open(files.write(QStringLiteral("Letters.pdf"), numberedPdf(3, QStringLiteral("Letter"))));
        // A fatal failure in SetUp makes gtest skip the test body, so no test reaches the helpers
        // below, which dereference the active tab unchecked.
        ASSERT_TRUE(state().activeTab());
        // The layout mode follows the resize with a delay, so it is polled; the width of 232
        // expected below belongs to the wide layout.
        ASSERT_TRUE(QTest::qWaitFor([this] { return state().layoutMode() != EditorLayoutMode::compact; }));
        drainMainQueue();
    }
    void TearDown() override
    {
        // gtest calls this even when an assertion in SetUp failed; the window already exists by
        // then, so it is closed in that case too.
        closeWindowsAsAtQuit({window});
    }

    AppState &state() const { return *window->appState(); }
    SidebarView &sidebar() const { return *window->content()->sidebar(); }
    PdfDocument &document() const { return *state().activeTab()->pdfDocument(); }
    // Page indexes count from 0, while the texts count from 1: index 0 reads "Letter page 1".
    // Trimming keeps white space around the extracted text out of the comparisons.
    QString pageText(int index) const { return document().page(index)->string().trimmed(); }

    // Members are destroyed after TearDown, so the files and the scripted answers outlast the
    // closing of the window.
    WorkspaceFiles files;
    ScriptedUi ui;
    DocumentWindow *window = nullptr;
};

} // namespace

TEST_F(SidebarWindowTest, OrganizeRowsChangeThePagesAndUndoBringsThemBack)
{
    EXPECT_EQ(sidebar().width(), 232);
    EXPECT_EQ(sidebar().mapTo(window, QPoint()).x(), 0) << "at the window's left edge";

    clickRow(sidebar(), QStringLiteral("Rotate Pages"));
    EXPECT_EQ(document().page(0)->rotation(), 90);
    clickRow(sidebar(), QStringLiteral("Rotate Pages"));
    EXPECT_EQ(document().page(0)->rotation(), 180);
    EXPECT_EQ(document().page(1)->rotation(), 0) << "only the current page turns";
    // Each click was its own undo step, so going from 180 back to 0 takes two.
    state().undo();
    state().undo();
    EXPECT_EQ(document().page(0)->rotation(), 0);

    clickRow(sidebar(), QStringLiteral("Pages"));
    clickRow(sidebar(), QStringLiteral("Duplicate Page"));
    ASSERT_EQ(document().pageCount(), 4);
    // The duplicate goes in directly after its source, so indexes 0 and 1 read the same.
    EXPECT_EQ(pageText(1), pageText(0));
    state().undo();
    EXPECT_EQ(document().pageCount(), 3);

    // Delete asks first: Cancel changes nothing, Delete removes the page, undo puts it back.
    ui.alertAnswers = {pressButton(0)};
    clickRow(sidebar(), QStringLiteral("Delete Pages"));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Delete page 1?"));
    EXPECT_EQ(document().pageCount(), 3);
    ui.alertAnswers = {pressButton(1)};
    clickRow(sidebar(), QStringLiteral("Delete Pages"));
    ASSERT_EQ(document().pageCount(), 2);
    // With the first page gone, the former second page moves up to index 0.
    EXPECT_EQ(pageText(0), QStringLiteral("Letter page 2"));
    state().undo();
    ASSERT_EQ(document().pageCount(), 3);
    EXPECT_EQ(pageText(0), QStringLiteral("Letter page 1"));

    // The document saved after a sidebar change reads as the change says.
    clickRow(sidebar(), QStringLiteral("Rotate Pages"));
    const QString saved = files.path(QStringLiteral("Rotated.pdf"));
    ui.savePanelAnswers = {saved};
    state().saveAs();
    // The -f and -l options limit the report to page 1 and make pdfinfo print that page's own
    // rotation line.
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                QStringLiteral("-l"), QStringLiteral("1"), saved});
    ASSERT_TRUE(info.available) << "pdfinfo is needed to check the saved file";
    EXPECT_TRUE(QString::fromUtf8(info.output).contains(QRegularExpression(QStringLiteral("Page +1 rot: +90\\b"))))
        << info.output.toStdString();
}

TEST_F(SidebarWindowTest, ProtectSavesACopyThatNeedsThePasswordAndTheFormOpensEmptyAgain)
{
    clickRow(sidebar(), QStringLiteral("Protect"));
    drainMainQueue();
    // The form exists only while its sheet is open, so the pointer is fetched anew after each
    // opening and not used after closing.
    PasswordForm *form = sidebar().passwordForm();
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->parentWidget(), window) << "a sheet of its own window";
    QTest::keyClicks(form->userField(), QStringLiteral("desk pass"));
    QTest::keyClicks(form->ownerField(), QStringLiteral("desk owner"));
    const QString copy = files.path(QStringLiteral("Protected.pdf"));
    ui.savePanelAnswers = {copy};
    QTest::mouseClick(form->saveButton(), Qt::LeftButton, {}, form->saveButton()->rect().center());
    drainMainQueue();
    EXPECT_FALSE(state().showPasswordSheet());
    EXPECT_EQ(sidebar().passwordForm(), nullptr);

    // No password is given to qpdf here; the two checks below then show that the user password and
    // the owner password each open the copy.
    const ToolResult needsPassword = runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), copy});
    ASSERT_TRUE(needsPassword.available) << "qpdf is needed to check the copy";
    EXPECT_EQ(needsPassword.exitCode, 0) << "0: the copy needs a password";
    expectQpdfCheckPasses(copy, QStringLiteral("desk pass"));
    expectQpdfCheckPasses(copy, QStringLiteral("desk owner"));

    clickRow(sidebar(), QStringLiteral("Protect"));
    drainMainQueue();
    form = sidebar().passwordForm();
    ASSERT_TRUE(form);
    // The passwords typed for the first copy must not carry over into the next opening.
    EXPECT_TRUE(form->userField()->text().isEmpty());
    EXPECT_TRUE(form->ownerField()->text().isEmpty());
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton, {}, form->cancelButton()->rect().center());
    drainMainQueue();
    EXPECT_EQ(sidebar().passwordForm(), nullptr);
}

TEST_F(SidebarWindowTest, TheCompactWidthShowsIconsAndGroupMenusStillWork)
{
    window->resize(DocumentWindow::kMinimumWidth, 900);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().layoutMode() == EditorLayoutMode::compact; }));
    drainMainQueue();
    EXPECT_EQ(sidebar().width(), 64);
    // A picture of the whole window in the compact width, to look at.
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sidebar"));
    // Saving an image does not create missing folders, so the folder has to exist first.
    QDir().mkpath(pictures);
    const QImage shot = window->grab().toImage();
    shot.save(pictures + QStringLiteral("/window-compact.png"));
    // The sampled pixel is 2 from the left and near the bottom, inside the 64-wide icon column,
    // and is compared with the surface colour of the window's current appearance.
    EXPECT_TRUE(pixelNear(shot.pixel(2, shot.height() - 3), Theme::surface.resolve(Theme::appearanceOf(window))));

    // Index 1 is the second page. Moving it down swaps it with index 2, and the current page
    // follows it there.
    state().goToPage(1);
    const QStringList items = pickFromMenu(sidebar(), QStringLiteral("Reorder Pages"), QStringLiteral("Move Page Down"));
    EXPECT_EQ(items, (QStringList{"Move Page Up", "Move Page Down"}));
    EXPECT_EQ(pageText(2), QStringLiteral("Letter page 2"));
    EXPECT_EQ(state().activeTab()->currentPageIndex(), 2);
    state().undo();
    EXPECT_EQ(pageText(1), QStringLiteral("Letter page 2"));

    window->resize(1400, 900);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().layoutMode() != EditorLayoutMode::compact; }));
    drainMainQueue();
    // Leaving the compact layout must restore the full sidebar, not just change the mode.
    EXPECT_EQ(sidebar().width(), 232);
}
