// Find and Replace through its dialog on documents opened in a window's workspace, with the
// real engine: what is replaced with and without matching case, how matches are counted and
// reported, what is never replaced (rotated pages, wrapped paragraphs), one undo for the run,
// and the job cap that leaves later pages for a second run.

#include "tools/ToolTesting.h"

#include "platform/pdf/PdfPage.h"
#include "support/EngineTestBasics.h"
#include "support/HandWrittenPdf.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"
#include "engine/EditableComponent.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/PDFiumTextRuns.h"
#include "tools/FindReplace.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Every word of `before` found again in `after` (on its own line when `sameLine`) stands where it
// stood, or `movedBy` to the right; a word not found again was replaced.
void expectWordsInPlace(const QList<OutsideWord> &before, const QList<OutsideWord> &after,
                        const std::map<QString, double> &movedBy, bool sameLine)
{
    for (const OutsideWord &was : before) {
        const auto now = std::find_if(after.begin(), after.end(), [&](const OutsideWord &word) {
            return word.text == was.text
                && (!sameLine || std::abs(word.box.center().y() - was.box.center().y()) < 1);
        });
        if (now == after.end())
            continue;
        const auto moved = movedBy.find(was.text);
        EXPECT_NEAR(now->box.left() - was.box.left(), moved == movedBy.end() ? 0.0 : moved->second, 0.1)
            << was.text.toStdString();
    }
}

// The dialog answered with "Replace All" and these fields.
AlertResponse replaceAll(const QString &find, const QString &replacement, bool matchCase)
{
    AlertResponse response = pressButton(0);
    response.accessories = {AlertAccessory::textField(find), AlertAccessory::textField(replacement),
                            AlertAccessory::checkBox(QStringLiteral("Match case"), matchCase)};
    return response;
}

QByteArray fruitPdf(QList<int> rotations = {0})
{
    QList<PageSpec> pages;
    for (const int rotation : rotations) {
        PageSpec page;
        page.rotation = rotation;
        page.lines = {QStringLiteral("Apple pie and apple tart"), QStringLiteral("APPLE juice"), QString(),
                      QString(), QStringLiteral("aaaa")};
        pages << page;
    }
    return textPdf(pages);
}

struct RunResult {
    QString reportTitle;
    QString reportText;
    QStringList pages; // pdftotext of the saved result
};

// Waits for the workspace's Replace All to end (its report comes then).
::testing::AssertionResult replaceEnded(AppState &state)
{
    if (QTest::qWaitFor([&] { return !isReplaceRunning(state); }, 300000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Replace All is still running";
}

// Runs the command with the dialog answered, returns the last alert and the saved text.
RunResult runCommand(ToolWorkspace &w, const AlertResponse &dialog)
{
    w.ui.alerts.clear();
    w.ui.alertAnswers = {dialog};
    findAndReplace(*w.state);
    EXPECT_TRUE(replaceEnded(*w.state));
    RunResult run;
    if (!w.ui.alerts.empty()) {
        run.reportTitle = w.ui.alerts.back().messageText;
        run.reportText = w.ui.alerts.back().informativeText;
    }
    run.pages = pdfTextPages(w.save(QStringLiteral("replaced.pdf")));
    return run;
}

class FindReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "needs the engine; its absence has its own test";
    }
};

TEST_F(FindReplace, ReplacesWithAndWithoutMatchingCase)
{
    struct Case {
        const char *find;
        const char *replacement;
        bool matchCase;
        const char *report;
        QStringList present, absent;
    };
    const Case cases[] = {
        {"Apple", "Pear", false, "Replaced 3 occurrences on 1 page.",
         {QStringLiteral("Pear pie and Pear tart"), QStringLiteral("Pear juice")}, {QStringLiteral("pple")}},
        {"Apple", "Pear", true, "Replaced 1 occurrence on 1 page.",
         {QStringLiteral("Pear pie and apple tart"), QStringLiteral("APPLE juice")}, {}},
        {"Apple", "apple", true, "Replaced 1 occurrence on 1 page.", {QStringLiteral("apple pie and apple tart")}, {}},
        {"aa", "b", true, "Replaced 2 occurrences on 1 page.", {QStringLiteral("bb")}, {QStringLiteral("aaaa")}},
        {" pie", "", false, "Replaced 1 occurrence on 1 page.", {QStringLiteral("Apple and apple tart")},
         {QStringLiteral("pie")}},
        {" and ", "&", true, "Replaced 1 occurrence on 1 page.", {QStringLiteral("Apple pie&apple tart")}, {}},
    };
    for (const Case &c : cases) {
        ToolWorkspace w(fruitPdf());
        ASSERT_TRUE(w.document);
        const RunResult run = runCommand(w, replaceAll(QString::fromUtf8(c.find), QString::fromUtf8(c.replacement), c.matchCase));
        EXPECT_EQ(run.reportTitle, QStringLiteral("Find and Replace")) << c.find;
        EXPECT_EQ(run.reportText.toStdString(), c.report) << c.find;
        ASSERT_EQ(run.pages.size(), 1) << c.find;
        for (const QString &text : c.present)
            EXPECT_TRUE(run.pages[0].contains(text)) << c.find << ": " << run.pages[0].toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(run.pages[0].contains(text)) << c.find << ": " << run.pages[0].toStdString();
        EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Replace All"));
        EXPECT_TRUE(w.tab->isDirty());
    }
}

