// The document bar, the viewer toolbar, sharing and the acknowledgements window, driven with
// the mouse on real windows; pictures in light and dark go to the temporary folder.
#include "MenuWindows.h"
#include "panels/sidebar/SidebarTesting.h"

#include "inspector/DocumentInfo.h"
#include "platform/pdf/PdfDocument.h"
#include "shell/AcknowledgementsWindow.h"
#include "shell/BarButtons.h"
#include "shell/DocumentBarView.h"
#include "shell/ViewerToolbarView.h"
#include "theme/UxButtons.h"
#include "workspace/PDFHistoryController.h"

#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <sys/stat.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Adds short ways to reach a window's two bars. The document bar is there from the start, while
// the toolbar is null until a document is open, so tests open one before they use it.
class BarsTest : public MenuWindows {
protected:
    // The folder has a fixed name outside the test's own temporary folder, so the pictures outlive
    // the run and the next run writes over them. An existing folder is fine for mkpath.
    static QString picturesFolder()
    {
        const QString folder = QDir::temp().filePath(QStringLiteral("qmd-bars"));
        QDir().mkpath(folder);
        return folder;
    }
    static DocumentBarView *bar(DocumentWindow *w) { return w->content()->documentBar(); }
    static ViewerToolbarView *toolbar(DocumentWindow *w) { return w->content()->viewerToolbar(); }
    // A file that can't be opened gives an empty array, just as an empty file does.
    static QByteArray bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(BarsTest, WithoutADocumentTheBarOffersOnlyNewAndOpen)
{
    DocumentWindow *w = window();
    DocumentBarView *documentBar = bar(w);
    ASSERT_TRUE(documentBar);
    EXPECT_EQ(documentBar->documentTab(), nullptr);
    EXPECT_EQ(toolbar(w), nullptr);
    EXPECT_FALSE(documentBar->findButton()->isEnabled());
    EXPECT_FALSE(documentBar->saveButton()->isEnabled());
    // Being disabled and looking disabled are checked apart: isEnabled covers the state, and the
    // opacity of 0.4 covers what is painted.
    EXPECT_DOUBLE_EQ(documentBar->saveButton()->drawnOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(documentBar->shareButton()->drawnOpacity(), 0.4);
    EXPECT_EQ(documentBar->height(), 58);

    // The recent list is emptied first because the titles are compared exactly, and any recent
    // file would add a separator and a row.
    w->appState()->setRecentURLs({});
    documentBar->fillNewOrOpenMenu();
    QStringList titles;
    for (QAction *action : documentBar->newOrOpenMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"New PDF\u2026", "Open\u2026"}));
    const QString recent = pdf(QStringLiteral("recent.pdf"));
    w->appState()->setRecentURLs({recent});
    // The menu is filled a second time on purpose. The fill must replace the old entries:
    // appending the new four to the first two would give six, and the comparison below would fail.
    documentBar->fillNewOrOpenMenu();
    titles.clear();
    for (QAction *action : documentBar->newOrOpenMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"New PDF\u2026", "Open\u2026", "-", "recent.pdf"}));
    // The recent file is the last entry, after the separator; triggering it must open the file and
    // make it the active tab.
    documentBar->newOrOpenMenu()->actions().last()->trigger();
    EXPECT_EQ(w->appState()->activeTab()->title(), QStringLiteral("recent.pdf"));
}

TEST_F(BarsTest, TheTabFollowsTheDocumentAndClosesAfterThePrompt)
{
    DocumentWindow *w = window();
    w->appState()->open(pdf(QStringLiteral("a-rather-long-document-title-that-needs-shortening-in-the-middle.pdf")));
    drainMainQueue();
    DocumentTab *tab = bar(w)->documentTab();
    ASSERT_TRUE(tab);
    // The long file name would need more room than the tab's limit of 300 pixels, so the shown
    // text has to carry an ellipsis.
    EXPECT_LE(tab->width(), 300);
    EXPECT_TRUE(tab->titleLabel()->shownText().contains(QStringLiteral("\u2026")));
    EXPECT_FALSE(tab->unsavedDot()->isVisible());
    // Rotating a page is the edit used throughout these tests to make a document unsaved; here it
    // must bring up the dot and enable Save.
    w->appState()->rotateCurrentPage();
    drainMainQueue();
    EXPECT_TRUE(tab->unsavedDot()->isVisible());
    EXPECT_TRUE(bar(w)->saveButton()->isEnabled());

    // The notice is set by hand so that the check after the close can show that closing the
    // document resets it.
    w->appState()->setCoverModeNotice(true);
    answers = {2}; // Cancel keeps the document
    QTest::mouseClick(tab->closeButton(), Qt::LeftButton);
    drainMainQueue();
    // The list holds every alert since the test began, so a size of 1 also proves that opening and
    // rotating asked nothing.
    EXPECT_EQ(prompts.size(), 1);
    ASSERT_TRUE(w->appState()->activeTab());
    answers = {1}; // Don't Save
    // The same tab widget is clicked again, which relies on Cancel having left it in place. The
    // answer list was used up by the first click, so it had to be filled anew.
    QTest::mouseClick(tab->closeButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w->appState()->activeTab(), nullptr);
    EXPECT_FALSE(w->appState()->coverModeNotice());
    EXPECT_TRUE(w->isVisible()) << "the window stays, on its start screen";
    EXPECT_TRUE(w->content()->homeView());
}

