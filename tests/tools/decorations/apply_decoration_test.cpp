// Decorations written into the pages of an open document with the real engine: page numbers
// and watermarks found on every page of the saved file by pdftotext and taken away by one
// undo, every refusal leaving the document and its history untouched, rotated pages left
// out with a later notice, and the rewrite notice raised only by a change beyond the runs.

#include "tools/ToolTesting.h"

#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfPageContent.h"
#include "support/EngineTestBasics.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"
#include "tools/Decorations.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;
using Options = DecorationOptions;

namespace {

// Calls applyDecoration on small workspaces and reads its answer: an empty optional means the
// pages were changed, a text is the refusal shown to the user. Around each call the tests compare
// document bytes, page objects, undo history and alerts, and they read saved files back with
// outside tools. endTurn stands between steps wherever a separate undo step or a delayed notice is
// expected. Without the engine the first two tests still run and expect this text, while the
// others need it. The last test turns to fixtures from other PDF producers and compares streams,
// pixels, text and fonts before and after.
const QString kEngineMissing = QStringLiteral(
    "This tool needs the PDFium engine, which could not be loaded. Run scripts/bootstrap to install it and try again.");
// Expected for a watermark, a header or footer slot, a Bates prefix and a title brought in by a
// token alike.
const QString kWesternOnly = QStringLiteral(
    "Only Western European characters can be added with this tool (letters, numbers, common punctuation and "
    "symbols such as € and ©).");

// Builds a document with one line of text on each page. A rotation list shorter than the page
// count leaves the remaining pages upright, so the default gives no rotated page at all.
QByteArray pagesPdf(int count, QList<int> rotations = {})
{
    QList<PageSpec> pages;
    for (int i = 0; i < count; ++i) {
        PageSpec page;
        // The page's own number is in the text, so a saved page can be matched to the page it came
        // from.
        page.lines = {QStringLiteral("Body text of page %1").arg(i + 1)};
        page.rotation = i < rotations.size() ? rotations[i] : 0;
        pages << page;
    }
    return textPdf(pages);
}

// Default settings except for the number format, which gives texts such as "Page 1 of 3".
Options pageOfTotal()
{
    Options options;
    options.numberFormat = Options::NumberFormat::pageOfTotal;
    return options;
}

TEST(ApplyDecoration, PageNumbersAndAWatermarkOnEveryPageOneUndoEach)
{
    ToolWorkspace w(pagesPdf(3));
    ASSERT_TRUE(w.document);
    const QByteArray before = w.bytes();
    // Holding the page objects keeps them alive through the edits, so the later comparison by
    // pointer cannot be fooled by a reused address.
    std::vector<std::shared_ptr<PdfPage>> originals;
    for (int i = 0; i < 3; ++i)
        originals.push_back(w.document->page(i));

    const std::optional<QString> numbered =
        applyDecoration(*w.state, pageOfTotal(), Options::Kind::pageNumbers, QStringLiteral("Add Page Numbers"));
    // Without the engine the call must explain itself and change no byte, and nothing further can
    // be checked.
    if (engineIsAbsentInThisRun()) {
        EXPECT_EQ(numbered, kEngineMissing);
        EXPECT_EQ(w.bytes(), before);
        return;
    }
    ASSERT_EQ(numbered, std::nullopt);
    // Ends the turn so that the watermark becomes an undo step of its own and does not join the
    // page numbers.
    w.endTurn();
    Options watermark;
    ASSERT_EQ(applyDecoration(*w.state, watermark, Options::Kind::watermark, QStringLiteral("Add Watermark")),
              std::nullopt);
    EXPECT_TRUE(w.tab->isDirty());
    EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Add Watermark"));
    EXPECT_FALSE(w.state->rewriteNotice()) << "a faint centred watermark changes well under 15 % of the page";

    // The number sits at the bottom centre, its baseline at the margin.
    for (int i = 0; i < 3; ++i) {
        // The search is literal, and the body line "Body text of page 1" does not match "Page 1 of
        // 3", so the single hit is the stamped number.
        const std::vector<PdfSelection> found =
            w.document->findString(QStringLiteral("Page %1 of 3").arg(i + 1), PdfFindOption::Literal);
        ASSERT_EQ(found.size(), 1u) << i;
        const Rect bounds = found[0].bounds(*w.document->page(i));
        // 306 is the middle of a page 612 wide, and 30 is the default margin. The vertical
        // tolerance is wider because the text's bounds need not start exactly on the baseline.
        EXPECT_NEAR(bounds.midX(), 306, 2);
        EXPECT_NEAR(bounds.minY(), 30, 4);
    }
    const QStringList decorated = pdfTextPages(w.save(QStringLiteral("decorated.pdf")));
    ASSERT_EQ(decorated.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(decorated[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1))) << decorated[i].toStdString();
        // Turned text comes out a letter a line.
        EXPECT_TRUE(withoutSpace(decorated[i]).contains(QStringLiteral("CONFIDENTIAL"))) << decorated[i].toStdString();
        EXPECT_TRUE(decorated[i].contains(QStringLiteral("Body text of page %1").arg(i + 1)));
    }