// A line in a Type 3 font whose glyphs paint a tall box below their own small box, over a line
// of other text drawn before it. Replacing the line's words takes the box away and shows the
// other line where it was covered. Its font can't set the new words and its glyphs can't be
// set again as they stood, so the match is left and the document stays exactly as it was.
TEST_F(FindReplace, AReplacementThatWouldDisturbOtherTextIsRefused)
{
    const QByteArray content = "BT /F1 10 Tf 72 620 Td (Other words stay) Tj ET BT /F2 24 Tf 72 700 Td (AB) Tj ET";
    const QByteArray glyph = "800 0 0 0 750 750 d1 0 -5000 750 5750 re f";
    const auto stream = [](const QByteArray &bytes) {
        return "<< /Length " + QByteArray::number(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
    };
    ToolWorkspace w(pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        stream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A 7 0 R /B 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /A /B] >> "
        "/FirstChar 65 /LastChar 66 /Widths [800 800] /Resources << >> >>",
        stream(glyph),
    }));
    ASSERT_TRUE(w.document);
    const QByteArray before = w.bytes();
    const RunResult run = runCommand(w, replaceAll(QStringLiteral("AB"), QStringLiteral("Pear"), false));
    EXPECT_EQ(run.reportTitle, QStringLiteral("Nothing Replaced"));
    EXPECT_EQ(run.reportText,
              QStringLiteral("1 match was not replaced because the new text has letters the document's font doesn't "
                             "have. Use the Edit Text tool for those."));
    EXPECT_EQ(w.bytes(), before);
    EXPECT_FALSE(w.tab->isDirty());
    ASSERT_EQ(run.pages.size(), 1);
    EXPECT_FALSE(run.pages[0].contains(QStringLiteral("Pear")));
}

// A line set in one piece and a line set in three, each piece placed on its own, in a
// standard font. Replace All changes a ragged line as its producer would set it: the words
// after a match move along by its change of width, keeping their gaps, whichever piece they
// are in, and a match reaching across two pieces is replaced too. Words before a match keep
// their places.
TEST_F(FindReplace, ReplaceAllWritesOnlyTheMatchedGlyphs)
{
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Alpha beta gamma) Tj ET\n"
                               "BT /F1 12 Tf 72 660 Td (Delta) Tj ET BT /F1 12 Tf 105 660 Td (beta) Tj ET "
                               "BT /F1 12 Tf 135 660 Td (omega) Tj ET";
    const QByteArray pdf = pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    // Helvetica at 12 pt: "beta" is 23.352 wide; "betabeta" twice that.
    const struct {
        const char *find, *replacement;
        QString report;
        QStringList words;                   // pdftotext's words afterwards, in reading order
        std::map<QString, double> movedBy;   // words that move right, by how much; others stay
    } cases[] = {
        {"beta", "be", QStringLiteral("Replaced 2 occurrences on 1 page."),
         {"Alpha", "be", "gamma", "Delta", "be", "omega"},
         {{QStringLiteral("gamma"), -10.008}, {QStringLiteral("omega"), -10.008}}},
        {"beta", "betabeta", QStringLiteral("Replaced 2 occurrences on 1 page."),
         {"Alpha", "betabeta", "gamma", "Delta", "betabeta", "omega"},
         {{QStringLiteral("gamma"), 23.352}, {QStringLiteral("omega"), 23.352}}},
        {"a b", "a-b", QStringLiteral("Replaced 2 occurrences on 1 page."), {"Alpha-beta", "gamma", "Delta-beta", "omega"},
         {{QStringLiteral("gamma"), 0.66}, {QStringLiteral("omega"), -0.996}}},
    };
    QTemporaryDir folder;
    QFile original(folder.filePath(QStringLiteral("original.pdf")));
    ASSERT_TRUE(original.open(QIODevice::WriteOnly) && original.write(pdf) == pdf.size());
    original.close();
    const OutsidePage before = readOutside(original.fileName(), 0);
    ASSERT_TRUE(before.read);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.replacement);
        ToolWorkspace w(pdf);
        ASSERT_TRUE(w.document);
        const RunResult run = runCommand(w, replaceAll(QString::fromUtf8(c.find), QString::fromUtf8(c.replacement), true));
        EXPECT_EQ(run.reportText.toStdString(), c.report.toStdString());
        const OutsidePage after = readOutside(w.files.path(QStringLiteral("replaced.pdf")), 0);
        ASSERT_TRUE(after.read);
        QStringList words;
        for (const OutsideWord &word : after.words)
            words << word.text;
        EXPECT_EQ(words.join(QLatin1Char(' ')).toStdString(), c.words.join(QLatin1Char(' ')).toStdString());
        expectWordsInPlace(before.words, after.words, c.movedBy, true);
        EXPECT_EQ(outsideFonts(w.bytes()), outsideFonts(pdf));
    }
}

// `text` shown glyph by glyph with `spacing` (thousandths of the size) between every two.
QByteArray trackedArray(const QByteArray &text, int spacing)
{
    QByteArray array = "[";
    for (qsizetype i = 0; i < text.size(); ++i)
        array += (i > 0 ? ' ' + QByteArray::number(spacing) + ' ' : QByteArray()) + '(' + text.at(i) + ')';
    return array + "] TJ";
}

