// Cropping pages by trims as the user sees the page, replacing the current page with a page
// of another file (its annotations kept, what led to the old page now leading to the new
// one) and moving the current page, each one undo step.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Beep.h"
#include "support/EditingWindow.h"
#include "tools/PageSwap.h"
#include "tools/PageTools.h"
#include "workspace/PageIdentity.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qmd;
using namespace qmd::test;

namespace {

// Messages count pages from 1, so this one speaks of index 1. Half an inch is 36 points, at 72
// points to the inch.
const QString kHalfInchPage2 = QStringLiteral("Page 2 would end up smaller than half an inch. Trim less.");
const QString kEnterTrims = QStringLiteral("Enter how much to trim from at least one side.");

// Lets pending events run, so that what follows falls in a new turn and is kept apart from the
// undo step before it.
void endTurn() { QCoreApplication::processEvents(); }

class PageToolsTest : public ::testing::Test {
protected:
    void SetUp() override { openDocument(numberedPdf(3)); }
    void TearDown() override { pruneLivePageRegistry(nullptr); }

    // May be called again within a test: it writes Doc.pdf anew and points tab and document at the
    // newly opened copy, so the helpers below read that one. A failed ASSERT leaves this function
    // but not the test that called it.
    void openDocument(const QByteArray &pdf)
    {
        state->open(files.write(QStringLiteral("Doc.pdf"), pdf));
        tab = state->activeTab();
        ASSERT_TRUE(tab);
        document = tab->pdfDocument();
    }
    Rect cropBox(int index) const { return document->page(index)->bounds(PdfDisplayBox::Crop); }
    QString textAt(int index) const { return document->page(index)->string().simplified(); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::shared_ptr<PdfDocument> document;
};

TEST_F(PageToolsTest, CropTrimsTheCurrentPageOrAllAndRefusesWhatWouldLeaveLessThanHalfAnInch)
{
    // Trims are given as top, bottom, left, right, and boxes as x, y, width, height from the
    // bottom left. So {10, 20, 0, 0} moves y up to 20 and leaves 792 - 30 = 762 of height. The
    // limit is inclusive: 612 - 300 - 276 leaves 36 and passes, while 276.1 leaves 35.9 and is
    // refused. One negative or NaN side refuses the whole request, even beside a valid trim.
    const struct {
        const char *name;
        bool allPages;
        PageTrims trims;
        std::optional<QString> error;
        Rect page2;   // crop box of the current page (index 1) afterwards
        Rect page1;
    } cases[] = {
        {"left and right", false, {0, 0, 36, 36}, {}, {36, 0, 540, 792}, {0, 0, 612, 792}},
        {"all pages", true, {10, 20, 0, 0}, {}, {0, 20, 612, 762}, {0, 20, 612, 762}},
        {"exactly 36 left", false, {0, 0, 300, 276}, {}, {300, 0, 36, 792}, {0, 0, 612, 792}},
        {"35.9 left", false, {0, 0, 300, 276.1}, kHalfInchPage2, {0, 0, 612, 792}, {0, 0, 612, 792}},
        {"larger than the page", false, {900, 0, 0, 0}, kHalfInchPage2, {0, 0, 612, 792}, {0, 0, 612, 792}},
        {"negative", false, {-1, 10, 0, 0}, kEnterTrims, {0, 0, 612, 792}, {0, 0, 612, 792}},
        {"nothing", true, {0, 0, 0, 0}, kEnterTrims, {0, 0, 612, 792}, {0, 0, 612, 792}},
        {"not a number", false, {std::nan(""), 5, 0, 0}, kEnterTrims, {0, 0, 612, 792}, {0, 0, 612, 792}},
    };
    for (const auto &c : cases) {
        // A new document for each case, since crops would otherwise add up from one case to the
        // next.
        openDocument(numberedPdf(3));
        tab->setCurrentPageIndex(1);
        EXPECT_EQ(cropPages(*state, c.allPages, c.trims), c.error) << c.name;
        EXPECT_EQ(cropBox(1), c.page2) << c.name;
        EXPECT_EQ(cropBox(0), c.page1) << c.name;
        // A refused crop must leave the tab clean, so dirty has to be the exact opposite of an
        // error.
        EXPECT_EQ(tab->isDirty(), !c.error) << c.name;
    }
}

TEST_F(PageToolsTest, CropWithoutDocumentAndPastTheEnd)
{
    const std::shared_ptr<AppState> empty = AppState::create();
    EXPECT_EQ(cropPages(*empty, false, {10, 0, 0, 0}), QStringLiteral("No document is open."));

    // Index 7 lies outside the three pages. The crop falls back to index 2, where trimming 12 from
    // the left leaves 600 of 612.
    tab->setCurrentPageIndex(7);
    EXPECT_EQ(cropPages(*state, false, {0, 0, 12, 0}), std::nullopt);
    EXPECT_EQ(cropBox(2), (Rect{12, 0, 600, 792})) << "past the end acts on the last page";
    EXPECT_EQ(cropBox(1), (Rect{0, 0, 612, 792}));
}

TEST_F(PageToolsTest, CropUndoReachesThePageThatReplacedTheCroppedOne)
{
    // Trimming 100 from the bottom gives every page the box {0, 100, 612, 692}.
    ASSERT_EQ(cropPages(*state, true, {0, 100, 0, 0}), std::nullopt);
    EXPECT_EQ(tab->history().undoActionName(), QStringLiteral("Crop Pages"));
    endTurn();
    // A rewrite swaps the cropped second page for a new page object that takes over its
    // identity (recorded elsewhere, so the crop is still the step to undo).
    const auto other = PdfDocument::fromData(numberedPdf(3, QStringLiteral("Other"))).document;
    const std::shared_ptr<PdfPage> replacement = other->page(1);
    // The replacement gets the same cropped box, so undo has a visible effect on it. If undo
    // changed just the old page object, this box would still start at 100.
    replacement->setBounds(PdfDisplayBox::Crop, {0, 100, 612, 692});
    // Not followed by registerPageSwaps, which is what keeps the crop on top of the history.
    ASSERT_EQ(installPages(*state, *tab, {{1, replacement}}, true).size(), 1u);
    const std::shared_ptr<PdfPage> standing = document->page(1);
    ASSERT_TRUE(textAt(1).contains(QStringLiteral("Other page 2")));

    state->undo();
    // Undoing a crop changes boxes and leaves the page objects where they are.
    EXPECT_EQ(document->page(1), standing);
    EXPECT_EQ(cropBox(0), (Rect{0, 0, 612, 792}));
    EXPECT_EQ(cropBox(1), (Rect{0, 0, 612, 792})) << "undo reaches the page standing there now";
    endTurn();
    state->redo();
    // Redo, too, has to find the page that stands at the index now, not the one first cropped.
    EXPECT_EQ(cropBox(1), (Rect{0, 100, 612, 692}));
}

// Each side trimmed on a page of each rotation: the picture of the page shows exactly the
// former picture less that side.
TEST(CropOnRotatedPages, TrimsTheEdgeTheUserSees)
{
    struct Side {
        const char *name;
        PageTrims trims;
        QRect kept; // of the former picture, whose displayed size is w × h
    };
    // Each rotation gets its own workspace, which is why this test does without the fixture.
    for (int rotation : {0, 90, 180, 270}) {
        ScriptedUi ui;
        WorkspaceFiles files;
        // Text near the stored top-left and a line near the stored bottom right make every
        // edge look different.
        PageSpec spec{400, 600, rotation, 0, 0, 0, 0, {"Top left words", "", "", "", "", "", "", "more"}};
        const std::shared_ptr<AppState> state = AppState::create();
        state->open(files.write(QStringLiteral("Rotated.pdf"), textPdf({spec})));
        // Cropping changes the page in place, so this pointer stays good for all four sides and
        // their undos.
        const std::shared_ptr<PdfPage> page = state->activeTab()->pdfDocument()->page(0);
        // At scale 1 a point is a pixel, so a trim of 50 must remove exactly 50 rows or columns.
        const QImage before = page->render(PdfRenderOptions::atScale(1));
        const int w = before.width();
        const int h = before.height();
        // A quarter turn swaps the sides: 400 × 600 shows as 600 × 400 at 90 and 270 degrees. The
        // kept rectangles below are built from this displayed size.
        ASSERT_EQ(rotation % 180 ? QSize(600, 400) : QSize(400, 600), before.size());
        // Image rows count from the top, so trimming the top keeps the rows from 50 down, while
        // trimming the bottom keeps those from 0.
        const Side sides[] = {
            {"top", {50, 0, 0, 0}, QRect(0, 50, w, h - 50)},
            {"bottom", {0, 50, 0, 0}, QRect(0, 0, w, h - 50)},
            {"left", {0, 0, 50, 0}, QRect(50, 0, w - 50, h)},
            {"right", {0, 0, 0, 50}, QRect(0, 0, w - 50, h)},
        };
        for (const Side &side : sides) {
            ASSERT_EQ(cropPages(*state, false, side.trims), std::nullopt);
            const QImage after = page->render(PdfRenderOptions::atScale(1));
            EXPECT_EQ(after.size(), side.kept.size()) << rotation << " " << side.name;
            const QImage expected = before.copy(side.kept);
            // The size alone cannot tell top from bottom, as both leave h - 50 rows. Comparing
            // pixels with the matching part of the former picture shows which edge went; a few may
            // differ at the cut.
            int differing = 0;
            for (int y = 0; y < std::min(after.height(), expected.height()); ++y)
                for (int x = 0; x < std::min(after.width(), expected.width()); ++x)
                    differing += !pixelNear(after.pixel(x, y), expected.pixelColor(x, y), 40);
            EXPECT_LT(differing, 20) << rotation << " " << side.name;
            QCoreApplication::processEvents();
            state->undo();
            // The next side is measured against the same former picture, so the full page has to
            // be back first.
            ASSERT_EQ(page->render(PdfRenderOptions::atScale(1)).size(), before.size());
        }
        // There is no TearDown outside the fixture, so the registry is pruned at the end of each
        // rotation.
        pruneLivePageRegistry(nullptr);
    }
}

TEST_F(PageToolsTest, MovePageBeepsAtTheEndsAndOtherwiseFollowsThePage)
{
    // The order lists the page numbers as they stand after the move. Moving index 0 by +1 gives
    // "213" and the current index goes along to 1. A move past either end beeps once and changes
    // neither order nor index.
    const struct {
        int from;
        int offset;
        int beeps;
        int current;
        const char *order;
    } cases[] = {
        {0, -1, 1, 0, "123"}, {2, +1, 1, 2, "123"}, {0, +1, 0, 1, "213"}, {2, -1, 0, 1, "132"},
    };
    for (const auto &c : cases) {
        openDocument(numberedPdf(3));
        tab->setCurrentPageIndex(c.from);
        BeepRecorder beeps;
        moveCurrentPage(*state, c.offset);
        EXPECT_EQ(beeps.count(), c.beeps);
        EXPECT_EQ(tab->currentPageIndex(), c.current);
        // Built from the last character of each page's text, which identifies a page as long as
        // its number has one digit.
        QString order;
        for (int i = 0; i < 3; ++i)
            order += textAt(i).right(1);
        EXPECT_EQ(order, QString::fromLatin1(c.order));
        // Checked just for real moves, since a refused one has no step to name.
        if (!c.beeps) {
            EXPECT_EQ(tab->history().undoActionName(), QStringLiteral("Reorder Page"));
        }
    }
}

TEST(AskPageNumber, BeepsAndAsksAgainUntilANumberInRangeOrCancel)
{
    ScriptedUi ui;
    // Builds the answer of a user who leaves this text in the field and presses a button: 0 is OK,
    // 1 is Cancel.
    auto typed = [](const char *text, int button = 0) {
        AlertResponse answer = pressButton(button);
        answer.accessories = {AlertAccessory::textField(QString::fromLatin1(text))};
        return answer;
    };
    // 0 and 6 lie outside 1 to 5 and "word" is no number, so three answers beep and ask again. " 3
    // " ends the loop at the fourth alert.
    ui.alertAnswers = {typed("0"), typed("6"), typed("word"), typed(" 3 ")};
    BeepRecorder beeps;
    EXPECT_EQ(askPageNumber(QStringLiteral("Which?"), QStringLiteral("Enter"), 1, 1, 5), 3);
    EXPECT_EQ(beeps.count(), 3);
    ASSERT_EQ(ui.alerts.size(), 4u);
    EXPECT_EQ(ui.alerts[0].accessories[0].text, QStringLiteral("1"));
    EXPECT_EQ(ui.alerts[3].accessories[0].text, QStringLiteral("word")) << "shown again as the user left it";
    EXPECT_EQ(ui.alerts[0].buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));

