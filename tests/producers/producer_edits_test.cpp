// Edits of existing page content on files made by real producers (groff with Ghostscript,
// pdfTeX, LibreOffice, cairo and the other valid fixtures), each done as the window does it
// and saved, then judged by outside readers against the original file: every font stays as
// it was; a retyped or replaced word is judged line by line (LineJudge: only its lines may
// change, set as the producer set them), other edits by their area: every word outside it is
// read at the same place, no pixel outside it changes at 72 dpi, and what was put there reads
// back exactly (ligatures included).

#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/EngineTestBasics.h"
#include "support/LineJudge.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"
#include "tools/Decorations.h"
#include "tools/FindReplace.h"
#include "workspace/AppState.h"
#include "workspace/DocumentPasswords.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace qmd;
using namespace qmd::test;

namespace {

// Files that open only with a password, with the one that opens them.
const std::map<QString, QString> kPasswords = {{QStringLiteral("enc-XI-R6,V5,U=view,O=master.pdf"),
                                                QStringLiteral("view")}};

// Files whose text is all drawn turned (through the content's own matrix), which the editor
// does not offer as text blocks: only the decorations are tried on them.
const QStringList kTurnedTextOnly = {QStringLiteral("annotations-rotated-90.pdf")};

QStringList subjectFiles()
{
    return sharedFixtureFiles(QStringLiteral("producers")).filter(QRegularExpression(QStringLiteral("\\.pdf$")))
        + sharedFixtureFiles(QStringLiteral("valid"));
}

QString passwordOf(const QString &path)
{
    const auto found = kPasswords.find(QFileInfo(path).fileName());
    return found == kPasswords.end() ? QString() : found->second;
}

QString joinedWords(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString reversed(const QString &word)
{
    QString result;
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        result += word.at(i);
    return result;
}

struct Window : EditingWindow {
    explicit Window(const QByteArray &pdf, const QString &password) : EditingWindow(pdf)
    {
        // Unlocked as the password prompt does, so a save keeps the protection.
        if (!password.isEmpty()) {
            EXPECT_TRUE(document()->unlock(password));
            rememberUnlockPassword(*document(), password);
        }
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.append(request.messageText + QStringLiteral(": ") + request.informativeText);
            return AlertResponse{};
        });
    }
    ~Window() { Alert::setResponderForTesting({}); }
    QStringList alerts;
};

// The page with engine text, the block an edit works on and where things are.
struct Subject {
    QString path;
    QString password;
    int pageIndex = -1;
    Rect crop;
    EditableComponent block;
};