TEST_F(BarsTest, FindAndSaveButtonsWorkOnTheDocument)
{
    DocumentWindow *w = window();
    const QString path = pdf(QStringLiteral("saved.pdf"), 2);
    w->appState()->open(path);
    drainMainQueue();
    // The rotation gives Save something to write; without it the checks for a clean document would
    // hold even if the click did nothing.
    w->appState()->rotateCurrentPage();
    QTest::mouseClick(bar(w)->findButton(), Qt::LeftButton);
    drainMainQueue();
    // One click on Find has to open both the search bar and the inspector panel, and the button
    // then shows as on.
    EXPECT_TRUE(w->appState()->showSearchBar());
    EXPECT_TRUE(w->appState()->showInspectorPanel());
    EXPECT_TRUE(bar(w)->findButton()->isOn());
    QTest::mouseClick(bar(w)->saveButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_FALSE(w->appState()->activeTab()->isDirty());
    EXPECT_FALSE(bar(w)->documentTab()->unsavedDot()->isVisible());
    // qpdf reads the written file independently and exits with 0 when it finds no errors or
    // warnings. If the tool isn't installed the test fails here instead of passing unchecked.
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(check.available);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

// Sharing never writes over the document's file and never clears its unsaved mark.
TEST_F(BarsTest, SharingAnEditedDocumentSharesAPrivateCopy)
{
    DocumentWindow *w = window();
    const QString path = pdf(QStringLiteral("shared.pdf"), 2);
    // The bytes are read before the document is opened, so the later comparison would catch a
    // write at any point in between.
    const QByteArray original = bytes(path);
    w->appState()->open(path);
    drainMainQueue();

    // Saved and unchanged: its own file.
    bar(w)->share(&sendByEmail);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], (QStringList{"xdg-email", "--attach", path}));
    // The file on disk already matches the document, so no folder for copies is made.
    EXPECT_FALSE(bar(w)->shareFiles().copiesFolder());

    // From here the document in memory differs from its file, so sharing the file itself would
    // leave out the rotation.
    w->appState()->rotateCurrentPage();
    drainMainQueue();
    const auto shareMenu = bar(w)->shareMenu()->actions();
    ASSERT_EQ(shareMenu.size(), 3);
    EXPECT_EQ(shareMenu[0]->text(), QStringLiteral("Open Containing Folder"));
    shareMenu[2]->trigger(); // Copy File
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    // The clipboard must point to the copy, which keeps the document's file name but lies in the
    // copies folder.
    const QString copy = urls[0].toLocalFile();
    const auto folder = bar(w)->shareFiles().copiesFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(QFileInfo(copy).absolutePath(), *folder);
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("shared.pdf"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &status), 0);
    // The mask keeps only the permission bits of the mode. 0700 means that the owner can read,
    // write and enter the folder, and nobody else can.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(bytes(path), original) << "the document's file was written";
    EXPECT_TRUE(w->appState()->activeTab()->isDirty());
    // With a page range, pdfinfo prints a line for each page with its rotation. The pattern allows
    // any number of spaces, as the tool pads its columns.
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), copy});
    ASSERT_TRUE(info.available);
    EXPECT_TRUE(QString::fromUtf8(info.output).contains(QRegularExpression(QStringLiteral("Page +1 rot: +90"))))
        << "the copy holds the edit: " << info.output.toStdString();

    shareMenu[0]->trigger(); // Open Containing Folder
    // For an edited document the containing folder is that of the copy, not that of the original
    // file.
    EXPECT_EQ(started.last(), (QStringList{"xdg-open", *folder}));

    const QString folderPath = *folder;
    // Sharing left the document unsaved, so closing the window asks about it, and the answer has
    // to be queued beforehand.
    answers = {1}; // Don't Save
    w->close();
    drainMainQueue();
    // Objects waiting after deleteLater are destroyed here, before the check that the folder is
    // gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(folderPath)) << "the copies go with the window";
}