    // 9 is refused and asked again. The second answer holds a valid 2 but presses Cancel, and the
    // button decides.
    ui.alertAnswers = {typed("9"), typed("2", 1)};
    EXPECT_EQ(askPageNumber(QStringLiteral("Which?"), QStringLiteral("Enter"), 1, 1, 5), std::nullopt);
}

// Replace Page. The document's second page is the target; the outline of the fixture leads
// to pages 1, 2 and 3, and a link on page 1 leads to page 2.
class ReplacePageTest : public PageToolsTest {
protected:
    // Replaces the base SetUp without calling it. The link is built in a separate document that is
    // saved to bytes and opened again, so the pages under test are new objects and oldPage has to
    // come from the opened document, not from source. The old note is added after opening and is
    // therefore not in the file.
    void SetUp() override
    {
        const auto source = PdfDocument::fromData(outlinePdf()).document;
        ASSERT_TRUE(source);
        auto link = std::make_shared<PdfAnnotation>(PdfAnnotationKind::link, Rect{72, 600, 100, 20});
        source->page(0)->addAnnotation(link);
        // Set before the document is turned into bytes, so that the opened copy has a link leading
        // to its own second page.
        link->setDestination(PdfDestination(source->page(1), {72, 720}));
        openDocument(*source->dataRepresentation());
        tab->setCurrentPageIndex(1);
        oldPage = document->page(1);
        oldNote = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{300, 300, 20, 20});
        oldPage->addAnnotation(oldNote);
        endTurn();
    }

