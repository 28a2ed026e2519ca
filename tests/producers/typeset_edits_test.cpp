// A word of a real paragraph changed in place keeps the producer's typesetting: retyped in the
// window or replaced by Replace All on a justified groff paragraph with hyphens, a justified
// two-column pdfTeX page, and a LibreOffice page of a centred title, a right-aligned address
// and a justified paragraph, each judged line by line by outside readers (LineJudge). The
// judge itself is tried on pages made up for it, each fault it must find.

#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineTestBasics.h"
#include "support/LineJudge.h"
#include "support/OutsideJudge.h"
#include "support/Retyping.h"
#include "support/SharedFixtures.h"
#include "support/TestPaths.h"
#include "tools/FindReplace.h"
#include "workspace/AppState.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

QString groffMinutes() { return sharedFixturesDir() + QStringLiteral("/producers/minutes-groff-ghostscript.pdf"); }
QString pdfTexPaper() { return sharedFixturesDir() + QStringLiteral("/realworld/tracemonkey_a11y.pdf"); }
QString alignedNotice() { return QStringLiteral(QMD_SOURCE_TREE "/tests/producers/fixtures/notice-aligned.pdf"); }

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

struct Window : EditingWindow {
    explicit Window(const QByteArray &pdf) : EditingWindow(pdf)
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.append(request.messageText + QStringLiteral(": ") + request.informativeText);
            return AlertResponse{};
        });
    }
    ~Window() { Alert::setResponderForTesting({}); }
    QStringList alerts;
};

// The first engine text block of the page holding `word`, as the window offers it.
std::optional<EditableComponent> blockWith(Window &w, int pageIndex, const QString &word)
{
    for (const EditableComponent &component : w.editor().store().components(w.page(pageIndex), false))
        if (component.kind() == EditableComponentKind::text && !component.pdfiumRefs.isEmpty()
            && component.text.contains(word))
            return component;
    return std::nullopt;
}

QRectF shownBlock(Window &w, int pageIndex, const EditableComponent &block)
{
    return shownRect(block.bounds, w.page(pageIndex)->bounds(PdfDisplayBox::Crop));
}

// The page of the saved copy judged against the original's, line by line and outside.
QStringList judged(const QString &original, const QString &saved, int pageIndex, const QList<EditedBlock> &blocks)
{
    OutsidePage before = readOutside(original, pageIndex);
    OutsidePage after = readOutside(saved, pageIndex);
    if (!before.read || !after.read)
        return {QStringLiteral("an outside reader failed")};
    before.glyphs = outsideGlyphs(original, pageIndex);
    after.glyphs = outsideGlyphs(saved, pageIndex);
    QStringList faults = faultsOnPage(before, after, judgeLines(before, after, blocks));
    if (const QStringList lost = fontsLost(outsideFonts(original), outsideFonts(saved)); !lost.isEmpty())
        faults << QStringLiteral("fonts lost: ") + lost.join(QStringLiteral(", "));
    if (const QStringList added = unembeddedFontsAdded(outsideFonts(original), outsideFonts(saved)); !added.isEmpty())
        faults << QStringLiteral("words left their font: ") + added.join(QStringLiteral(", "));
    return faults;
}

QString save(Window &w, const QTemporaryDir &folder, const QString &name)
{
    const QString path = folder.filePath(name + QStringLiteral(".pdf"));
    const std::optional<SaveError> error = AppState::writeSafely(*w.document(), path, w.document()->pageCount());
    EXPECT_FALSE(error) << error->localizedDescription().toStdString();
    return path;
}

// The word made `by` letters longer (its own letters again, which its font subset holds) or
// shorter.
QString resized(const QString &word, int by)
{
    if (by < 0)
        return word.left(word.size() + by);
    QString longer = word;
    while (longer.size() < word.size() + by)
        longer += word.at(longer.size() % word.size());
    return longer;
}

struct Retyping {
    const char *name;
    QString (*file)();
    int page;
    QString word;
    QString typed;
};

void PrintTo(const Retyping &row, std::ostream *out) { *out << row.name; }