TEST_F(BarsTest, ToolbarFollowsTheDocumentAndKeepsToItsLimits)
{
    DocumentWindow *w = window();
    w->appState()->open(pdf(QStringLiteral("one.pdf"), 1));
    drainMainQueue();
    ViewerToolbarView *tools = toolbar(w);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->pageLabel()->text(), QStringLiteral("1 / 1"));
    // A single page is both the first and the last, so neither arrow has anywhere to go.
    EXPECT_FALSE(tools->button(QStringLiteral("chevron.left"))->isEnabled());
    EXPECT_FALSE(tools->button(QStringLiteral("chevron.right"))->isEnabled());
    EXPECT_FALSE(tools->button(QStringLiteral("arrow.uturn.backward"))->isEnabled());
    EXPECT_EQ(tools->button(QStringLiteral("arrow.uturn.backward"))->toolTip(), QStringLiteral("Undo"));

    const auto tab = w->appState()->activeTab();
    // Each row is a starting zoom, a click on minus or plus, and the result. 25 and 400 are the
    // limits and stay put, 95 goes up by ten to 105, and 30 going down ends at 25, never below it.
    const struct {
        int from, direction, expected;
    } zooms[] = {{25, -1, 25}, {400, 1, 400}, {95, 1, 105}, {30, -1, 25}};
    for (const auto &zoom : zooms) {
        tab->setZoomPercent(zoom.from);
        QTest::mouseClick(tools->button(zoom.direction > 0 ? QStringLiteral("plus") : QStringLiteral("minus")), Qt::LeftButton);
        // The tab's zoom is read straight after the click, so the change must not wait for the
        // queue. The button's text is read only after a drain.
        EXPECT_EQ(tab->zoomPercent(), zoom.expected) << zoom.from;
    }
    drainMainQueue();
    // The last row of the table left the zoom at 25, which is the text expected here.
    EXPECT_EQ(tools->zoomMenuButton()->text(), QStringLiteral("25%"));
    tools->zoomMenuButton()->menu()->actions()[3]->trigger(); // 125%
    EXPECT_EQ(tab->zoomPercent(), 125);

    w->appState()->rotateCurrentPage();
    drainMainQueue();
    UxIconButton *undo = tools->button(QStringLiteral("arrow.uturn.backward"));
    EXPECT_TRUE(undo->isEnabled());
    // The tooltip names the action that would be undone; with nothing to undo it was plain "Undo"
    // above.
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo ") + tab->history().undoActionName());
    QTest::mouseClick(undo, Qt::LeftButton);
    drainMainQueue();
    // Undoing the only edit takes the document back to its opened state, so the unsaved mark must
    // go too.
    EXPECT_FALSE(tab->isDirty());

    // Another tool is chosen first, so the click on the arrow has a change to make.
    w->appState()->setSelectedTool(AnnotationTool::draw);
    drainMainQueue();
    EXPECT_FALSE(tools->button(QStringLiteral("cursorarrow"))->isOn());
    QTest::mouseClick(tools->button(QStringLiteral("cursorarrow")), Qt::LeftButton);
    EXPECT_EQ(w->appState()->selectedTool(), AnnotationTool::select);

    // The panel's state is remembered instead of assumed, so the test holds whether the panel
    // starts shown or hidden.
    const bool shown = w->appState()->showThumbnailsPanel();
    QTest::mouseClick(tools->button(QStringLiteral("sidebar.left")), Qt::LeftButton);
    drainMainQueue();
    EXPECT_NE(w->appState()->showThumbnailsPanel(), shown);
    EXPECT_EQ(tools->button(QStringLiteral("sidebar.left"))->toolTip(),
              w->appState()->showThumbnailsPanel() ? QStringLiteral("Hide pages panel") : QStringLiteral("Show pages panel"));

    // A narrow toolbar drops the Fit group.
    EXPECT_FALSE(tools->isCompact());
    // Only the width changes, and the compact state must follow at once, as nothing is drained
    // before the check.
    tools->resize(480, tools->height());
    EXPECT_TRUE(tools->isCompact());
}