    w.endTurn();
    // The first undo removes the watermark alone, which leaves the page numbers as the next step
    // to undo.
    w.state->undo();
    EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Add Page Numbers"));
    w.endTurn();
    w.state->undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.document->page(i), originals[std::size_t(i)]) << "undo puts back the very same pages";
    // With both steps undone the document counts as unchanged again, even though a file was saved
    // in between.
    EXPECT_FALSE(w.tab->isDirty());
    const QStringList undone = pdfTextPages(w.save(QStringLiteral("undone.pdf")));
    ASSERT_EQ(undone.size(), 3);
    for (const QString &page : undone) {
        EXPECT_FALSE(withoutSpace(page).contains(QStringLiteral("CONFIDENTIAL")));
        // The leading space and the digit matter: the body line of the third page contains " of
        // page 3" but never " of 3".
        EXPECT_FALSE(page.contains(QStringLiteral(" of 3")));
    }
    w.endTurn();
    // One redo brings back the page numbers only, giving one hit on each of the three pages.
    w.state->redo();
    EXPECT_EQ(w.document->findString(QStringLiteral("of 3"), PdfFindOption::Literal).size(), 3u);
}

TEST(ApplyDecoration, RefusalsLeaveTheDocumentAndHistoryAlone)
{
    // One refusal: the edit is applied to default options, and the text is the answer expected
    // when the engine is present.
    struct Case {
        const char *name;
        Options::Kind kind;
        std::function<void(Options &)> edit;
        QString text;
        // The document's title comes from the file name, which is how a header made of plain
        // letters and a {title} token can still bring in another script.
        const char *fileName = "Report.pdf";
    };
    const Case cases[] = {
        {"Cyrillic watermark", Options::Kind::watermark,
         [](Options &o) { o.watermarkText = QStringLiteral("СЕКРЕТ"); }, kWesternOnly},
        {"Japanese footer", Options::Kind::headerFooter,
         [](Options &o) { o.footerRight = QStringLiteral("東京"); }, kWesternOnly},
        {"Greek Bates prefix", Options::Kind::pageNumbers,
         [](Options &o) {
             o.numberFormat = Options::NumberFormat::bates;
             // The prefix is checked because the format is Bates. The other formats do not use it.
             o.batesPrefix = QStringLiteral("Ω-");
         },
         kWesternOnly},
        // The title the token brings in cannot be written either: refused, never garbled.
        {"title token in another script", Options::Kind::headerFooter,
         [](Options &o) { o.headerLeft = QStringLiteral("{title}, page {page}"); }, kWesternOnly, "Отчёт.pdf"},
        {"blank watermark", Options::Kind::watermark, [](Options &o) { o.watermarkText = QStringLiteral(" \t "); },
         QStringLiteral("Type the watermark text first.")},
        {"empty header", Options::Kind::headerFooter, [](Options &) {},
         QStringLiteral("There is nothing to add — all the text fields are empty.")},
        {"header of spaces", Options::Kind::headerFooter,
         [](Options &o) { o.headerCenter = o.footerLeft = QStringLiteral("   "); },
         QStringLiteral("There is nothing to add — all the text fields are empty.")},
        {"page zero", Options::Kind::pageNumbers,
         [](Options &o) {
             o.scope = Options::PageScope::range;
             // Typed pages count from one, and one bad entry refuses the whole list although page
             // 2 exists.
             o.rangeText = QStringLiteral("0, 2");
         },
         QStringLiteral("Enter pages like 1-3, 5 (this document has 3 pages).")},
        {"backwards range", Options::Kind::pageNumbers,
         [](Options &o) {
             o.scope = Options::PageScope::range;
             // A range that runs backwards is refused, not turned round.
             o.rangeText = QStringLiteral("3-1");
         },
         QStringLiteral("Enter pages like 1-3, 5 (this document has 3 pages).")},
        {"beyond the last page", Options::Kind::pageNumbers,
         [](Options &o) {
             o.scope = Options::PageScope::range;
             o.rangeText = QStringLiteral("4");
         },
         QStringLiteral("Enter pages like 1-3, 5 (this document has 3 pages).")},
        {"13 Bates digits", Options::Kind::pageNumbers,
         [](Options &o) {
             o.numberFormat = Options::NumberFormat::bates;
             // Twelve is the limit and 13 the first count beyond it. It is refused here, although
             // the number text itself would merely be capped at 12 digits.
             o.batesDigits = 13;
         },
         QStringLiteral("Bates numbers can have at most 12 digits.")},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh document, so an unwanted change in one cannot hide in or spoil
        // the next.
        ToolWorkspace w(pagesPdf(3), QString::fromUtf8(c.fileName));
        ASSERT_TRUE(w.document) << c.name;
        const QByteArray before = w.bytes();
        Options options;
        c.edit(options);
        const std::optional<QString> answer = applyDecoration(*w.state, options, c.kind, QStringLiteral("Step"));
        // When the engine is absent its message is expected for every case, so that check comes
        // before the settings are looked at.
        EXPECT_EQ(answer, engineIsAbsentInThisRun() ? kEngineMissing : c.text) << c.name;
        EXPECT_EQ(w.bytes(), before) << c.name;
        // A refusal must not leave an empty step behind either, as the user would then undo
        // nothing.
        EXPECT_FALSE(w.tab->history().undoManager().canUndo()) << c.name;
        EXPECT_FALSE(w.tab->isDirty()) << c.name;
    }

    ToolWorkspace single(pagesPdf(1));
    Options options;
    options.scope = Options::PageScope::range;
    // The same refusal on a one-page document, whose text must say "1 page" in the singular.
    options.rangeText = QStringLiteral("2");
    EXPECT_EQ(applyDecoration(*single.state, options, Options::Kind::pageNumbers, QStringLiteral("Step")),
              engineIsAbsentInThisRun() ? kEngineMissing
                                        : QStringLiteral("Enter pages like 1-3, 5 (this document has 1 page)."));

    const std::shared_ptr<AppState> empty = AppState::create();
    // A missing document is reported before the engine is asked for, so this answer is the same
    // with or without it.
    EXPECT_EQ(applyDecoration(*empty, Options(), Options::Kind::watermark, QStringLiteral("Step")),
              QStringLiteral("No document is open."));
}

