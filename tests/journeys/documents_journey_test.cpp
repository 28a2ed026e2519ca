// Whole tasks on several documents, as a person does them in the window: two files merged,
// the merge reordered, numbered, watermarked and saved as a protected copy; a scanned page
// made searchable; a damaged file and a protected one opened (a wrong password first). Each
// ends with the written file read by outside tools.
#include "journeys/JourneyWindow.h"

#include "canvas/ComponentEditing.h"
#include "engine/EditableComponentStore.h"
#include "panels/PasswordForm.h"
#include "shell/ContentView.h"
#include "sheets/DecorationSheetView.h"
#include "support/AnalysisFixtures.h"
#include "support/SharedFixtures.h"
#include "theme/UxButtons.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QThreadPool>
#include <QPushButton>

using namespace qmd;
using namespace qmd::test;

namespace {

// Gives the text of each page as one list entry. The checks here are EXPECT because gtest's ASSERT
// can only return from void functions, so callers should assert the list's size before they index
// into it.
QStringList pagesWithPassword(const QString &path, const QString &password)
{
    // The last argument, "-", sends the text to standard output, where runTool picks it up, and no
    // text file is left behind.
    const ToolResult result = runTool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-raw"), QStringLiteral("-upw"), password, path, QStringLiteral("-")});
    EXPECT_TRUE(result.available) << "pdftotext is needed to read written files";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // pdftotext ends each page with a form feed, so two pages "A\fB\f" split into "A", "B" and an
    // empty tail. Just that one tail is dropped: a blank last page, "A\f\f", still counts and
    // gives two entries.
    QStringList pages = QString::fromUtf8(result.output).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Pixels clearly darker than paper.
int inkPixels(const QImage &picture)
{
    // Brings window grabs and PNG files to one pixel format. A null image stays null with height
    // 0, so the loops don't run and the result is 0.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    // Each comparison adds 0 or 1: a grey of 159 counts as ink, 160 does not.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 160;
    return count;
}

} // namespace

// Each step works on what the one before left, in a single window, so the steps can't be reordered
// freely. ASSERT guards the results that later steps depend on.
TEST_F(JourneyTest, MergeReorderNumberWatermarkAndSaveAProtectedCopy)
{
    window = menuWindow();
    const QString alpha = files.write(QStringLiteral("Alpha.pdf"), numberedPdf(2, QStringLiteral("Alpha")));
    const QString beta = files.write(QStringLiteral("Beta.pdf"), numberedPdf(1, QStringLiteral("Beta")));
    const QString merged = files.path(QStringLiteral("Merged.pdf"));
    // One answer holding two files, not two answers. Panel answers are set before the click that
    // asks for them.
    ui.openPanelAnswers = {QStringList{alpha, beta}};
    ui.savePanelAnswers = {merged};
    clickRow(sidebar(), QStringLiteral("Merge PDF"));
    drainMainQueue();
    ASSERT_TRUE(ui.alerts.empty()) << ui.alertTitles().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels[0].suggestedName, QStringLiteral("Merged.pdf"));

    openFromStartScreen(merged);
    ASSERT_TRUE(state().activeTab());
    ASSERT_EQ(document().pageCount(), 3);

    // Beta's page to the front and back one place: Alpha 1, Beta 1, Alpha 2.
    goToLastPage();
    // Traced from the last page, index 2: up gives Alpha 1, Beta 1, Alpha 2; up again gives Beta
    // 1, Alpha 1, Alpha 2; down gives Alpha 1, Beta 1, Alpha 2, with Beta at index 1. Using both
    // directions exercises both rows.
    clickRow(sidebar(), QStringLiteral("Reorder Pages"));
    clickRow(sidebar(), QStringLiteral("Move Page Up"));
    clickRow(sidebar(), QStringLiteral("Move Page Up"));
    clickRow(sidebar(), QStringLiteral("Move Page Down"));
    EXPECT_EQ(state().activeTab()->currentPageIndex(), 1) << "the current page moves with the page";

    clickRow(sidebar(), QStringLiteral("Stamp Pages"));
    clickRow(sidebar(), QStringLiteral("Page Numbers\u2026"));
    drainMainQueue();
    // The cast gives null both when no sheet is open and when another kind of sheet is.
    auto *numbers = qobject_cast<DecorationSheetView *>(sheet());
    ASSERT_TRUE(numbers);
    // The format is found by its shown text, where N is a literal letter. The stamped pages carry
    // the real count, such as "Page 1 of 3".
    numbers->formatPicker()->setCurrentIndex(numbers->formatPicker()->findText(QStringLiteral("Page 1 of N")));
    press(numbers->addButton());
    ASSERT_EQ(sheet(), nullptr);