// The first upright page with text blocks, and on it the first block of eight words or more
// (else the one with most words) that holds a word of four letters or more.
std::optional<Subject> chooseSubject(const QString &path)
{
    Subject subject{path, passwordOf(path), -1, {}, EditableComponent(EditableComponentKind::text, EditableComponentSource::textLayer)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Window w(file.readAll(), subject.password);
    for (int i = 0; i < w.document()->pageCount(); ++i) {
        const std::shared_ptr<PdfPage> page = w.page(i);
        if (!page || page->rotation() != 0)
            continue;
        std::optional<EditableComponent> chosen;
        int chosenWords = 0;
        for (const EditableComponent &component : w.editor().store().components(page, false)) {
            if (component.kind() != EditableComponentKind::text || component.pdfiumRefs.isEmpty()
                || longestWord(component.text).isEmpty())
                continue;
            const int words = int(joinedWords(component.text).count(QLatin1Char(' '))) + 1;
            if (words > chosenWords) {
                chosen = component;
                chosenWords = words;
            }
            if (words >= 8)
                break;
        }
        if (chosen) {
            subject.pageIndex = i;
            subject.crop = page->bounds(PdfDisplayBox::Crop);
            subject.block = *chosen;
            return subject;
        }
    }
    return std::nullopt;
}

// What an edit changed: the areas (shown page space) allowed to change on each page, and how
// the words in them read afterwards.
struct Outcome {
    enum class Readback {
        words,       // `text` is every word in the areas of each page
        replacement, // the words there read as before with `find` replaced by `text`
        move,        // the words of the first area read in the last one
        added,       // the words there hold `text` once spaces are taken out
    };
    std::map<int, QList<QRectF>> areas;
    Readback readback = Readback::words;
    QString text;
    QString find;
    bool newFontsMayBeStandard = false; // decorations are written in the standard fonts
    // Pages whose edited blocks are judged line by line, instead of by their areas.
    std::map<int, QList<EditedBlock>> edits;
};

QRectF shown(const Subject &s, const Rect &r) { return shownRect(r, s.crop); }

// The blocks on the page now lying over `rect`, as one rectangle with it.
Rect withBlocksOver(Window &w, int pageIndex, const Rect &rect)
{
    Rect all = rect;
    for (const EditableComponent &component : w.editor().store().components(w.page(pageIndex), false))
        if (component.kind() == EditableComponentKind::text && component.bounds.intersects(rect))
            all = all.unionWith(component.bounds);
    return all;
}

// The word as the user retypes it: reversed (same length), or another of other length.
using Retyping = std::function<QString(const QString &)>;

Outcome retypeOneWord(Window &w, const Subject &s, const Retyping &retype)
{
    const QString word = longestWord(s.block.text);
    w.editor().beginEditing(s.block, w.page(s.pageIndex));
    drainMainQueue();
    ComponentTextEditor *editor = w.editor().textEditor();
    EXPECT_TRUE(editor);
    if (!editor)
        return {};
    QTextEdit *field = editor->textView();
    // Select the word as a user does, type over it and press Return.
    const QTextCursor cursor = field->document()->find(word);
    EXPECT_FALSE(cursor.isNull());
    field->setTextCursor(cursor);
    QTest::keyClicks(field, retype(word));
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    Outcome outcome;
    outcome.areas[s.pageIndex] = {};
    outcome.edits[s.pageIndex] = {{shown(s, s.block.bounds), {word, retype(word)}}};
    return outcome;
}

constexpr double kMoveRight = 24;

Outcome moveBlock(Window &w, const Subject &s)
{
    EXPECT_TRUE(w.editor().moveText(s.block, w.page(s.pageIndex), kMoveRight, 0));
    drainMainQueue();
    Rect moved = s.block.bounds;
    moved.origin.x += kMoveRight;
    return {{{s.pageIndex, {shown(s, s.block.bounds), shown(s, moved)}}}, Outcome::Readback::move};
}

Outcome deleteBlock(Window &w, const Subject &s)
{
    w.editor().deleteSelectedText(s.block, w.page(s.pageIndex));
    drainMainQueue();
    return {{{s.pageIndex, {shown(s, s.block.bounds)}}}, Outcome::Readback::words};
}

Outcome replaceAcrossDocument(Window &w, const Subject &s)
{
    const QString word = longestWord(s.block.text);
    Outcome outcome{{}, Outcome::Readback::replacement, reversed(word), word};
    // Every block holding the word may change; nothing else.
    for (int i = 0; i < w.document()->pageCount(); ++i) {
        const std::shared_ptr<PdfPage> page = w.page(i);
        if (!page || page->rotation() != 0)
            continue;
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        outcome.areas[i] = {};
        for (const EditableComponent &component : w.editor().store().components(page, false))
            if (component.text.contains(word))
                outcome.edits[i].append({shownRect(component.bounds, crop), {word, reversed(word), true, Qt::CaseSensitive}});
    }
    runReplaceJobs(*w.state, w.tab, word, reversed(word), PdfFindOption::Literal);
    drainMainQueue();
    return outcome;
}

// The word (four letters or more) on most lines of the subject's page, the longer of equal
// counts, replaced by its letters reversed across the document: every match is replaced, and
// every block holding it judged line by line.
Outcome replaceWordOfManyLines(Window &w, const Subject &s)
{
    std::map<QString, int> lines;
    for (const EditableComponent &component : w.editor().store().components(w.page(s.pageIndex), false)) {
        if (component.kind() != EditableComponentKind::text || component.pdfiumRefs.isEmpty())
            continue;
        for (const QString &line : component.text.split(QLatin1Char('\n'))) {
            QSet<QString> seen;
            const QRegularExpression letters(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
            for (auto it = letters.globalMatch(line); it.hasNext();)
                seen.insert(it.next().captured());
            for (const QString &word : seen)
                ++lines[word];
        }
    }
    QString word;
    for (const auto &[candidate, count] : lines) {
        if (word.isEmpty() || count > lines[word] || (count == lines[word] && candidate.size() > word.size()))
            word = candidate;
    }
    EXPECT_FALSE(word.isEmpty());
    const QString replacement = reversed(word);
    Outcome outcome{{}, Outcome::Readback::replacement, replacement, word};
    for (int i = 0; i < w.document()->pageCount(); ++i) {
        const std::shared_ptr<PdfPage> page = w.page(i);
        if (!page || page->rotation() != 0)
            continue;
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        outcome.areas[i] = {};
        for (const EditableComponent &component : w.editor().store().components(page, false))
            if (component.kind() == EditableComponentKind::text && component.text.contains(word))
                outcome.edits[i].append({shownRect(component.bounds, crop), {word, replacement, true, Qt::CaseSensitive}});
    }
    runReplaceJobs(*w.state, w.tab, word, replacement, PdfFindOption::Literal);
    drainMainQueue();
    return outcome;
}

// Where a decoration's text may go: an em per character either way along its baseline (or
// from its centre), from 0.3 size below the baseline to a size above.
QRectF itemArea(const PDFiumStampItem &item, const Rect &crop)
{
    const double reach = item.text.size() * item.fontSize;
    const Point at = std::holds_alternative<PDFiumStampItem::Baseline>(item.placement)
        ? Point{std::get<PDFiumStampItem::Baseline>(item.placement).x, std::get<PDFiumStampItem::Baseline>(item.placement).y}
        : std::get<PDFiumStampItem::Centered>(item.placement).point;
    return shownRect(Rect(at.x - reach, at.y - 0.3 * item.fontSize, 2 * reach, 1.3 * item.fontSize), crop);
}

Outcome decorate(Window &w, DecorationOptions::Kind kind)
{
    DecorationOptions options;
    options.headerLeft = QStringLiteral("Harbour notes");
    options.footerRight = QStringLiteral("Reviewed");
    options.watermarkAngle = 0; // a level band, so the area it may cover is a rectangle
    Outcome outcome{{}, Outcome::Readback::added};
    outcome.newFontsMayBeStandard = true;
    const int count = w.document()->pageCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<PdfPage> page = w.page(i);
        if (!page || page->rotation() != 0)
            continue;
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        outcome.areas[i] = {};
        for (const PDFiumStampItem &item : options.textRuns(kind, i, i, count, QStringLiteral("Doc"), crop)) {
            outcome.areas[i].append(itemArea(item, crop));
            outcome.text += item.text;
        }
        break; // the first upright page is judged
    }
    outcome.text.remove(QLatin1Char(' '));
    EXPECT_EQ(applyDecoration(*w.state, options, kind, QStringLiteral("Decorate")), std::nullopt);
    drainMainQueue();
    return outcome;
}

struct Operation {
    const char *name;
    std::function<Outcome(Window &, const Subject &)> run;
    bool needsBlock = true;
};

const Operation kOperations[] = {
    {"edit one word in place", [](Window &w, const Subject &s) { return retypeOneWord(w, s, reversed); }},
    {"edit one word to a shorter one",
     [](Window &w, const Subject &s) { return retypeOneWord(w, s, [](const QString &word) { return word.left(3); }); }},
    {"edit one word to a longer one", [](Window &w, const Subject &s) {
         return retypeOneWord(w, s, [](const QString &word) { return word + QStringLiteral("ed"); });
     }},
    {"move one block", moveBlock},
    {"delete one block", deleteBlock},
    {"find and replace a word across the document", replaceAcrossDocument},
    {"Replace All of a word that occurs on many lines", replaceWordOfManyLines},
    {"add a watermark", [](Window &w, const Subject &) { return decorate(w, DecorationOptions::Kind::watermark); }, false},
    {"add a header and footer",
     [](Window &w, const Subject &) { return decorate(w, DecorationOptions::Kind::headerFooter); }, false},
    {"add page numbers", [](Window &w, const Subject &) { return decorate(w, DecorationOptions::Kind::pageNumbers); }, false},
};

QString readBack(const Outcome &outcome, const OutsidePage &before, const OutsidePage &after, const QList<QRectF> &areas)
{
    switch (outcome.readback) {
    case Outcome::Readback::words:
        return wordsInside(after, areas) == outcome.text ? QString() : wordsInside(after, areas) + " / " + outcome.text;
    case Outcome::Readback::replacement: {
        const QString expected = wordsInside(before, areas).replace(outcome.find, outcome.text);
        return wordsInside(after, areas) == expected ? QString() : wordsInside(after, areas) + " / " + expected;
    }
    case Outcome::Readback::move: {
        const QString expected = wordsInside(before, {areas.first()});
        return wordsInside(after, {areas.last()}) == expected ? QString()
                                                              : wordsInside(after, {areas.last()}) + " / " + expected;
    }
    case Outcome::Readback::added:
        return QString(wordsInside(after, areas)).remove(QLatin1Char(' ')).contains(outcome.text)
            ? QString()
            : wordsInside(after, areas);
    }
    return {};
}

void judge(const Subject &s, const QString &saved, const Outcome &outcome, const QStringList &alerts)
{
    // Only Find and Replace reports, and every match must have been replaced.
    for (const QString &alert : alerts)
        EXPECT_TRUE(outcome.readback == Outcome::Readback::replacement && !alert.contains(QStringLiteral("could not")))
            << alert.toStdString();
    EXPECT_FALSE(outcome.areas.empty());
    for (const auto &[pageIndex, areas] : outcome.areas) {
        SCOPED_TRACE("page " + std::to_string(pageIndex + 1));
        OutsidePage before = readOutside(s.path, pageIndex, s.password);
        OutsidePage after = readOutside(saved, pageIndex, s.password);
        ASSERT_TRUE(before.read && after.read);
        if (const auto edits = outcome.edits.find(pageIndex); edits != outcome.edits.end()) {
            before.glyphs = outsideGlyphs(s.path, pageIndex, s.password);
            after.glyphs = outsideGlyphs(saved, pageIndex, s.password);
            EXPECT_EQ(faultsOnPage(before, after, judgeLines(before, after, edits->second)), QStringList());
            continue;
        }
        EXPECT_EQ(wordsChangedOutside(before, after, areas), QStringList()) << "words changed outside the edit";
        EXPECT_EQ(pixelsChangedOutside(before.picture, after.picture, areas), 0) << "pixels changed outside the edit";
        EXPECT_EQ(readBack(outcome, before, after, areas), QString()) << "the edited words read back otherwise";
    }
    const QStringList fontsBefore = outsideFonts(s.path, s.password);
    const QStringList fontsAfter = outsideFonts(saved, s.password);
    EXPECT_EQ(fontsLost(fontsBefore, fontsAfter), QStringList()) << "fonts lost or changed";
    if (!outcome.newFontsMayBeStandard) {
        EXPECT_EQ(unembeddedFontsAdded(fontsBefore, fontsAfter), QStringList()) << "edited words left their font";
    }
}

class ProducerEdits : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "edits of page content need the engine";
    }
};