std::string labelOf(const char *name)
{
    std::string label = name;
    for (char &c : label)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return label;
}

// Words of every kind of line, 1, 2 and 5 letters longer and shorter.
std::vector<Retyping> retypings()
{
    struct Word {
        const char *name;
        QString (*file)();
        QString word;
    };
    const Word words[] = {
        // Justified, its line ending in a hyphenated word's first half.
        {"groff_justified_before_hyphen", groffMinutes, QStringLiteral("chairperson")},
        // The paragraph's last line.
        {"groff_last_line", groffMinutes, QStringLiteral("justification")},
        {"pdftex_justified_column", pdfTexPaper, QStringLiteral("concrete")},
        {"libreoffice_centred_title", alignedNotice, QStringLiteral("Association")},
        {"libreoffice_right_aligned_address", alignedNotice, QStringLiteral("Saltmarsh")},
        {"libreoffice_justified", alignedNotice, QStringLiteral("freighters")},
    };
    static const char *const sizes[] = {"1_shorter", "2_shorter", "5_shorter", "1_longer", "2_longer", "5_longer"};
    static const int by[] = {-1, -2, -5, 1, 2, 5};
    static std::vector<std::string> names; // the rows' names live as long as the rows
    names.reserve(std::size(words) * std::size(by) + 2);
    std::vector<Retyping> rows;
    for (const Word &word : words)
        for (size_t k = 0; k < std::size(by); ++k) {
            names.push_back(std::string(word.name) + "_" + sizes[k]);
            rows.push_back({names.back().c_str(), word.file, 0, word.word, resized(word.word, by[k])});
        }
    rows.push_back({"pdftex_concrete_to_concretes", pdfTexPaper, 0, QStringLiteral("concrete"), QStringLiteral("concretes")});
    rows.push_back({"pdftex_concrete_to_exact", pdfTexPaper, 0, QStringLiteral("concrete"), QStringLiteral("exact")});
    return rows;
}

class ProducerEditsKeepTheLines : public ::testing::TestWithParam<Retyping> {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "edits of page content need the engine";
    }
};