    clickRow(sidebar(), QStringLiteral("Watermark\u2026"));
    drainMainQueue();
    auto *watermark = qobject_cast<DecorationSheetView *>(sheet());
    ASSERT_TRUE(watermark);
    // Ctrl+A selects whatever the field already holds, so the typed word replaces it and isn't
    // added to it.
    QTest::keyClick(watermark->watermarkTextField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(watermark->watermarkTextField(), QStringLiteral("DRAFT"));
    press(watermark->addButton());
    ASSERT_EQ(sheet(), nullptr);

    clickRow(sidebar(), QStringLiteral("Protect"));
    drainMainQueue();
    // Unlike the two decoration sheets, the password form sits in the sidebar, so it is fetched
    // from there and sheet() is not asked.
    PasswordForm *form = sidebar().passwordForm();
    ASSERT_TRUE(form && form->isVisible());
    QTest::keyClicks(form->userField(), QStringLiteral("quay road"));
    const QString copy = files.path(QStringLiteral("Merged (protected).pdf"));
    ui.savePanelAnswers = {copy};
    press(form->saveButton());
    ASSERT_TRUE(QFile::exists(copy));

    // No password is passed to qpdf on purpose. Exit code 0 means one is required; a file that
    // isn't encrypted, or that opens without a password, gives a different code.
    const ToolResult needsPassword = runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), copy});
    ASSERT_TRUE(needsPassword.available) << "qpdf is needed to check the copy";
    EXPECT_EQ(needsPassword.exitCode, 0) << "0: the copy needs a password";
    expectQpdfCheckPasses(copy, QStringLiteral("quay road"));
    const QStringList pages = pagesWithPassword(copy, QStringLiteral("quay road"));
    ASSERT_EQ(pages.size(), 3);
    // The numbers were stamped after the reorder, so they follow the new positions: Beta's page,
    // second here, must read "Page 2 of 3".
    const QStringList order{QStringLiteral("Alpha page 1"), QStringLiteral("Beta page 1"), QStringLiteral("Alpha page 2")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        EXPECT_TRUE(pages[i].contains(order[i]));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1)));
        // Compared without white space, so the check doesn't depend on how pdftotext spaces or
        // breaks the watermark's letters.
        EXPECT_TRUE(withoutSpace(pages[i]).contains(QStringLiteral("DRAFT")));
    }
}