TEST(ApplyDecoration, RotatedPagesAreLeftOutAndReportedAfterwards)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "needs the engine; its absence is checked by the refusals";
    ToolWorkspace w(pagesPdf(3, {0, 90, 0}));
    ASSERT_TRUE(w.document);
    const std::shared_ptr<PdfPage> rotated = w.document->page(1);
    Options options;
    // Three pages starting at 7 would carry 7, 8 and 9. The middle one is rotated, so its 8 is
    // left out and the third page still gets 9.
    options.startNumber = 7;
    ASSERT_EQ(applyDecoration(*w.state, options, Options::Kind::pageNumbers, QStringLiteral("Add Page Numbers")),
              std::nullopt);
    EXPECT_TRUE(w.ui.alerts.empty()) << "the notice comes on a later turn";
    w.endTurn();
    ASSERT_EQ(w.ui.alerts.size(), 1u);
    EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("Some Pages Skipped"));
    EXPECT_EQ(w.ui.alerts[0].informativeText, QStringLiteral("1 rotated page(s) were left unchanged."));
    EXPECT_EQ(w.ui.alerts[0].style, AlertStyle::informational);
    // The rotated page must be the very same object, not an equal copy put in its place.
    EXPECT_EQ(w.document->page(1), rotated);
    const QStringList pages = pdfTextPages(w.save(QStringLiteral("numbered.pdf")));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("7")));
    // The body lines hold only the digits 1 to 3, so a 7, 8 or 9 in the text can only come from
    // the decoration.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("8")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("9"))) << "the rotated page used up its number";

    // When the selection holds nothing but rotated pages, the call is refused outright. No notice
    // follows on the next turn, and there is no step to undo.
    ToolWorkspace only(pagesPdf(3, {0, 90, 0}));
    options.scope = Options::PageScope::range;
    options.rangeText = QStringLiteral("2");
    EXPECT_EQ(applyDecoration(*only.state, options, Options::Kind::pageNumbers, QStringLiteral("Add Page Numbers")),
              QStringLiteral("The selected pages are rotated, which this tool can't stamp yet."));
    only.endTurn();
    EXPECT_TRUE(only.ui.alerts.empty());
    EXPECT_FALSE(only.tab->history().undoManager().canUndo());
}