// Retyped in the window: no alert, and only the word's lines change, set as the producer set
// them.
TEST_P(ProducerEditsKeepTheLines, ARetypedWord)
{
    const Retyping &row = GetParam();
    const QString original = row.file();
    Window w(bytesOf(original));
    const std::optional<EditableComponent> block = blockWith(w, row.page, row.word);
    ASSERT_TRUE(block) << "a block holding " << row.word.toStdString();
    const QRectF area = shownBlock(w, row.page, *block);
    ASSERT_TRUE(retypeInEditor(w, row.page, *block, row.word, row.typed, QTextDocument::FindCaseSensitively));
    EXPECT_EQ(w.alerts, QStringList());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = save(w, folder, QStringLiteral("retyped"));
    EXPECT_EQ(judged(original, saved, row.page, {{area, {row.word, row.typed, false, Qt::CaseSensitive}}}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, ProducerEditsKeepTheLines, ::testing::ValuesIn(retypings()),
                         [](const ::testing::TestParamInfo<Retyping> &info) { return labelOf(info.param.name); });

struct Replacing {
    const char *name;
    QString (*file)();
    QString find;
    QString replacement;
    // Capitals far wider than the letters they replace: a line whose gaps can't take them all
    // is left, and the report says so, rather than its words being pressed together.
    bool leavesLinesThatCantTakeIt = false;
};

const Replacing kReplacings[] = {
    {"groff_shorter", groffMinutes, QStringLiteral("committee"), QStringLiteral("commit")},
    {"groff_same_length", groffMinutes, QStringLiteral("reservoir"), QStringLiteral("riovreser")},
    {"groff_longer", groffMinutes, QStringLiteral("embankment"), QStringLiteral("embankments")},
    {"groff_capitalised", groffMinutes, QStringLiteral("the"), QStringLiteral("The")},
    {"pdftex_shorter", pdfTexPaper, QStringLiteral("concrete"), QStringLiteral("exact")},
    {"pdftex_same_length", pdfTexPaper, QStringLiteral("concrete"), QStringLiteral("etercnoc")},
    {"pdftex_longer", pdfTexPaper, QStringLiteral("concrete"), QStringLiteral("concretes")},
    {"pdftex_capitalised", pdfTexPaper, QStringLiteral("concrete"), QStringLiteral("Concrete")},
    {"libreoffice_shorter", alignedNotice, QStringLiteral("office"), QStringLiteral("off")},
    {"libreoffice_same_length", alignedNotice, QStringLiteral("harbour"), QStringLiteral("ruobrah")},
    {"libreoffice_longer", alignedNotice, QStringLiteral("pilot"), QStringLiteral("pilots")},
    {"libreoffice_upper_case", alignedNotice, QStringLiteral("the"), QStringLiteral("THE"), true},
};

void PrintTo(const Replacing &row, std::ostream *out) { *out << row.name; }

class ProducerEditsReplaceAll : public ::testing::TestWithParam<Replacing> {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "Replace All needs the engine";
    }
};

// Every match replaced (the report leaves none), and every block holding one judged line by
// line on every page.
TEST_P(ProducerEditsReplaceAll, EveryMatchAndOnlyItsLines)
{
    const Replacing &row = GetParam();
    const QString original = row.file();
    Window w(bytesOf(original));
    const int matches = int(w.document()->findString(row.find, PdfFindOption::Literal).size());
    ASSERT_GT(matches, 0);
    std::map<int, QList<EditedBlock>> blocks;
    for (int i = 0; i < w.document()->pageCount(); ++i)
        for (const EditableComponent &component : w.editor().store().components(w.page(i), false))
            if (component.kind() == EditableComponentKind::text && component.text.contains(row.find))
                blocks[i].append({shownBlock(w, i, component), {row.find, row.replacement, true, Qt::CaseSensitive},
                                  false, row.leavesLinesThatCantTakeIt});
    runReplaceJobs(*w.state, w.tab, row.find, row.replacement, PdfFindOption::Literal);
    drainMainQueue();
    ASSERT_FALSE(w.alerts.isEmpty());
    // Every match replaced, or left only where its line can't take it or its font lacks a new
    // letter (a capital a title's subset never had), as the report says.
    const QRegularExpression report(QStringLiteral(
        "^Find and Replace: Replaced (\\d+) occurrences? on \\d+ pages?\\.(?:\n\n(\\d+) match(?:es)? (?:was|were) not "
        "replaced because the new text would not fit on (?:its|their) line[^\n]*)?(?:\n\n(\\d+) match(?:es)? "
        "(?:was|were) not replaced because the new text has letters the document's font doesn't have[^\n]*)?$"));
    const QRegularExpressionMatch said = report.match(w.alerts.back());
    EXPECT_TRUE(said.hasMatch()) << w.alerts.back().toStdString();
    const int left = said.captured(2).toInt(), lacking = said.captured(3).toInt();
    EXPECT_TRUE(row.leavesLinesThatCantTakeIt || left == 0) << w.alerts.back().toStdString();
    EXPECT_EQ(said.captured(1).toInt() + left + lacking, matches) << "every match replaced or left for its reason";
    // Where the report leaves matches, a block may read as it did.
    for (auto &[pageIndex, edited] : blocks)
        for (EditedBlock &block : edited)
            block.mayBeLeft = left + lacking > 0;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = save(w, folder, QStringLiteral("replaced"));
    for (const auto &[pageIndex, edited] : blocks) {
        SCOPED_TRACE("page " + std::to_string(pageIndex + 1));
        EXPECT_EQ(judged(original, saved, pageIndex, edited), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProducerEditsReplaceAll, ::testing::ValuesIn(kReplacings),
                         [](const ::testing::TestParamInfo<Replacing> &info) { return labelOf(info.param.name); });

// Two edits on one line of groff's justified paragraph, the second on the result of the first:
// a word one letter longer, then another one letter shorter. The line keeps both ends and its
// line-end hyphen stays on "con".
TEST(ParagraphEdits, OneLetterLongerThenOneShorterKeepsTheLine)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "edits of page content need the engine";
    Window w(bytesOf(groffMinutes()));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char *name;
        QString word, typed;
    } steps[] = {
        {"one-longer", QStringLiteral("schedule"), QStringLiteral("schedules")},
        {"one-shorter", QStringLiteral("reviewed"), QStringLiteral("reviews")},
    };
    QString before = groffMinutes();
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const std::optional<EditableComponent> block = blockWith(w, 0, step.word);
        ASSERT_TRUE(block);
        const QRectF area = shownBlock(w, 0, *block);
        ASSERT_TRUE(retypeInEditor(w, 0, *block, step.word, step.typed, QTextDocument::FindCaseSensitively));
        EXPECT_EQ(w.alerts, QStringList());
        const QString saved = save(w, folder, QString::fromLatin1(step.name));
        EXPECT_EQ(judged(before, saved, 0, {{area, {step.word, step.typed, false, Qt::CaseSensitive}}}), QStringList());
        // The line itself, as a reader sees it: both ends, the hyphen on its word.
        const OutsidePage page = readOutside(saved, 0);
        const auto found = [&](const QString &text) {
            return std::find_if(page.words.begin(), page.words.end(), [&](const OutsideWord &word) { return word.text == text; });
        };
        ASSERT_NE(found(QStringLiteral("The")), page.words.end());
        ASSERT_NE(found(QStringLiteral("con-")), page.words.end()) << "the hyphen read with its word";
        EXPECT_NEAR(found(QStringLiteral("The"))->box.left(), 97.0, kKeptEnd);
        EXPECT_NEAR(found(QStringLiteral("con-"))->box.right(), 504.0, kKeptEnd);
        before = saved;
    }
}