TEST_F(JourneyTest, AScannedPageGetsASearchableCopy)
{
    window = menuWindow();
    const QString scan = files.write(QStringLiteral("Scan.pdf"),
                                     scannedPagePdf({QStringLiteral("HARBOUR STREET LIBRARY"),
                                                     QStringLiteral("OPENING HOURS TUESDAY")}));
    // Without this check the words found later could have come from the scan itself and not from
    // the recognition.
    ASSERT_TRUE(pdfTextPages(scan).join(QString()).trimmed().isEmpty()) << "the scan has no text to find";
    openFromStartScreen(scan);
    ASSERT_TRUE(state().activeTab());

    const QString searchable = files.path(QStringLiteral("Scan (searchable).pdf"));
    exportSearchableCopy(searchable);
    // Must be an ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(ui.alerts.empty());
    EXPECT_EQ(ui.alerts.back().style, AlertStyle::informational) << ui.alerts.back().messageText.toStdString();
    const QString text = pdfTextPages(searchable).join(QLatin1Char('\n'));
    // Single words are looked for, not whole lines, so differences in recognised spacing or line
    // breaks don't matter.
    for (const char *word : {"HARBOUR", "LIBRARY", "OPENING", "TUESDAY"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << "\n" << text.toStdString();
    EXPECT_FALSE(state().activeTab()->isDirty()) << "the open scan stays as it was";
}

TEST_F(JourneyTest, ADamagedFileAndAProtectedOneOpenWithTheirMessages)
{
    window = menuWindow();
    const QString damaged = files.write(QStringLiteral("Damaged.pdf"), truncatedPdf());
    openFromStartScreen(damaged);
    EXPECT_FALSE(state().activeTab());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Unable to Open This PDF"));
    EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("The file may be corrupted, or isn't a valid PDF."));
    EXPECT_EQ(ui.alerts[0].buttons, QStringList{QStringLiteral("OK")});

    // A protected file: a wrong password is refused, the right one opens it.
    const QString locked = files.write(QStringLiteral("Locked.pdf"), encryptedPdf(QStringLiteral("view"), QStringLiteral("master")));
    // The damaged file's alert is still in the list; clearing it makes the indexes below count
    // from this file's first alert.
    ui.alerts.clear();
    // One answer for each of the three alerts, in order: the wrong password, the first button of
    // "Incorrect Password", then the right password when the prompt returns. The titles checked
    // below show the same sequence.
    ui.alertAnswers = {unlockWith(QStringLiteral("viw")), pressButton(0), unlockWith(QStringLiteral("view"))};
    openFromStartScreen(locked);
    ASSERT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Password Required"), QStringLiteral("Incorrect Password"),
                                             QStringLiteral("Password Required")}));
    EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("This PDF is password-protected."));
    EXPECT_EQ(ui.alerts[0].buttons, (QStringList{QStringLiteral("Unlock"), QStringLiteral("Cancel")}));
    EXPECT_EQ(ui.alerts[1].informativeText, QStringLiteral("Try again."));
    ASSERT_TRUE(state().activeTab());
    EXPECT_EQ(document().pageCount(), 2);

    // What the window shows is what pdftotext reads with the password.
    const QStringList pages = pagesWithPassword(locked, QStringLiteral("view"));
    ASSERT_EQ(pages.size(), 2);
    // The two readers may place spaces and line breaks differently, so just the other characters
    // are compared.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(withoutSpace(document().page(i)->string()), withoutSpace(pages[i]));

    // A page turned once the window has settled (its editor has read the document) and saved
    // in place: the file stays protected and holds the turn.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The editor may not exist yet, hence the null check before its store is asked. Both pages
        // need an entry, so the turn and the save happen after the whole two-page document has
        // been read.
        ComponentEditing *editing = canvas().componentEditing();
        return editing && editing->store().hasEntry(*document().page(0)) && editing->store().hasEntry(*document().page(1));
    }));
    clickRow(sidebar(), QStringLiteral("Rotate Pages"));
    ui.alerts.clear();
    saveDocument();
    EXPECT_TRUE(ui.alerts.empty()) << (ui.alerts.empty() ? std::string() : ui.alerts[0].informativeText.toStdString());
    EXPECT_FALSE(state().activeTab()->isDirty());
    const ToolResult needsPassword = runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), locked});
    ASSERT_TRUE(needsPassword.available) << "qpdf is needed to check the file";
    EXPECT_EQ(needsPassword.exitCode, 0) << "0: the file still needs a password";
    expectQpdfCheckPasses(locked, QStringLiteral("view"));
    // With "-l 1" pdfinfo puts the page number in its line, "Page 1 rot: 90", which the pattern
    // relies on. The closing \b keeps 90 from matching the start of a longer number.
    const ToolResult turned = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), QStringLiteral("view"),
                                                                 QStringLiteral("-l"), QStringLiteral("1"), locked});
    EXPECT_TRUE(QString::fromUtf8(turned.output).contains(QRegularExpression(QStringLiteral("Page +1 rot: +90\\b"))))
        << turned.output.toStdString();
}