    // A one-page file whose page carries a sticky note with "Incoming note".
    QString incomingFile()
    {
        const auto incoming = PdfDocument::fromData(numberedPdf(1, QStringLiteral("Incoming"))).document;
        auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{100, 100, 20, 20});
        note->setContents(QStringLiteral("Incoming note"));
        incoming->page(0)->addAnnotation(note);
        return files.write(QStringLiteral("Incoming.pdf"), *incoming->dataRepresentation());
    }
    // Follows the first entry under the first chapter of the outline. Destinations hold their page
    // weakly, so the result is null once that page is gone.
    std::shared_ptr<PdfPage> sectionTarget() const
    {
        return document->outlineRoot()->child(0)->child(0)->destination()->page.lock();
    }
    // Looks at the first link on page 1. Null means there is no link, that it has no destination,
    // or that its page is gone.
    std::shared_ptr<PdfPage> linkTarget() const
    {
        for (const auto &annotation : document->page(0)->annotations())
            if (annotation->kind() == PdfAnnotationKind::link)
                return annotation->destination() ? annotation->destination()->page.lock() : nullptr;
        return nullptr;
    }

    // Holding the old page keeps the object alive while it is out of the document, so undo can be
    // checked by pointer.
    std::shared_ptr<PdfPage> oldPage;
    std::shared_ptr<PdfAnnotation> oldNote;
};