// What lies next to or over a match's glyphs in Helvetica at 12 pt ("beta" 23.352 wide,
// "atebat" 33.36, "i" 2.664, "." and "!" 3.336). A replaced match keeps the tracking of its
// letters, so what follows in its piece moves by exactly the new letters' width, tracking
// included; a longer word that would leave less than a word gap before the next piece (the
// words would read as one) or move glyphs that another piece is drawn over is left and
// reported, and nothing moves.
TEST_F(FindReplace, ReplaceAllLeavesAMatchThatWouldCloseAGapOrSlideFromUnderOtherText)
{
    const QString leftAlone = QStringLiteral(
        "1 match was not replaced because the new text would not fit on its line without moving other words onto "
        "other content or changing them. Use the Edit Text tool for those.");
    const QString drawnOver = QStringLiteral("1 match was not replaced because the new text would have been drawn over "
                                             "other words or content. Use the Edit Text tool for those.");
    const struct {
        const char *name;
        QByteArray content;
        const char *find, *replacement;
        QString report;                      // empty: nothing replaced, the document as it was
        QStringList words;                   // pdftotext's words of a replacement, in reading order
        std::map<QString, double> movedBy;   // words that move right, by how much; others stay
        QByteArray annotation;               // one annotation of the page, when given
    } cases[] = {
        {"tracked letters", "BT /F1 12 Tf 72 700 Td " + trackedArray("Alpha beta: gamma", -50) + " ET", "beta",
         "atebat", QStringLiteral("Replaced 1 occurrence on 1 page."), {"Alpha", "atebat:", "gamma"},
         {{QStringLiteral("gamma"), 33.36 - 23.352 + 2 * 0.6}}, {}},
        // A ragged line keeps its gaps and grows along the free page, whatever the gap was.
        {"a word gap kept", "BT /F1 12 Tf 72 700 Td (beta) Tj ET BT /F1 12 Tf 101.352 700 Td (gamma) Tj ET", "beta",
         "betai", QStringLiteral("Replaced 1 occurrence on 1 page."), {"betai", "gamma"},
         {{QStringLiteral("gamma"), 2.664}}, {}},
        {"a narrow word gap kept", "BT /F1 12 Tf 72 700 Td (beta) Tj ET BT /F1 12 Tf 98.352 700 Td (gamma) Tj ET",
         "beta", "betai", QStringLiteral("Replaced 1 occurrence on 1 page."), {"betai", "gamma"},
         {{QStringLiteral("gamma"), 2.664}}, {}},
        {"a longer word under other text", "BT /F1 12 Tf 72 700 Td (beta!) Tj ET BT /F1 12 Tf 95.352 700 Td (.) Tj ET",
         "beta", "betabeta", {}, {}, {}, {}},
        {"a shorter word under other text", "BT /F1 12 Tf 72 700 Td (beta!) Tj ET BT /F1 12 Tf 95.352 700 Td (.) Tj ET",
         "beta", "be", {}, {}, {}, {}},
        // A label whose colon would slide under the form field right after it, and one with
        // room before its field.
        {"a word pushed under a form field", "BT /F1 12 Tf 72 700 Td (beta: ) Tj ET", "beta", "betabeta",
         QStringLiteral("drawn over"), {}, {},
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Pin) /F 4 /Rect [104 696 300 712] /V (1234) >>"},
        {"a form field further along", "BT /F1 12 Tf 72 700 Td (beta: ) Tj ET", "beta", "betabeta",
         QStringLiteral("Replaced 1 occurrence on 1 page."), {"betabeta:"}, {{QStringLiteral("beta:"), 0}},
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Pin) /F 4 /Rect [160 696 300 712] /V (1234) >>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >>" + QByteArray(c.annotation.isEmpty() ? "" : " /Annots [6 0 R]")
                + " >>",
            "<< /Length " + QByteArray::number(c.content.size()) + " >>\nstream\n" + c.content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        };
        if (!c.annotation.isEmpty())
            objects.append(c.annotation);
        const QByteArray pdf = pdfFromObjects(objects);
        QTemporaryDir folder;
        QFile original(folder.filePath(QStringLiteral("original.pdf")));
        ASSERT_TRUE(original.open(QIODevice::WriteOnly) && original.write(pdf) == pdf.size());
        original.close();
        const OutsidePage before = readOutside(original.fileName(), 0);
        ASSERT_TRUE(before.read);
        ToolWorkspace w(pdf);
        ASSERT_TRUE(w.document);
        const QByteArray opened = w.bytes();
        const RunResult run = runCommand(w, replaceAll(QString::fromUtf8(c.find), QString::fromUtf8(c.replacement), true));
        QStringList wordsBefore, words;
        for (const OutsideWord &word : before.words)
            wordsBefore << word.text;
        const bool left = c.report.isEmpty() || c.report == QStringLiteral("drawn over");
        if (left) {
            EXPECT_EQ(run.reportTitle.toStdString(), "Nothing Replaced");
            EXPECT_EQ(run.reportText.toStdString(), c.report.isEmpty() ? leftAlone.toStdString() : drawnOver.toStdString());
            EXPECT_TRUE(w.bytes() == opened) << "the document was changed";
        } else {
            EXPECT_EQ(run.reportText.toStdString(), c.report.toStdString());
        }
        const OutsidePage after = readOutside(w.files.path(QStringLiteral("replaced.pdf")), 0);
        ASSERT_TRUE(after.read);
        for (const OutsideWord &word : after.words)
            words << word.text;
        EXPECT_EQ(words.join(QLatin1Char(' ')).toStdString(),
                  (left ? wordsBefore : c.words).join(QLatin1Char(' ')).toStdString());
        expectWordsInPlace(before.words, after.words, c.movedBy, false);
        EXPECT_EQ(outsideFonts(w.bytes()), outsideFonts(pdf));
    }
}

// One page of "beta" for each way a match of it can end when it becomes "betai":
//  - replaced: the word alone on its line in Helvetica 12;
//  - rotated: the same on a page turned by 90 degrees, which is never searched for jobs;
//  - notFitting: the word ends a point short of the page's right edge, and the new letter would
//    run off the page;
//  - unreadable: the line's other word holds a glyph whose text reads as a control code;
//  - damaging: the word in a Type 3 font whose "i" claims a small box but paints a tall bar
//    down over the word "Oh", drawn earlier in another place of the page.
enum class BetaPage { replaced, rotated, notFitting, unreadable, damaging };