// A first start with each sample file a new user might try: it opens from the start screen
// (a protected one with its password), has the pages pdfinfo counts and paints its first
// page; pictures of each window in light and dark, to look at.
TEST_F(JourneyTest, EverySampleFileOpensFromTheStartScreenAndPaints)
{
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-journeys"));
    QDir().mkpath(pictures);
    const QStringList samples = sharedFixtureFiles(QStringLiteral("valid"));
    // With no samples the loop would never run and the test would pass without checking anything.
    ASSERT_FALSE(samples.isEmpty());
    for (const QString &path : samples) {
        const QString name = QFileInfo(path).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        window = menuWindow();
        ui.alerts.clear();
        // Set for every sample, as it isn't known beforehand which ones are protected; an open one
        // simply never asks. Setting it anew each round also replaces an answer left unused.
        ui.alertAnswers = {unlockWith(QStringLiteral("view"))};
        openFromStartScreen(path);
        ASSERT_TRUE(state().activeTab()) << ui.alertTitles().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(ui.alertTitles().isEmpty() || ui.alertTitles() == QStringList{QStringLiteral("Password Required")});

        // Whether the window asked for a password decides whether the outside tools get one.
        const QStringList password = ui.alerts.empty() ? QStringList() : QStringList{QStringLiteral("-upw"), QStringLiteral("view")};
        const ToolResult info = runTool(QStringLiteral("pdfinfo"), password + QStringList{path});
        ASSERT_TRUE(info.available) << "pdfinfo is needed to count the pages";
        const QRegularExpression pagesLine(QStringLiteral("Pages: +(\\d+)"));
        // If pdfinfo printed no page count, the capture is empty and the comparison fails.
        EXPECT_EQ(QString::number(document().pageCount()), pagesLine.match(QString::fromUtf8(info.output)).captured(1));

        // pdftoppm's first page says whether there is ink to see; where there is, the part of
        // the page the canvas shows has ink too.
        const QString reference = QStringLiteral("%1/%2-pdftoppm").arg(pictures, name);
        // At 24 dots per inch a page 612 points wide becomes about 204 pixels, enough to tell ink
        // from none. With -singlefile the picture is named without a page number, so the ".png"
        // added below finds it.
        const ToolResult drawn = runTool(QStringLiteral("pdftoppm"), password + QStringList{"-r", "24", "-f", "1", "-l", "1", "-png", "-singlefile", path, reference});
        ASSERT_EQ(drawn.exitCode, 0) << drawn.output.toStdString();
        const bool pageHasInk = inkPixels(QImage(reference + QStringLiteral(".png"))) > 0;
        const std::shared_ptr<PdfPage> first = document().page(0);
        ASSERT_TRUE(first);
        for (const bool dark : {false, true}) {
            // The first repaint makes the canvas ask for its renders, the wait lets them finish
            // and the second repaint draws them. Without the first, the pending count could be 0
            // just because nothing had been asked for yet.
            window->setPalette(appearancePalette(dark));
            canvas().viewport()->repaint();
            ASSERT_TRUE(QTest::qWaitFor([this] { return canvas().pendingRenderCount() == 0; }, 20000));
            canvas().viewport()->repaint();
            const QImage shot = window->grab().toImage();
            ASSERT_TRUE(shot.save(QStringLiteral("%1/%2-%3.png").arg(pictures, name, dark ? "dark" : "light")));
            // The page's rectangle is shrunk by 2 pixels on each side to leave out its edge, then
            // cut to the viewport. The cut matters: QImage::copy fills whatever lies outside the
            // picture with zero pixels, which would count as ink.
            const QRect shown = canvas().convertRectFromPage(first->bounds(PdfDisplayBox::Crop), *first).toAlignedRect()
                                    .adjusted(2, 2, -2, -2) & canvas().viewport()->rect();
            ASSERT_FALSE(shown.isEmpty()) << "the first page is in view";
            const int ink = inkPixels(canvas().viewport()->grab().toImage().copy(shown));
            // Presence is compared, not amount, because the scales differ. A blank page must show
            // no ink in dark either, so its paper has to stay light there.
            EXPECT_EQ(ink > 0, pageHasInk) << (dark ? "dark: " : "light: ") << ink << " pixels of ink shown";
        }
    }
}

// A searchable copy of many scanned pages takes a while: the busy card counts the pages and
// its Cancel button stops the copy with nothing written and the document as it was.
TEST_F(JourneyTest, ALongCopyStopsFromItsBusyCard)
{
    window = menuWindow();
    const std::shared_ptr<PdfDocument> scans = PdfDocument::create();
    const std::shared_ptr<PdfDocument> scan =
        PdfDocument::fromData(scannedPagePdf({QStringLiteral("A SCANNED LINE OF TEXT")})).document;
    // The one scan is inserted twelve times, each time at the end, since i equals the number of
    // pages already there.
    for (int i = 0; i < 12; ++i)
        scans->insertPage(scan->page(0), i);
    const QString path = files.write(QStringLiteral("Scans.pdf"), *scans->dataRepresentation());
    openFromStartScreen(path);
    ASSERT_TRUE(state().activeTab());

    const QString destination = files.path(QStringLiteral("Scans (searchable).pdf"));
    QAction *item = menuItem(*window->menuBar(), {QStringLiteral("File"), QStringLiteral("Export"),
                                                  QStringLiteral("Searchable Copy (OCR)\u2026")});
    ASSERT_TRUE(item && item->isEnabled());
    ui.savePanelAnswers = {destination};
    item->trigger();
    BusyOverlay *busy = content().busyOverlay();
    // Reaching page 2 shows that the count moves, and leaves most of the twelve pages still to do
    // when Cancel is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy->message().endsWith(QStringLiteral("Page 2 of 12")); }, 120000))
        << busy->message().toStdString();
    ASSERT_TRUE(busy->isVisible());
    ASSERT_TRUE(busy->cancelButton()->isVisible());
    QTest::mouseClick(busy->cancelButton(), Qt::LeftButton);
    // Checked right after the click, before the workers are waited for: the card must go at once,
    // not when the page in progress ends.
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(isCopyRunning(state()));
    // First the workers finish, then whatever they posted to the main queue runs. Only after both
    // do a hidden card, no alerts and no file show that the stop held.
    QThreadPool::globalInstance()->waitForDone();
    drainMainQueue();
    EXPECT_FALSE(busy->isVisible()) << "no progress after the stop";
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_FALSE(state().activeTab()->isDirty());

    // Other long work has no button to stop it.
    state().setBusyMessage(QStringLiteral("Compressing\u2026"));
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(busy->cancelButton()->isVisible());
    state().setBusyMessage(std::nullopt);
}