// --- the judge itself ---

OutsideWord word(const QString &text, double left, double right, double top = 100, double height = 9)
{
    return {text, QRectF(QPointF(left, top), QPointF(right, top + height))};
}

// A justified paragraph of three lines from 72 to 504, its first line ending in "con-", a word
// of another column beside it and one of the next paragraph below, which must stay.
OutsidePage madeUpPage()
{
    OutsidePage page;
    page.read = true;
    page.picture = QImage(600, 200, QImage::Format_RGB32);
    page.picture.fill(Qt::white);
    page.words = {word("The", 97, 113), word("committee", 116, 158), word("reviewed", 161, 198),
                  word("the", 201, 213), word("schedule", 216, 251), word("and", 254, 483), word("con-", 486, 504),
                  word("firmed", 72, 98, 112), word("that", 101, 116, 112), word("the", 119, 131, 112),
                  word("works", 134, 480, 112), word("stand.", 483, 504, 112),
                  word("Done", 72, 95, 124), word("here.", 98, 120, 124),
                  word("Other", 520, 560), word("Next", 72, 95, 150)};
    return page;
}

const QRectF kMadeUpBlock(70, 98, 436, 40);

LineVerdict judgedMadeUp(const OutsidePage &before, const OutsidePage &after)
{
    return judgeLines(before, after, {{kMadeUpBlock, {"schedule", "schedules", false, Qt::CaseSensitive}}});
}