QByteArray betaPagesPdf(const QList<BetaPage> &kinds)
{
    const auto stream = [](const QByteArray &bytes) {
        return "<< /Length " + QByteArray::number(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
    };
    QByteArray widths; // Type 3 widths of codes 97 ("a") to 116 ("t")
    for (char code = 'a'; code <= 't'; ++code)
        widths += QByteArray::number(code == 'i' ? 500 : QByteArray("abet").contains(code) ? 800 : 0) + ' ';
    QByteArray kids;
    for (qsizetype k = 0; k < kinds.size(); ++k)
        kids += QByteArray::number(9 + 2 * k) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kinds.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 5 0 R >>",
        stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
               "1 begincodespacerange <00> <FF> endcodespacerange\n"
               "2 beginbfrange <20> <7D> <0020> <7E> <7E> <0001> endbfrange\n"
               "endcmap CMapName currentdict /CMap defineresource pop end end"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 7 0 R /b 7 0 R /e 7 0 R /t 7 0 R /i 8 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a /b 101 /e 105 /i 116 /t] >> "
        "/FirstChar 97 /LastChar 116 /Widths [" + widths + "] /Resources << >> >>",
        stream("800 0 0 0 750 750 d1 0 0 750 750 re f"),
        stream("500 0 0 0 400 750 d1 0 -5000 400 5750 re f"),
    };
    for (const BetaPage kind : kinds) {
        QByteArray content = "BT /F1 12 Tf 72 700 Td (beta) Tj ET";
        if (kind == BetaPage::notFitting)
            content = "BT /F1 12 Tf 588 700 Td (beta) Tj ET";
        else if (kind == BetaPage::unreadable)
            content = "BT /F9 12 Tf 72 700 Td (Code~ beta) Tj ET";
        else if (kind == BetaPage::damaging)
            content = "BT /F1 8 Tf 150 620 Td (Oh) Tj ET BT /F2 24 Tf 72 700 Td (beta) Tj ET";
        const qsizetype at = objects.size() + 1;
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(at + 1)
                       + " 0 R /Resources << /Font << /F1 3 0 R /F9 4 0 R /F2 6 0 R >> >>"
                       + (kind == BetaPage::rotated ? " /Rotate 90" : "") + " >>"
                << stream(content);
    }
    return pdfFromObjects(objects);
}

// Every match that is left is counted once, under why it was left, and each reason has a
// paragraph of its own; a run where every changed page would be damaged says so first and
// then why the other matches were left. Nothing but the replaced page changes.
TEST_F(FindReplace, EachLeftMatchIsReportedUnderWhyItWasLeft)
{
    const QString other = QStringLiteral(
        "1 other match could not be replaced automatically (scanned or rotated pages, paragraphs that wrap across "
        "lines, or pages where replacing would have damaged other text). Use the Edit Text tool for those.");
    const QString notFitting = QStringLiteral(
        "1 match was not replaced because the new text would not fit on its line without moving other words onto "
        "other content or changing them. Use the Edit Text tool for those.");
    const QString unreadable = QStringLiteral(
        "1 match was not replaced because its line couldn't be read or written. Use the Edit Text tool for those.");
    const QString damaging = QStringLiteral("1 match was not replaced because replacing it would have damaged other "
                                            "text on the page. Use the Edit Text tool for those.");
    const QString allDamaged = QStringLiteral("Replacing the text would have damaged other text on the page (empty "
                                              "boxes or missing letters), so the document was left exactly as it was.");
    using K = BetaPage;
    const struct {
        const char *name;
        QList<BetaPage> pages;
        QString title;
        QStringList paragraphs;
    } cases[] = {
        {"one of each", {K::replaced, K::rotated, K::notFitting, K::unreadable, K::damaging},
         QStringLiteral("Find and Replace"),
         {QStringLiteral("Replaced 1 occurrence on 1 page."), other, notFitting, unreadable, damaging}},
        {"none replaced", {K::unreadable, K::rotated, K::notFitting}, QStringLiteral("Nothing Replaced"),
         {other, notFitting, unreadable}},
        {"only damage", {K::damaging}, QStringLiteral("Nothing Replaced"), {allDamaged}},
        {"damage and an unreadable line", {K::damaging, K::unreadable}, QStringLiteral("Nothing Replaced"),
         {allDamaged, unreadable}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolWorkspace w(betaPagesPdf(c.pages));
        ASSERT_TRUE(w.document);
        ASSERT_EQ(w.document->findString(QStringLiteral("beta"), PdfFindOption::Literal).size(),
                  std::size_t(c.pages.size()));
        std::vector<std::shared_ptr<PdfPage>> before;
        for (int i = 0; i < w.document->pageCount(); ++i)
            before.push_back(w.document->page(i));
        const RunResult run = runCommand(w, replaceAll(QStringLiteral("beta"), QStringLiteral("betai"), true));
        EXPECT_EQ(run.reportTitle, c.title);
        EXPECT_EQ(run.reportText.toStdString(), c.paragraphs.join(QStringLiteral("\n\n")).toStdString());
        ASSERT_EQ(run.pages.size(), c.pages.size());
        for (qsizetype i = 0; i < c.pages.size(); ++i) {
            const bool replaced = c.pages[i] == BetaPage::replaced;
            EXPECT_EQ(run.pages[i].contains(QStringLiteral("betai")), replaced) << run.pages[i].toStdString();
            EXPECT_EQ(w.document->page(int(i)) == before[std::size_t(i)], !replaced) << "page " << i;
        }
        EXPECT_EQ(w.tab->history().undoManager().canUndo(), c.title == QStringLiteral("Find and Replace"));
    }
}

TEST_F(FindReplace, DialogAnswersThatChangeNothing)
{
    struct Case {
        const char *name;
        AlertResponse dialog;
        QStringList alerts; // titles after the dialog's own
    };
    const Case cases[] = {
        {"cancelled", pressButton(1), {}},
        {"spaces and tabs only", replaceAll(QStringLiteral(" \t "), QStringLiteral("x"), false), {}},
        {"same text", replaceAll(QStringLiteral("Apple"), QStringLiteral("Apple"), false),
         {QStringLiteral("Nothing to Change")}},
        {"not in the document", replaceAll(QStringLiteral("Banana"), QStringLiteral("Kiwi"), false),
         {QStringLiteral("Nothing Replaced")}},
    };
    for (const Case &c : cases) {
        ToolWorkspace w(fruitPdf());
        const QByteArray before = w.bytes();
        w.ui.alertAnswers = {c.dialog};
        findAndReplace(*w.state);
        ASSERT_TRUE(replaceEnded(*w.state)) << c.name;
        ASSERT_GE(w.ui.alerts.size(), 1u) << c.name;
        EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("Find and Replace")) << c.name;
        ASSERT_EQ(w.ui.alerts[0].accessories.size(), 3u);
        EXPECT_EQ(w.ui.alerts[0].accessories[0].placeholder, QStringLiteral("Find"));
        EXPECT_EQ(w.ui.alerts[0].accessories[1].placeholder, QStringLiteral("Replace with"));
        EXPECT_FALSE(w.ui.alerts[0].accessories[2].checked) << "Match case starts off";
        EXPECT_EQ(w.ui.alerts[0].buttons, (QStringList{QStringLiteral("Replace All"), QStringLiteral("Cancel")}));
        QStringList after = w.ui.alertTitles();
        after.removeFirst();
        EXPECT_EQ(after, c.alerts) << c.name;
        EXPECT_EQ(w.bytes(), before) << c.name;
        EXPECT_FALSE(w.tab->history().undoManager().canUndo()) << c.name;
    }
    ToolWorkspace w(fruitPdf());
    w.ui.alertAnswers = {replaceAll(QStringLiteral("Banana"), QStringLiteral("Kiwi"), false)};
    findAndReplace(*w.state);
    ASSERT_TRUE(replaceEnded(*w.state));
    EXPECT_EQ(w.ui.alerts.back().informativeText, QStringLiteral("\"Banana\" was not found in this document."));
    EXPECT_EQ(w.ui.alerts.back().style, AlertStyle::informational);

    const std::shared_ptr<AppState> empty = AppState::create();
    ScriptedUi ui;
    findAndReplace(*empty);
    EXPECT_TRUE(ui.alerts.empty()) << "no document, no dialog";
}