TEST_F(ReplacePageTest, TheNewPageKeepsItsNotesAndWhatLedToTheOldPageLeadsToIt)
{
    ASSERT_EQ(sectionTarget(), oldPage) << "fixture: Section 1.1 leads to page 2";
    ASSERT_EQ(linkTarget(), oldPage);
    const QUuid identity = pageStableID(*oldPage);
    ui.openPanelAnswers = {{incomingFile()}};
    replacePage(*state);
    ASSERT_EQ(ui.openPanels.size(), 1u);
    EXPECT_EQ(ui.openPanels[0].message, QStringLiteral("Choose the PDF that contains the replacement page."));
    EXPECT_TRUE(ui.alerts.empty()) << "a one-page file asks for no page number";

    const std::shared_ptr<PdfPage> installed = document->page(1);
    ASSERT_TRUE(textAt(1).contains(QStringLiteral("Incoming page 1")));
    // One annotation and not two: the new page brings its own note, and the old one stays with the
    // page that left.
    ASSERT_EQ(installed->annotations().size(), 1u);
    EXPECT_EQ(installed->annotations()[0]->contents(), QStringLiteral("Incoming note"));
    EXPECT_EQ(pageStableID(*installed), identity);
    // The outline and the link lead to the new object in memory already, before anything is saved.
    EXPECT_EQ(sectionTarget(), installed);
    EXPECT_EQ(linkTarget(), installed);
    EXPECT_EQ(tab->history().undoActionName(), QStringLiteral("Replace Page"));
    EXPECT_TRUE(tab->isDirty());

    // Saved, the outline and the link lead to the new second page for an outside reader.
    const QString saved = files.path(QStringLiteral("Saved.pdf"));
    ASSERT_EQ(AppState::writeSafely(*document, saved, 3), std::nullopt);
    expectQpdfCheckPasses(saved);
    // qpdf reads the saved file independently of the library that wrote it, so an error shared by
    // our writer and reader would still show.
    const ToolResult json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"),
                                                             QStringLiteral("--json-key=pages"), saved});
    ASSERT_TRUE(json.available);
    const QJsonObject root = QJsonDocument::fromJson(json.output).object();
    const QJsonArray outlines = root.value(QStringLiteral("outlines")).toArray();
    ASSERT_EQ(outlines.size(), 2);
    // The first top-level entry and its first child, the same path that sectionTarget() takes in
    // memory.
    const QJsonObject section = outlines[0].toObject().value(QStringLiteral("kids")).toArray()[0].toObject();
    EXPECT_EQ(section.value(QStringLiteral("title")).toString(), QStringLiteral("Section 1.1"));
    // qpdf counts this position from 1, so 2 is the page at index 1.
    EXPECT_EQ(section.value(QStringLiteral("destpageposfrom1")).toInt(), 2);
    const auto reopened = PdfDocument::open(saved).document;
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->page(1)->string().contains(QStringLiteral("Incoming page 1")));
    // Annotations without a destination are passed over, so other kinds on page 1 do not disturb
    // the result.
    bool linkToSecond = false;
    for (const auto &annotation : reopened->page(0)->annotations())
        if (annotation->destination())
            linkToSecond = annotation->destination()->page.lock() == reopened->page(1);
    EXPECT_TRUE(linkToSecond);

    endTurn();
    // A single undo has to restore both the page and whatever was led to the new one. Outline and
    // link must point at the old object again.
    state->undo();
    EXPECT_EQ(document->page(1), oldPage) << "undo puts back the very page";
    ASSERT_EQ(oldPage->annotations().size(), 1u);
    EXPECT_EQ(oldPage->annotations()[0], oldNote);
    EXPECT_EQ(pageStableID(*oldPage), identity);
    EXPECT_EQ(sectionTarget(), oldPage);
    EXPECT_EQ(linkTarget(), oldPage);

    endTurn();
    state->redo();
    // The same object as before the undo, so anything that held on to the installed page still
    // matches.
    EXPECT_EQ(document->page(1), installed);
    EXPECT_EQ(sectionTarget(), installed);
    EXPECT_EQ(linkTarget(), installed);
}