TEST(LineJudge, FindsEachFaultOfAChangedLine)
{
    const OutsidePage before = madeUpPage();
    // "schedule" → "schedules", the line's next gap taking the difference.
    const auto wellSet = [](QList<OutsideWord> &words) {
        words[4] = word("schedules", 216, 254);
        words[5].box.setLeft(257);
    };
    const struct {
        const char *name;
        std::function<void(QList<OutsideWord> &)> change;
        QString fault; // a part of a fault expected; empty: none
    } cases[] = {
        {"well set", wellSet, {}},
        {"a word touching the next", [&](QList<OutsideWord> &w) { wellSet(w); w[4].box.setRight(256.2); }, "touches"},
        {"a gap too wide", [&](QList<OutsideWord> &w) { wellSet(w); w[4].box.setRight(245); }, "a gap of"},
        {"the line's end moved", [&](QList<OutsideWord> &w) { wellSet(w); w[6].box.translate(-1, 0); }, "its end moved"},
        {"the line's start moved", [&](QList<OutsideWord> &w) { wellSet(w); w[0].box.translate(-1, 0); }, "its start moved"},
        {"a word past the column", [&](QList<OutsideWord> &w) { wellSet(w); w[6].box.translate(1, 0); }, "past the column"},
        {"the hyphen apart from its word", [&](QList<OutsideWord> &w) {
             wellSet(w);
             w[5].box.setRight(477);
             w[6] = word("con", 480, 497);
             w.append(word("-", 501, 504));
         }, "the hyphen stands"},
        {"the word read otherwise", [&](QList<OutsideWord> &w) { wellSet(w); w[4].text = QStringLiteral("schedulex"); }, "reads"},
        {"the saved copy as the original", [](QList<OutsideWord> &) {}, "reads as the original"},
        {"the other column's word moved", [&](QList<OutsideWord> &w) { wellSet(w); w[14].box.translate(0.3, 0); }, "changed outside"},
        {"the next paragraph's word moved", [&](QList<OutsideWord> &w) { wellSet(w); w[15].box.translate(0, 0.3); }, "changed outside"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OutsidePage after = before;
        c.change(after.words);
        const QStringList faults = faultsOnPage(before, after, judgedMadeUp(before, after));
        if (c.fault.isEmpty())
            EXPECT_EQ(faults, QStringList());
        else
            EXPECT_FALSE(faults.filter(c.fault).isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// The paragraph set again from the changed line down, onto a line of free page below it.
TEST(LineJudge, AllowsAParagraphSetAgainOntoFreePage)
{
    const OutsidePage before = madeUpPage();
    OutsidePage after = before;
    after.words = {word("The", 97, 113), word("committee", 116, 158), word("reviewed", 161, 198),
                   word("the", 201, 213), word("schedules", 216, 254), word("and", 257, 483), word("con-", 486, 504),
                   word("firmed", 72, 98, 112), word("that", 101, 116, 112), word("the", 119, 131, 112),
                   word("works", 134, 504, 112), word("stand.", 72, 93, 124), word("Done", 96, 504, 124),
                   word("here.", 72, 94, 136), word("Other", 520, 560), word("Next", 72, 95, 150)};
    const LineVerdict verdict = judgedMadeUp(before, after);
    EXPECT_EQ(faultsOnPage(before, after, verdict), QStringList());
    EXPECT_TRUE(verdict.addedLine);
    EXPECT_EQ(verdict.wordAreas.size(), 4) << "the paragraph from its first line down, and one line more";
    // Where the next paragraph stood right below, the line is no free page.
    OutsidePage crowded = before, pushed = after;
    crowded.words.last().box.moveTop(136);
    pushed.words.last().box.moveTop(136);
    EXPECT_FALSE(faultsOnPage(crowded, pushed, judgedMadeUp(crowded, pushed)).isEmpty());
}

// The alignments of real pages, as the judge reads them from the words before an edit.
TEST(LineJudge, ReadsTheAlignmentOfRealBlocks)
{
    const OutsidePage notice = readOutside(alignedNotice(), 0);
    const OutsidePage minutes = readOutside(groffMinutes(), 0);
    const OutsidePage paper = readOutside(pdfTexPaper(), 0);
    ASSERT_TRUE(notice.read && minutes.read && paper.read);
    EXPECT_EQ(alignmentOf(notice, QRectF(150, 50, 300, 30)), Alignment::centred);
    EXPECT_EQ(alignmentOf(notice, QRectF(370, 90, 160, 56)), Alignment::right);
    EXPECT_EQ(alignmentOf(notice, QRectF(65, 158, 465, 80)), Alignment::justified);
    EXPECT_EQ(alignmentOf(minutes, QRectF(150, 112, 300, 13)), Alignment::centred);
    EXPECT_EQ(alignmentOf(minutes, QRectF(70, 178, 440, 48)), Alignment::justified);
    EXPECT_EQ(alignmentOf(paper, QRectF(52, 350, 243, 141)), Alignment::justified);
}

} // namespace