// Deleting the only page leaves a document without pages: no page number anywhere, and the
// menu and toolbar items that work on a page are off, while the sidebar's rows stay live.
// Undo brings the page, its number and the items back.
TEST_F(BarsTest, WithEveryPageDeletedNoPageNumberIsShownAndPageItemsAreOff)
{
    DocumentWindow *w = window();
    // The test deletes and undoes through keyboard shortcuts, which Qt delivers only to the active
    // window.
    activate(w);
    w->appState()->open(pdf(QStringLiteral("one.pdf"), 1));
    drainMainQueue();
    ViewerToolbarView *tools = toolbar(w);
    ASSERT_TRUE(tools);
    auto *facts = w->findChild<DocumentInfo *>();
    ASSERT_TRUE(facts);
    const QStringList pageButtons = {QStringLiteral("minus"), QStringLiteral("plus"),
                                     QStringLiteral("arrow.up.left.and.arrow.down.right")};
    const QList<QStringList> pageItems = {
        {"View", "Zoom In"},        {"View", "Fit Width"},          {"Go", "Next Page"},
        {"Go", "Go to Page\u2026"}, {"Pages", "Rotate Page"},       {"Pages", "Delete Page\u2026"},
        {"Pages", "Crop Pages\u2026"}, {"Pages", "Extract Page\u2026"}, {"Pages", "Split PDF\u2026"},
        {"Tools", "Add Text"},      {"Tools", "Sign\u2026"},        {"Tools", "Sticky Note"},
        {"Tools", "Stamps"},        {"Tools", "Redact Selection"},  {"File", "Export"},
        {"File", "Print\u2026"},
    };
    // Items that need only the document.
    const QList<QStringList> documentItems = {
        {"File", "Save"}, {"Pages", "Insert Pages from PDF\u2026"}, {"Tools", "Select"},
        {"Tools", "Privacy Cleanup\u2026"}, {"File", "Document Properties\u2026"},
    };
    // Expects page items to match the flag, while items that need only the document stay enabled.
    // With false, File > Export must be off but File > Save on; with true, both are on. The
    // assertion inside leaves only this lambda, not the test.
    const auto expectPageItems = [&](bool on) {
        for (const QString &symbol : pageButtons)
            EXPECT_EQ(tools->button(symbol)->isEnabled(), on) << symbol.toStdString();
        EXPECT_EQ(tools->zoomMenuButton()->isEnabled(), on);
        for (const QStringList &path : pageItems + documentItems) {
            const QAction *action = item(w, path);
            ASSERT_TRUE(action) << path.join(" > ").toStdString();
            EXPECT_EQ(action->isEnabled(), on || documentItems.contains(path)) << path.join(" > ").toStdString();
        }
    };
    EXPECT_EQ(tools->pageLabel()->text(), QStringLiteral("1 / 1"));
    EXPECT_EQ(facts->value(QStringLiteral("Current page")), QStringLiteral("1"));
    expectPageItems(true);

    // The number picks a button by position in whichever alert comes up, so 1 means Delete here
    // and Don't Save when a document is closed.
    answers = {1}; // "Delete"
    QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    drainMainQueue();
    // This check ends the test on failure, since everything after it assumes that no page is left.
    ASSERT_EQ(w->appState()->activeTab()->pdfDocument()->pageCount(), 0);
    EXPECT_EQ(tools->pageLabel()->text(), QStringLiteral("\u2014 / 0"));
    EXPECT_FALSE(tools->button(QStringLiteral("chevron.left"))->isEnabled());
    EXPECT_FALSE(tools->button(QStringLiteral("chevron.right"))->isEnabled());
    EXPECT_EQ(facts->value(QStringLiteral("Pages")), QStringLiteral("0"));
    EXPECT_EQ(facts->value(QStringLiteral("Current page")), QStringLiteral("\u2014"));
    expectPageItems(false);
    for (const bool dark : {false, true}) {
        tools->setPalette(appearancePalette(dark));
        // The disabled zoom face fades as the disabled glyphs do: its text is drawn in the
        // tertiary colour, not the primary one.
        const QImage face = tools->zoomMenuButton()->grab().toImage();
        // The background is sampled one pixel in from the left edge at half height, clear of the
        // text.
        const QRgb paper = face.pixel(1, face.height() / 2);
        // The search starts at the background colour, with distance 0. If no text were drawn, the
        // ink would stay equal to the paper.
        QRgb ink = paper;
        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        // Finds the pixel furthest from the background, which is the core of a letter, since
        // smoothed edges are blends of both colours. On white paper, a grey of 100 lies 465 away
        // and an edge pixel of 200 only 165, so the 100 is kept.
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                if (distance(face.pixel(x, y), paper) > distance(ink, paper))
                    ink = face.pixel(x, y);
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        // The tolerance of 24 leaves room for text smoothing, as thin strokes may not reach the
        // full colour.
        EXPECT_TRUE(pixelNear(ink, Theme::textTertiary.resolve(look), 24));
        tools->grab().save(QStringLiteral("%1/toolbar-no-pages-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
    }
    tools->setPalette(appearancePalette(false));
    SidebarView *sidebar = w->content()->sidebar();
    ASSERT_TRUE(sidebar);
    for (const QString &row : {QStringLiteral("Sign"), QStringLiteral("Rotate Pages")}) {
        auto *button = findNamed<QAbstractButton>(sidebar, row);
        ASSERT_TRUE(button) << row.toStdString();
        EXPECT_TRUE(button->isEnabled()) << row.toStdString();
    }

    // Undo is sent as a shortcut too, so it must still work while the document has no pages.
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    drainMainQueue();
    ASSERT_EQ(w->appState()->activeTab()->pdfDocument()->pageCount(), 1);
    EXPECT_EQ(tools->pageLabel()->text(), QStringLiteral("1 / 1"));
    EXPECT_EQ(facts->value(QStringLiteral("Current page")), QStringLiteral("1"));
    expectPageItems(true);
}

TEST_F(BarsTest, BarAndToolbarInLightAndDark)
{
    // This window never gets a document, so its bar gives the picture of the start state beside
    // that of an open, edited document.
    DocumentWindow *start = window();
    DocumentWindow *w = window();
    w->appState()->open(pdf(QStringLiteral("picture.pdf"), 3));
    w->appState()->rotateCurrentPage();
    drainMainQueue();
    for (const bool dark : {false, true}) {
        // The palette is set on the whole window and passes down to the bars inside it.
        w->setPalette(appearancePalette(dark));
        start->setPalette(appearancePalette(dark));
        drainMainQueue();
        bar(start)->grab().save(QStringLiteral("%1/document-bar-start-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
        const QImage barPicture = bar(w)->grab().toImage();
        const QImage toolbarPicture = toolbar(w)->grab().toImage();
        const char *look = dark ? "dark" : "light";
        barPicture.save(QStringLiteral("%1/document-bar-%2.png").arg(picturesFolder(), look));
        toolbarPicture.save(QStringLiteral("%1/viewer-toolbar-%2.png").arg(picturesFolder(), look));
        w->grab().save(QStringLiteral("%1/window-%2.png").arg(picturesFolder(), look));
        const Theme::Appearance appearance = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        // The saved pictures are for looking at; only this pixel is compared. It lies in the
        // middle of the bar, two pixels from the top, where the panel's background should show.
        EXPECT_TRUE(pixelNear(barPicture.pixel(barPicture.width() / 2, 2), Theme::panelBackground.resolve(appearance)));
    }
}

TEST_F(BarsTest, AcknowledgementsWindowIsMadeOnceAndListsTheComponents)
{
    showAcknowledgementsWindow();
    QWidget *first = acknowledgementsWindow();
    ASSERT_TRUE(first);
    first->close();
    // Closing must only hide the window: showing it again has to give back the same object, now
    // visible.
    showAcknowledgementsWindow();
    EXPECT_EQ(acknowledgementsWindow(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Acknowledgements"));
    EXPECT_GE(first->width(), 560);
    // The cast is unchecked and relies on the window being an AcknowledgementsView.
    const QString text = static_cast<AcknowledgementsView *>(first)->textView()->toPlainText();
    for (const char *component : {"Qt 6", "MuPDF", "PDFium", "Tesseract", "eng.traineddata", "Flite", "libheif",
                                  "libphonenumber", "PulseAudio", "Liberation", "Dancing Script", "Lucide", "ISC License"})
        EXPECT_TRUE(text.contains(QLatin1String(component))) << component;
    EXPECT_TRUE(text.contains(QStringLiteral("Permission to use, copy, modify"))) << "the icon set's licence text";
    EXPECT_EQ(WindowRegistry::shared().state(first), nullptr) << "never a document window";
    for (const bool dark : {false, true}) {
        first->setPalette(appearancePalette(dark));
        drainMainQueue();
        first->grab().save(QStringLiteral("%1/acknowledgements-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
    }

    // The path is returned by reference and shared by the whole process, so it is saved here and
    // put back below; otherwise later loads would look for the missing file.
    const QString resource = acknowledgementsResourcePath();
    acknowledgementsResourcePath() = dir.filePath(QStringLiteral("missing.txt"));
    // Without the resource file, the loader falls back to a short built-in sentence about PDFium
    // instead of returning nothing.
    EXPECT_TRUE(loadAcknowledgementsText().startsWith(QStringLiteral("PDFium (https://")));
    EXPECT_TRUE(loadAcknowledgementsText().endsWith(QStringLiteral(") is used under the Apache 2.0 / BSD licences.")));
    acknowledgementsResourcePath() = resource;
    // The window survives being closed, so the test has to delete it itself.
    delete first;
}

} // namespace