TEST_F(FindReplace, RotatedPagesAreCountedButNotReplaced)
{
    {
        ToolWorkspace w(fruitPdf({90}));
        const QByteArray before = w.bytes();
        const RunResult run = runCommand(w, replaceAll(QStringLiteral("apple"), QStringLiteral("pear"), false));
        EXPECT_EQ(run.reportTitle, QStringLiteral("Nothing Replaced"));
        EXPECT_EQ(run.reportText,
                  QStringLiteral("\"apple\" appears 3 times, but not in text that can be replaced automatically "
                                 "(scanned pages, rotated pages, or paragraphs that wrap across lines). Use the Edit "
                                 "Text tool on those."));
        EXPECT_EQ(w.bytes(), before);
    }
    // Three replaced on the upright page, three left on the turned one: one undo restores all.
    ToolWorkspace w(fruitPdf({0, 90, 0}));
    const std::vector<std::shared_ptr<PdfPage>> originals = {w.document->page(0), w.document->page(1),
                                                             w.document->page(2)};
    const RunResult run = runCommand(w, replaceAll(QStringLiteral("apple"), QStringLiteral("pear"), false));
    EXPECT_EQ(run.reportText,
              QStringLiteral("Replaced 6 occurrences on 2 pages.\n\n3 other matches could not be replaced "
                             "automatically (scanned or rotated pages, paragraphs that wrap across lines, or pages "
                             "where replacing would have damaged other text). Use the Edit Text tool for those."));
    ASSERT_EQ(run.pages.size(), 3);
    EXPECT_TRUE(run.pages[1].contains(QStringLiteral("pple")));
    EXPECT_FALSE(run.pages[2].contains(QStringLiteral("pple")));
    EXPECT_EQ(w.document->page(1), originals[1]) << "the turned page is not swapped";

    w.endTurn();
    w.state->undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.document->page(i), originals[std::size_t(i)]);
    EXPECT_EQ(w.document->findString(QStringLiteral("apple"), PdfFindOption::CaseInsensitive).size(), 9u);
    EXPECT_FALSE(w.tab->isDirty());
    w.endTurn();
    w.state->redo();
    EXPECT_EQ(w.document->findString(QStringLiteral("pear"), PdfFindOption::CaseInsensitive).size(), 6u);
}

// Tall pages of `blocks` separate one-line blocks "Lantern n", each its own job.
QByteArray lanternPdf(int pageCount, int blocks)
{
    QList<PageSpec> pages;
    for (int p = 0; p < pageCount; ++p) {
        PageSpec page;
        page.height = 144 + blocks * 3 * kTextLeading;
        for (int b = 0; b < blocks; ++b)
            page.lines << QStringLiteral("Lantern %1").arg(b) << QString() << QString();
        pages << page;
    }
    return textPdf(pages);
}