TEST_P(ProducerEdits, ChangeOnlyWhatTheUserChanged)
{
    const QString path = GetParam();
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    const std::optional<Subject> subject = chooseSubject(path);
    const bool turnedOnly = kTurnedTextOnly.contains(QFileInfo(path).fileName());
    ASSERT_EQ(subject.has_value(), !turnedOnly) << "a text block to edit";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Decorations alone are judged on the first page.
    const Subject judged = subject.value_or(Subject{path, passwordOf(path), 0, {}, EditableComponent(EditableComponentKind::text, EditableComponentSource::textLayer)});
    for (const Operation &operation : kOperations) {
        if (operation.needsBlock && !subject)
            continue;
        SCOPED_TRACE(operation.name);
        Window w(original, judged.password);
        const Outcome outcome = operation.run(w, judged);
        const QString saved = folder.filePath(QString::fromLatin1(operation.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".pdf"));
        const std::optional<SaveError> error = AppState::writeSafely(*w.document(), saved, w.document()->pageCount());
        ASSERT_FALSE(error) << error->localizedDescription().toStdString();
        judge(judged, saved, outcome, w.alerts);
    }
}

// The words outside readers read on the line of `word` inside `area` (shown space): those whose
// middle lies within half the word's height of its middle, left to right.
QList<OutsideWord> wordsOnLineOf(const OutsidePage &page, const QRectF &area, const OutsideWord &word)
{
    QList<OutsideWord> words;
    for (const OutsideWord &w : page.words) {
        if (area.contains(w.box.center()) && std::abs(w.box.center().y() - word.box.center().y()) < 0.5 * word.box.height())
            words.append(w);
    }
    std::sort(words.begin(), words.end(), [](const OutsideWord &a, const OutsideWord &b) { return a.box.left() < b.box.left(); });
    return words;
}