TEST(ApplyDecoration, CurrentPageAndTheRewriteNotice)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "needs the engine; its absence is checked by the refusals";
    ToolWorkspace w(pagesPdf(3));
    ASSERT_TRUE(w.document);
    // Counted from zero, so the current page is the third, which is why the footer below reads
    // 3/3.
    w.tab->setCurrentPageIndex(2);
    Options options;
    options.scope = Options::PageScope::current;
    options.footerCenter = QStringLiteral("© Harbour {page}/{pages} €");
    ASSERT_EQ(applyDecoration(*w.state, options, Options::Kind::headerFooter, QStringLiteral("Add Header & Footer")),
              std::nullopt);
    EXPECT_FALSE(w.state->rewriteNotice()) << "nothing changed outside the footer's band";
    const QStringList pages = pdfTextPages(w.save(QStringLiteral("footer.pdf")));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Harbour")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("© Harbour 3/3 €"))) << pages[2].toStdString();

    // A huge dark watermark across the page changes far more than 15 % of it.
    w.endTurn();
    Options heavy;
    heavy.scope = Options::PageScope::current;
    heavy.watermarkOpacity = 1;
    heavy.watermarkColor = Qt::black;
    // Size 500 against the default 72, and full opacity against 0.2, turn the faint default into
    // one that covers much of the page.
    heavy.watermarkSize = 500;
    heavy.watermarkAngle = 90;
    heavy.watermarkText = QStringLiteral("WWW");
    ASSERT_EQ(applyDecoration(*w.state, heavy, Options::Kind::watermark, QStringLiteral("Add Watermark")),
              std::nullopt);
    EXPECT_TRUE(w.state->rewriteNotice());
}

QMD_ENGINE_ABSENT_PASS(ApplyDecoration)

} // namespace

// Real producers' pages keep their own content byte for byte under every decoration: the
// decoration is drawn by a stream of its own, so nothing outside its band changes.
TEST(ApplyDecoration, ProducersPagesKeepTheirContentUnderEveryDecoration)
{
    QMD_REQUIRE_ENGINE();
    // The pages are 595 by 842 points. With the default margin of 30 and text size of 10, a
    // header's baseline lies at 842 - 30 - 10 = 802, inside the top band that starts at 782. A
    // footer's baseline at 30 lies inside the bottom one.
    constexpr double pageHeight = 842, band = 60;
    Options header;
    header.headerLeft = QStringLiteral("Draft");
    header.footerRight = QStringLiteral("Internal");
    // Each decoration comes with the areas it may touch. The watermark may draw anywhere, so its
    // band is the whole page and the stream and font checks carry the weight for it.
    const struct {
        Options::Kind kind;
        Options options;
        QList<Rect> bands; // where the decoration may draw, page space
    } decorations[] = {
        {Options::Kind::pageNumbers, pageOfTotal(), {Rect(0, 0, 595, band)}},
        {Options::Kind::headerFooter, header, {Rect(0, 0, 595, band), Rect(0, pageHeight - band, 595, band)}},
        {Options::Kind::watermark, Options(), {Rect(0, 0, 595, pageHeight)}},
    };
    for (const char *name : {"bulletin-groff-ghostscript.pdf", "notice-pdftex.pdf", "letter-libreoffice.pdf"}) {
        QFile file(sharedFixturesDir() + QStringLiteral("/producers/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        for (const auto &d : decorations) {
            // Names the fixture and the kind in failure messages, since the checks below are
            // shared by nine combinations.
            SCOPED_TRACE(std::string(name) + " " + std::to_string(int(d.kind)));
            ToolWorkspace w(original, QLatin1String(name));
            ASSERT_TRUE(w.document);
            // Taken from the workspace in the same way as the bytes afterwards, so the comparisons
            // do not depend on how the file on disk was written.
            const QByteArray before = w.bytes();
            ASSERT_EQ(applyDecoration(*w.state, d.options, d.kind, QStringLiteral("Decorate")), std::nullopt);
            const QByteArray after = w.bytes();

            // The page's own streams come first, unchanged; the decoration follows them.
            const std::optional<QList<QByteArray>> oldStreams = PdfPageContent::open(before, 0)->streams();
            const std::optional<QList<QByteArray>> newStreams = PdfPageContent::open(after, 0)->streams();
            ASSERT_TRUE(oldStreams && newStreams);
            // At least one stream must have been added. Otherwise the comparison of the leading
            // streams would also pass for a decoration that wrote nothing.
            ASSERT_GT(newStreams->size(), oldStreams->size());
            EXPECT_EQ(newStreams->mid(0, oldStreams->size()), *oldStreams);

            // No tolerance is given: a single changed pixel outside the bands fails.
            EXPECT_EQ(changedPixelsOutside(outsideRender(before, 0), outsideRender(after, 0), d.bands), 0);
            // The area between the two bands, from 60 up to 782, which is 722 high.
            const Rect body(0, band, 595, pageHeight - 2 * band);
            // The watermark is drawn across this area and adds its own letters to the text there,
            // so only the other two kinds are compared.
            if (d.kind != Options::Kind::watermark)
                EXPECT_EQ(outsideTextIn(after, 0, body, pageHeight), outsideTextIn(before, 0, body, pageHeight));
            const QStringList oldFonts = outsideFonts(before), newFonts = outsideFonts(after);
            // Checked in one direction only: the decoration may bring a font of its own, but none
            // of the page's fonts may disappear.
            for (const QString &font : oldFonts)
                EXPECT_TRUE(newFonts.contains(font)) << font.toStdString();
        }
    }
}