TEST_F(FindReplace, StopsCollectingAfterTheJobCapAndLeavesTheRestForASecondRun)
{
    // 100 jobs a page: the count first passes 800 on the ninth page, so the tenth is not searched.
    ToolWorkspace w(lanternPdf(10, 100));
    ASSERT_TRUE(w.document);
    const std::shared_ptr<PdfPage> tenth = w.document->page(9);
    const RunResult first = runCommand(w, replaceAll(QStringLiteral("Lantern"), QStringLiteral("Lamp"), true));
    EXPECT_EQ(first.reportText,
              QStringLiteral("Replaced 900 occurrences on 9 pages.\n\nReplace All stopped early, after more than 800 "
                             "blocks of text. 100 matches on later pages were left for a second run: choose Replace "
                             "All again to replace them."));
    EXPECT_EQ(w.document->page(9), tenth);
    ASSERT_EQ(first.pages.size(), 10);
    EXPECT_FALSE(first.pages[8].contains(QStringLiteral("Lantern")));
    EXPECT_TRUE(first.pages[9].contains(QStringLiteral("Lantern 99")));

    w.endTurn();
    const RunResult second = runCommand(w, replaceAll(QStringLiteral("Lantern"), QStringLiteral("Lamp"), true));
    EXPECT_EQ(second.reportText, QStringLiteral("Replaced 100 occurrences on 1 page."));
    ASSERT_EQ(second.pages.size(), 10);
    EXPECT_FALSE(second.pages[9].contains(QStringLiteral("Lantern")));
}