// A word retyped shorter or longer leaves the other words of its line on it, in their order, as
// far as the line reaches now; a longer one in a line that reached the block's edge is absorbed
// by the line's spacing or sets the paragraph again, so the line still ends there.
TEST_P(ProducerEdits, OtherWordsOfAnEditedLineKeepTheirPlaces)
{
    const QString path = GetParam();
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    const std::optional<Subject> subject = chooseSubject(path);
    if (!subject)
        return; // files without an upright block are judged above
    const QString word = longestWord(subject->block.text);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const OutsidePage before = readOutside(path, subject->pageIndex, subject->password);
    ASSERT_TRUE(before.read);
    const QRectF block = shown(*subject, subject->block.bounds);
    const auto at = std::find_if(before.words.begin(), before.words.end(), [&](const OutsideWord &w) {
        return block.contains(w.box.center()) && w.text.contains(word);
    });
    ASSERT_NE(at, before.words.end()) << "the word in its block";
    const QList<OutsideWord> was = wordsOnLineOf(before, block, *at);
    const qsizetype edited = std::find_if(was.begin(), was.end(), [&](const OutsideWord &w) { return w.text.contains(word); }) - was.begin();
    // A line that reached the block's right edge, below which the block goes on.
    const bool full = block.right() - was.last().box.right() < 1 && block.bottom() - at->box.bottom() > at->box.height();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char *name;
        Retyping retype;
        bool shorter;
    } retypings[] = {
        {"shorter", [](const QString &w) { return w.left(3); }, true},
        {"longer", [](const QString &w) { return w + QStringLiteral("ed"); }, false},
    };
    for (const auto &retyping : retypings) {
        SCOPED_TRACE(retyping.name);
        Window w(original, subject->password);
        retypeOneWord(w, *subject, retyping.retype);
        const QString saved = folder.filePath(QString::fromLatin1(retyping.name) + QStringLiteral(".pdf"));
        ASSERT_FALSE(AppState::writeSafely(*w.document(), saved, w.document()->pageCount()));
        const OutsidePage after = readOutside(saved, subject->pageIndex, subject->password);
        ASSERT_TRUE(after.read);
        const QList<OutsideWord> now = wordsOnLineOf(after, block.adjusted(0, 0, 40, 0), *at);
        const auto texts = [](const QList<OutsideWord> &words) {
            QStringList list;
            for (const OutsideWord &w : words)
                list.append(w.text);
            return list.join(QLatin1Char(' '));
        };
        constexpr double tolerance = 0.5;
        // The line's own gaps take the change, or the paragraph is set again from it and words
        // come up from the line below or go down to it (the line judge above judges where each
        // word goes): here the line's other words stay on it in their order up to where it
        // ends now.
        ASSERT_GT(now.size(), edited) << qPrintable(texts(now) + QStringLiteral(" / ") + texts(was));
        for (qsizetype k = 0; k < std::min(was.size(), now.size()); ++k) {
            SCOPED_TRACE(was[k].text.toStdString());
            if (k != edited)
                EXPECT_EQ(now[k].text, was[k].text);
        }
        if (full && !retyping.shorter)
            EXPECT_NEAR(now.last().box.right(), was.last().box.right(), tolerance) << "the line keeps its measure";
    }
}