TEST_F(ReplacePageTest, AFileOfSeveralPagesAsksWhichPage)
{
    // More than one page makes the tool ask. The answer " 3 " is trimmed and counts from 1, so the
    // text must say page 3.
    ui.openPanelAnswers = {{files.write(QStringLiteral("Five pages.pdf"), numberedPdf(5, QStringLiteral("Five")))}};
    AlertResponse answer = pressButton(0);
    answer.accessories = {AlertAccessory::textField(QStringLiteral(" 3 "))};
    ui.alertAnswers = {answer};
    replacePage(*state);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Which page of \u201CFive pages.pdf\u201D?"));
    EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("Enter a page number from 1 to 5."));
    EXPECT_TRUE(textAt(1).contains(QStringLiteral("Five page 3")));

    // Cancelled: nothing changes.
    ui.openPanelAnswers = {{files.path(QStringLiteral("Five pages.pdf"))}};
    // The one alert answer was used by the first call, so no page number is supplied for this
    // question. The page installed before has to stay.
    replacePage(*state);
    EXPECT_TRUE(textAt(1).contains(QStringLiteral("Five page 3")));
}

TEST_F(ReplacePageTest, AnUnusableFileIsRefusedAndChangesNothing)
{
    // One file is a real PDF that needs a password, the other is no PDF at all. Both get the same
    // message.
    const QString files_[] = {
        files.write(QStringLiteral("Locked.pdf"), encryptedPdf(QStringLiteral("user"), QStringLiteral("owner"))),
        files.write(QStringLiteral("Text.pdf"), notAPdf()),
    };
    for (const QString &path : files_) {
        // Emptied so that the count below covers this file's alert alone.
        ui.alerts.clear();
        ui.openPanelAnswers = {{path}};
        replacePage(*state);
        ASSERT_EQ(ui.alerts.size(), 1u) << path.toStdString();
        EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Can't Use That File"));
        EXPECT_EQ(ui.alerts[0].informativeText, QStringLiteral("It isn't a readable PDF, or it is password-protected."));
        EXPECT_EQ(document->page(1), oldPage);
    }
    // The history may hold some other step, so the check rules out just one named Replace Page.
    EXPECT_FALSE(tab->history().canUndo() && tab->history().undoActionName() == QStringLiteral("Replace Page"));
}

} // namespace