TEST(FindReplaceLines, WrappedParagraphsAreSkippedLinesReplacedOneByOne)
{
    struct Case {
        const char *name;
        const char *text;
        int lineRects;
        std::optional<QStringList> lines;
        int occurrences;
    };
    const Case cases[] = {
        {"three lines, three rectangles", "red fox\nred hen\nblue jay", 3,
         QStringList{QStringLiteral("tan fox"), QStringLiteral("tan hen"), QStringLiteral("blue jay")}, 2},
        {"wrapped: two lines of text over three rectangles", "red fox red\nhen blue jay", 3, std::nullopt, 0},
        {"one line never counts as wrapped", "red fox", 0, QStringList{QStringLiteral("tan fox")}, 1},
        {"one line, one rectangle", "red red red", 1, QStringList{QStringLiteral("tan tan tan")}, 3},
        {"a match across the line break is not replaced", "fox red\nhen", 2,
         QStringList{QStringLiteral("fox tan"), QStringLiteral("hen")}, 1},
        {"no match", "blue jay", 1, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        EditableComponent block(EditableComponentKind::text, EditableComponentSource::textLayer);
        block.text = QString::fromUtf8(c.text);
        for (int i = 0; i < c.lineRects; ++i)
            block.lines << Rect(72, 700 - 16 * i, 100, 12);
        const std::optional<ReplacedLines> replaced =
            replacedLines(block, QStringLiteral("red"), QStringLiteral("tan"), Qt::CaseSensitive);
        ASSERT_EQ(replaced.has_value(), c.lines.has_value()) << c.name;
        if (replaced) {
            EXPECT_EQ(replaced->lines, *c.lines) << c.name;
            EXPECT_EQ(replaced->occurrences, c.occurrences) << c.name;
        }
    }
}

// The letter of the shared fixtures, in four subset fonts, as a person would use the command.
TEST_F(FindReplace, ALetterInSubsetFontsKeepsItsFontsAndUndoPutsItBack)
{
    const QString path = validFixture(QStringLiteral("letter-cairo-subset-fonts.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ToolWorkspace w(file.readAll(), QStringLiteral("Letter.pdf"));
    ASSERT_TRUE(w.document);
    const std::shared_ptr<PdfPage> original = w.document->page(0);
    const QImage originalRender = original->render(PdfRenderOptions::atScale(1));
    // "ing" stands three times, each inside one of the letter's two paragraphs that run over
    // two lines; "ung" is in letters the subsets hold (capitals they lack would leave the
    // kerned lines alone: set again, their other words would move).
    const RunResult run = runCommand(w, replaceAll(QStringLiteral("ing"), QStringLiteral("ung"), true));
    EXPECT_EQ(run.reportTitle, QStringLiteral("Find and Replace"));
    EXPECT_EQ(run.reportText, QStringLiteral("Replaced 3 occurrences on 1 page."));
    ASSERT_EQ(run.pages.size(), 1);
    for (const char *word : {"returnung", "bindung", "readung-room"})
        EXPECT_TRUE(run.pages[0].contains(QString::fromUtf8(word))) << word << ": " << run.pages[0].toStdString();
    EXPECT_FALSE(run.pages[0].contains(QStringLiteral("ing"))) << run.pages[0].toStdString();
    EXPECT_TRUE(run.pages[0].contains(QStringLiteral("folded plates are back in their sleeves.")));

    const ToolResult fonts = runTool(QStringLiteral("pdffonts"), {w.files.path(QStringLiteral("replaced.pdf"))});
    ASSERT_TRUE(fonts.available) << "pdffonts is needed to read the saved fonts";
    EXPECT_EQ(fonts.exitCode, 0) << fonts.output.toStdString();
    for (const char *font : {"+LiberationSans-Bold ", "+LiberationSans ", "+LiberationSerif ", "+LiberationSerif-Italic "})
        EXPECT_TRUE(fonts.output.contains(font)) << font << "\n" << fonts.output.toStdString();

    w.endTurn();
    w.state->undo();
    // The very page object comes back; the saved file reads and draws as the original.
    EXPECT_EQ(w.document->page(0), original);
    EXPECT_EQ(w.document->page(0)->render(PdfRenderOptions::atScale(1)), originalRender);
    EXPECT_EQ(pdfTextPages(w.save(QStringLiteral("undone.pdf"))), pdfTextPages(path));
    EXPECT_FALSE(w.tab->isDirty());
}

// A job that fails between jobs that take: a page whose line holds glyphs whose text can't be
// read stands between two pages of plain text. Both plain pages are replaced; the page
// between reads and draws exactly as it did.
TEST_F(FindReplace, AFailedJobBetweenOthersLeavesItsPageAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PageSpec plain;
    plain.lines = {QStringLiteral("Code MRXIVZEP on file"), QString(), QStringLiteral("Checked twice")};
    const QString plainPath = dir.filePath(QStringLiteral("plain.pdf"));
    QFile plainFile(plainPath);
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.write(textPdf({plain, plain}));
    plainFile.close();
    const QString merged = dir.filePath(QStringLiteral("merged.pdf"));
    const ToolResult qpdf = runTool(QStringLiteral("qpdf"),
                                    {QStringLiteral("--empty"), QStringLiteral("--pages"), plainPath, QStringLiteral("1"),
                                     sharedFixturesDir() + QStringLiteral("/realworld/issue5501.pdf"), QStringLiteral("1"),
                                     plainPath, QStringLiteral("2"), QStringLiteral("--"), merged});
    ASSERT_TRUE(qpdf.available) << "qpdf is needed to put the pages together";
    ASSERT_EQ(qpdf.exitCode, 0) << qpdf.output.toStdString();
    QFile mergedFile(merged);
    ASSERT_TRUE(mergedFile.open(QIODevice::ReadOnly));
    const QByteArray before = mergedFile.readAll();

    ToolWorkspace w(before, QStringLiteral("Merged.pdf"));
    ASSERT_TRUE(w.document);
    ASSERT_EQ(w.document->pageCount(), 3);
    const RunResult run = runCommand(w, replaceAll(QStringLiteral("MRXIVZEP"), QStringLiteral("PEZVIXRM"), true));
    EXPECT_TRUE(run.reportText.startsWith(QStringLiteral("Replaced 2 occurrences on 2 pages.")))
        << run.reportText.toStdString();
    const QByteArray after = w.bytes();
    for (const int page : {0, 2}) {
        EXPECT_EQ(wordsOf(outsideLayoutText(after, page)),
                  wordsOf(outsideLayoutText(before, page).replace(QStringLiteral("MRXIVZEP"), QStringLiteral("PEZVIXRM"))))
            << "page " << page;
    }
    EXPECT_EQ(outsideLayoutText(after, 1), outsideLayoutText(before, 1));
    EXPECT_EQ(outsideRender(after, 1), outsideRender(before, 1));
}

TEST(FindReplaceCounting, NonOverlappingMatchesLeftToRight)
{
    struct Case {
        const char *line, *find;
        Qt::CaseSensitivity sensitivity;
        int count;
    };
    const Case cases[] = {
        {"aaaa", "aa", Qt::CaseSensitive, 2}, {"aaa", "aa", Qt::CaseSensitive, 1},
        {"Apple APPLE apple", "apple", Qt::CaseInsensitive, 3}, {"Apple APPLE apple", "apple", Qt::CaseSensitive, 1},
        {"abc", "", Qt::CaseSensitive, 0}, {"", "a", Qt::CaseSensitive, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countOccurrences(QString::fromUtf8(c.line), QString::fromUtf8(c.find), c.sensitivity), c.count)
            << c.line << " / " << c.find;
}

TEST(FindReplaceWithoutEngine, SaysTheEngineIsMissing)
{
    if (!engineIsAbsentInThisRun())
        GTEST_SKIP() << "the run without the engine checks this";
    ToolWorkspace w(fruitPdf());
    const QByteArray before = w.bytes();
    findAndReplace(*w.state);
    ASSERT_EQ(w.ui.alerts.size(), 1u);
    EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("PDFium Engine Not Available"));
    EXPECT_EQ(w.ui.alerts[0].informativeText,
              QStringLiteral("Find and Replace changes the real text inside the PDF, which needs the PDFium engine. "
                             "Run scripts/bootstrap to install it and try again."));
    runReplaceJobs(*w.state, w.tab, QStringLiteral("Apple"), QStringLiteral("Pear"), PdfFindOption::Literal);
    ASSERT_EQ(w.ui.alerts.size(), 2u);
    EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("Couldn't Read the Document"));
    EXPECT_EQ(w.bytes(), before);
}

QMD_ENGINE_ABSENT_PASS(FindReplace)

} // namespace

// Real producers' pages, as a person would run the command: every match is replaced, every
// other line reads as before, ligatures included, and the fonts stay the document's own.
TEST_F(FindReplace, ProducersPagesReplaceEveryMatchAndKeepEveryOtherLine)
{
    const struct {
        const char *file;
        const char *find;
        const char *replacement;
    } cases[] = {
        {"bulletin-groff-ghostscript.pdf", "crane", "hoist"},
        {"notice-pdftex.pdf", "office", "bureau"},
        {"letter-libreoffice.pdf", "office", "bureau"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString find = QString::fromUtf8(c.find), replacement = QString::fromUtf8(c.replacement);
        QFile file(sharedFixturesDir() + QStringLiteral("/producers/") + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        ToolWorkspace w(before, QLatin1String(c.file));
        ASSERT_TRUE(w.document);
        int matches = 0, pagesWithMatches = 0;
        for (int page = 0; page < w.document->pageCount(); ++page) {
            const int onPage = int(outsideLayoutText(before, page).count(find));
            matches += onPage;
            pagesWithMatches += onPage > 0 ? 1 : 0;
        }
        ASSERT_GT(matches, 0);

        const RunResult run = runCommand(w, replaceAll(find, replacement, true));
        // Every match replaced, or left where its line's gaps can't take the new words, as the
        // report counts.
        const QRegularExpression report(QStringLiteral(
            "^Replaced (\\d+) occurrences? on \\d+ pages?\\.(?:\n\n(\\d+) match(?:es)? (?:was|were) not replaced "
            "because the new text would not fit on (?:its|their) line[^\n]*)?$"));
        const QRegularExpressionMatch said = report.match(run.reportText);
        ASSERT_TRUE(said.hasMatch()) << run.reportText.toStdString();
        EXPECT_EQ(said.captured(1).toInt() + said.captured(2).toInt(), matches) << run.reportText.toStdString();
        const QByteArray after = w.bytes();
        for (int page = 0; page < w.document->pageCount(); ++page) {
            const QStringList oldLines = outsideLayoutText(before, page).split(QLatin1Char('\n'));
            const QStringList newLines = outsideLayoutText(after, page).split(QLatin1Char('\n'));
            ASSERT_EQ(newLines.size(), oldLines.size());
            for (qsizetype i = 0; i < oldLines.size(); ++i) {
                if (oldLines[i].contains(find)) {
                    const QStringList now = wordsOf(newLines[i]);
                    EXPECT_TRUE(now == wordsOf(QString(oldLines[i]).replace(find, replacement))
                                || (!said.captured(2).isEmpty() && now == wordsOf(oldLines[i])))
                        << newLines[i].toStdString();
                } else // untouched (the tool's column grid follows the page's average glyph width)
                    EXPECT_EQ(newLines[i].simplified().toStdString(), oldLines[i].simplified().toStdString());
            }
            // Not a pixel changes outside the rows of the lines that held a match.
            QList<Rect> rows;
            const std::unique_ptr<PDFiumDocument> engine = PDFiumDocument::open(before);
            for (const EditableComponent &block : PDFiumTextEngine::components(*engine, page)) {
                if (block.text.contains(find))
                    for (const Rect &line : block.lines.isEmpty() ? QList<Rect>{block.bounds} : block.lines)
                        rows << Rect(0, line.minY() - 2, 595, line.height() + 4);
            }
            EXPECT_EQ(changedPixelsOutside(outsideRender(before, page), outsideRender(after, page), rows), 0);
        }
        EXPECT_EQ(outsideFonts(after), outsideFonts(before));

        // The new words are in the fonts and sizes the old ones were in.
        QSet<QString> oldFaces, newFaces;
        const auto faces = [&](const QByteArray &pdf, const QString &word, QSet<QString> &into) {
            const std::unique_ptr<PDFiumDocument> engine = PDFiumDocument::open(pdf);
            for (int page = 0; page < engine->pageCount(); ++page) {
                for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*engine, page)) {
                    if (run.text.contains(word))
                        into << run.fontName + QString::number(run.fontSize, 'f', 2) + (run.bold ? "b" : "");
                }
            }
        };
        faces(before, find, oldFaces);
        faces(after, replacement, newFaces);
        EXPECT_FALSE(newFaces.isEmpty());
        EXPECT_TRUE(oldFaces.contains(newFaces)) << QStringList(newFaces.values()).join(',').toStdString();
    }
}

// Real files whose lines read oddly: a font mapping a zero-width marker to a space as well as
// its real space, and glyphs whose text can't be read at all. A match is replaced with every
// other word of its line where it was (the first two: each glyph placed where the producer set
// it), or, where the line can't be written again as the page drew it, left alone (and the run
// says why nothing was changed).
TEST_F(FindReplace, RealFilesKeepEveryOtherWordOfTheLine)
{
    const struct {
        const char *file;
        const char *find;
        const char *replacement;
        int replaced;
        const char *why; // of a match left
    } cases[] = {
        // "\2 \2 Issue \2 \2 7439": spaces of two codes
        {"issue7439.pdf", "Issue", "eussI", 1, ""},
        // the same in a table row
        {"issue5686.pdf", "REMUNERATION", "NOITAREMUNER", 1, ""},
        // unreadable glyphs between the words
        {"issue5501.pdf", "MRXIVZEP", "PEZVIXRM", 0, " not replaced because its line couldn't be read or written"},
        {"issue19802.pdf", "jCMFTLJWFS", "SFWJLTFMCj", 0, " not replaced because its line couldn't be read or written"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString find = QString::fromUtf8(c.find), replacement = QString::fromUtf8(c.replacement);
        QFile file(sharedFixturesDir() + QStringLiteral("/realworld/") + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        ToolWorkspace w(before, QLatin1String(c.file));
        ASSERT_TRUE(w.document);
        const RunResult run = runCommand(w, replaceAll(find, replacement, true));
        if (c.replaced > 0)
            EXPECT_TRUE(run.reportText.startsWith(QStringLiteral("Replaced %1 occurrence").arg(c.replaced)))
                << run.reportText.toStdString();
        else
            EXPECT_TRUE(run.reportTitle == QStringLiteral("Nothing Replaced")
                        && run.reportText.contains(QString::fromUtf8(c.why)))
                << run.reportText.toStdString();
        const QStringList oldLines = outsideLayoutText(before, 0).split(QLatin1Char('\n'));
        const QStringList newLines = outsideLayoutText(w.bytes(), 0).split(QLatin1Char('\n'));
        ASSERT_EQ(newLines.size(), oldLines.size());
        for (qsizetype i = 0; i < oldLines.size(); ++i) {
            const QString expected =
                c.replaced > 0 ? QString(oldLines[i]).replace(find, replacement) : oldLines[i];
            EXPECT_EQ(wordsOf(newLines[i]), wordsOf(expected));
        }
    }
}