// Where each line of words inside `area` starts (shown space), top to bottom.
QList<double> lineStarts(const OutsidePage &page, const QRectF &area)
{
    QList<QPointF> starts; // (left, middle)
    for (const OutsideWord &word : page.words) {
        if (!area.contains(word.box.center()))
            continue;
        const auto line = std::find_if(starts.begin(), starts.end(), [&](const QPointF &p) {
            return std::abs(p.y() - word.box.center().y()) < 0.5 * word.box.height();
        });
        if (line == starts.end())
            starts.append({word.box.left(), word.box.center().y()});
        else
            line->setX(std::min(line->x(), word.box.left()));
    }
    std::sort(starts.begin(), starts.end(), [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    QList<double> xs;
    for (const QPointF &p : starts)
        xs.append(p.x());
    return xs;
}

// A word retyped much longer in a paragraph of groff's memo, whose justified lines can't take
// it in their spacing: the paragraph is set again in its own lines, or grows a line where the
// page is free below it, and where the line it needs would land on the next paragraph the edit
// is refused with the reason and the page stays as it was.
TEST(ParagraphEdits, ALongerWordSetsTheParagraphAgainOrIsRefused)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "edits of page content need the engine";
    const QString path = sharedFixturesDir() + QStringLiteral("/producers/minutes-groff-ghostscript.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    enum class Expect { ownLines, oneLineMore, refused };
    const struct {
        const char *name;
        QString word, typed;
        Expect expect;
    } cases[] = {
        {"set again in its own lines", QStringLiteral("chairperson"), QStringLiteral("chairpersonofthecommittee"),
         Expect::ownLines},
        // The line's spacing seems to take this one, but its pieces can't.
        {"set again where the line can't take it", QStringLiteral("northern"), QStringLiteral("northernmost"),
         Expect::ownLines},
        {"a line more on free page", QStringLiteral("adjourned"),
         QStringLiteral("adjourned by the chairperson after a long and lively discussion of the reservoir, the pumps "
                        "and the"),
         Expect::oneLineMore},
        {"a line more over the next paragraph", QStringLiteral("maintenance"),
         QStringLiteral("maintenance and repair of every valve, gate and pump along the northern and the southern "
                        "embankments"),
         Expect::refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(original, QString());
        std::optional<EditableComponent> block;
        for (const EditableComponent &component : w.editor().store().components(w.page(0), false))
            if (!block && component.kind() == EditableComponentKind::text && component.text.contains(c.word))
                block = component;
        ASSERT_TRUE(block);
        const Subject s{path, QString(), 0, w.page(0)->bounds(PdfDisplayBox::Crop), *block};
        w.editor().beginEditing(*block, w.page(0));
        drainMainQueue();
        ASSERT_TRUE(w.editor().textEditor());
        QTextEdit *field = w.editor().textEditor()->textView();
        field->setTextCursor(field->document()->find(c.word));
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        drainMainQueue();
        QString expected = joinedWords(block->text);
        expected.replace(expected.indexOf(c.word), c.word.size(), c.typed);

        const QString saved = folder.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".pdf"));
        ASSERT_FALSE(AppState::writeSafely(*w.document(), saved, w.document()->pageCount()));
        const OutsidePage before = readOutside(path, 0);
        const OutsidePage after = readOutside(saved, 0);
        ASSERT_TRUE(before.read && after.read);
        Rect allowed = block->bounds;
        // The words may take the free page below the block and to its right.
        if (c.expect == Expect::oneLineMore) {
            const double pitch = block->linePitch.value_or(1.2 * block->fontSize);
            allowed = Rect(allowed.minX(), allowed.minY() - pitch, s.crop.maxX() - allowed.minX(), allowed.height() + pitch);
        }
        // A refused edit changes nothing at all.
        const QList<QRectF> areas = c.expect == Expect::refused ? QList<QRectF>() : QList<QRectF>{shown(s, allowed)};
        EXPECT_EQ(wordsChangedOutside(before, after, areas), QStringList()) << "words changed outside the paragraph";
        EXPECT_EQ(pixelsChangedOutside(before.picture, after.picture, areas), 0) << "pixels changed outside it";
        if (c.expect == Expect::refused) {
            ASSERT_EQ(w.alerts.size(), 1);
            EXPECT_TRUE(w.alerts.front().startsWith(QStringLiteral("This text can't be replaced safely")));
            EXPECT_TRUE(w.alerts.front().contains(QStringLiteral("over other content"))) << w.alerts.front().toStdString();
            EXPECT_TRUE(w.page(0)->annotations().empty()) << "no box hides the next paragraph";
        } else {
            EXPECT_EQ(w.alerts, QStringList());
            // A word the old lines broke at a hyphen may be whole again.
            const QRegularExpression hyphenBreak(QStringLiteral("(?<=[a-z])- (?=[a-z])"));
            EXPECT_EQ(wordsInside(after, areas).remove(hyphenBreak), expected.remove(hyphenBreak));
            // Every line of the paragraph starts where one of its lines started (no line
            // indented as the first, none drifting).
            const QList<double> was = lineStarts(before, areas.front()), now = lineStarts(after, areas.front());
            for (const double x : now)
                EXPECT_TRUE(std::any_of(was.begin(), was.end(), [x](double y) { return std::abs(x - y) < 0.5; }))
                    << "a line starts at " << x;
            EXPECT_EQ(now.size(), was.size() + (c.expect == Expect::oneLineMore ? 1 : 0));
        }
    }
}

std::string fileLabel(const ::testing::TestParamInfo<QString> &info)
{
    std::string label = QFileInfo(info.param).completeBaseName().toStdString();
    for (char &c : label)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return label;
}

INSTANTIATE_TEST_SUITE_P(Files, ProducerEdits, ::testing::ValuesIn(subjectFiles()), fileLabel);

} // namespace
