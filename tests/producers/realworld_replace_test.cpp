// Replace All over the real-world corpus, as a user runs it: on each file the longest word of
// the first page's text is replaced across the document (by its letters reversed and its
// first two letters again, so the new word is longer and in letters the page's fonts hold),
// saved, and the first page judged by outside readers against the original: every word
// outside the matched lines' stretch from the match onwards stays at its place (pdftotext
// -bbox), no pixel there changes (pdftoppm at 72 dpi, or mutool where pdftoppm draws the
// original differently twice), the matched stretches read as before with only the matches
// changed (or left, as the report counts), no word is printed over another, and every font
// stays as it was. The files are dealt round-robin into shards that CTest runs side by side;
// each file's figure is printed as "replace: <result> <file> <why>".

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineTestBasics.h"
#include "support/FixturePdfs.h"
#include "support/OutsideJudge.h"
#include "support/RealWorldJudge.h"
#include "support/SharedFixtures.h"
#include "tools/FindReplace.h"
#include "workspace/AppState.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace qmd;
using namespace qmd::test;

namespace {

enum class Result { replaced, refused, damaged, notEditable };

struct Record {
    Result result = Result::notEditable;
    QString why;
};

QString newWordFor(const QString &word)
{
    QString result;
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        result += word.at(i);
    return result + word.left(2).toLower();
}

// True when `now` reads as `old` with each match of `word` in it either as it was or replaced:
// a match Replace All can't set is left (and counted in its report), so one reading word made
// of two pieces may hold one of each.
bool keptOrReplaced(const QString &old, const QString &now, const QString &word, const QString &replacement)
{
    const qsizetype at = old.indexOf(word, 0, Qt::CaseInsensitive);
    if (at < 0)
        return now == old;
    if (!now.startsWith(old.left(at)))
        return false;
    const QString rest = old.mid(at + word.size());
    const QString kept = old.mid(at, word.size());
    return (now.mid(at).startsWith(kept) && keptOrReplaced(rest, now.mid(at + kept.size()), word, replacement))
        || (now.mid(at).startsWith(replacement)
            && keptOrReplaced(rest, now.mid(at + replacement.size()), word, replacement));
}

// Where the first page may change: from each word where a match begins (as pdftotext reads
// the line, ligatures as their letters, a match possibly split over words by wide spacing) to
// the page's right edge on that word's line.
QList<QRectF> matchedStretches(const Rect &crop, const QString &word, const OutsidePage &before)
{
    const auto letters = [](const QString &text) { return text.normalized(QString::NormalizationForm_KC); };
    QList<QRectF> areas;
    const QList<OutsideWord> &words = before.words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString first = letters(words[i].text);
        QString joined = first;
        for (qsizetype j = i + 1; j < words.size() && joined.size() < first.size() + word.size()
             && std::abs(words[j].box.center().y() - words[i].box.center().y()) < 0.5 * words[i].box.height();
             ++j)
            joined += letters(words[j].text);
        const qsizetype at = joined.indexOf(word, 0, Qt::CaseInsensitive);
        if (at >= 0 && at < first.size())
            areas.append(QRectF(words[i].box.left(), words[i].box.top(), crop.width() - words[i].box.left(),
                                words[i].box.height()));
    }
    return areas;
}

Record replaceOnFile(const QString &path, const QString &folder)
{
    QByteArray original;
    if (const QString why = whyNotJudged(path, original); !why.isEmpty())
        return {Result::notEditable, why};
    EditingWindow w(original, false);
    QStringList alerts;
    Alert::setResponderForTesting([&](const AlertRequest &request) {
        alerts.append(request.messageText + QStringLiteral(": ") + request.informativeText);
        return AlertResponse{};
    });
    const std::shared_ptr<PdfPage> page = w.document() && w.document()->pageCount() > 0 ? w.page(0) : nullptr;
    if (!page || page->rotation() != 0)
        return {Result::notEditable, QStringLiteral("no upright first page")};
    QString word;
    for (const EditableComponent &block : w.editor().store().components(page, false)) {
        if (block.kind() == EditableComponentKind::text && !block.pdfiumRefs.isEmpty()
            && longestWord(block.text).size() > word.size())
            word = longestWord(block.text);
    }
    if (word.isEmpty())
        return {Result::notEditable, QStringLiteral("no engine text with a word of four letters on page 1")};
    const Rect crop = page->bounds(PdfDisplayBox::Crop);
    if (!comparableAt72Dpi(crop))
        return {Result::notEditable, QStringLiteral("page too large to compare at 72 dpi")};

    // The file as the window holds it, before the run, is what the result is judged against.
    const std::optional<QByteArray> bytes = w.document()->dataRepresentation();
    const QString name = QFileInfo(path).completeBaseName();
    const QString before = folder + QLatin1Char('/') + name + QStringLiteral("-before.pdf");
    const QString after = folder + QLatin1Char('/') + name + QStringLiteral("-replaced.pdf");
    if (!bytes || !writeBytes(before, *bytes))
        return {Result::notEditable, QStringLiteral("not written")};
    const QString replacement = newWordFor(word);
    runReplaceJobs(*w.state, w.tab, word, replacement, PdfFindOption::CaseInsensitive);
    drainMainQueue();
    Alert::setResponderForTesting({});
    const QString report = alerts.isEmpty() ? QString() : alerts.back();
    const QString what = QStringLiteral("\"%1\": %2").arg(word, QString(report).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (!report.startsWith(QStringLiteral("Find and Replace: Replaced"))) {
        if (w.tab->isDirty())
            return {Result::damaged, QStringLiteral("the document changed, yet: ") + what};
        return {Result::refused, what};
    }
    if (const std::optional<SaveError> error = AppState::writeSafely(*w.document(), after, w.document()->pageCount()))
        return {Result::refused, QStringLiteral("the save was refused: ") + error->localizedDescription()};

    // The original is read by the outside readers only where something was replaced.
    const JudgedPages judged = judgeFirstPage(before, after, folder, name);
    if (!judged.fault.isEmpty())
        return {Result::damaged, judged.fault};
    const OutsidePage &was = judged.before, &is = judged.after;
    // Where pdftotext reads no word of the page (a character collection it doesn't know),
    // the matches can't be found on it, so the page can't be judged.
    if (was.words.isEmpty())
        return {Result::notEditable, what + QStringLiteral(" / pdftotext reads no word on page 1")};
    const QList<QRectF> areas = matchedStretches(crop, word, was);
    QStringList faults = judged.changesOutside(areas);
    // Ligatures read as one character by pdftotext are compared as their letters.
    const auto letters = [](const QString &text) { return text.normalized(QString::NormalizationForm_KC); };
    for (const QRectF &area : areas) {
        // Word for word: each as it was, or with its matches replaced (a match may be left). On
        // the match's own line: the middle half of its box, as pdftotext boxes some fonts three
        // times their size, which reaches the middles of the lines above and below.
        const QRectF line(area.left(), area.center().y() - area.height() / 4, area.width(), area.height() / 2);
        const QString old = letters(wordsInside(was, {line})), now = letters(wordsInside(is, {line}));
        const QStringList oldWords = old.split(QLatin1Char(' ')), newWords = now.split(QLatin1Char(' '));
        bool reads = oldWords.size() == newWords.size();
        for (qsizetype k = 0; reads && k < oldWords.size(); ++k)
            reads = keptOrReplaced(oldWords[k], newWords[k], word, replacement);
        if (!reads)
            faults << QStringLiteral("reads \"%1\" for \"%2\"").arg(now, old);
    }
    if (judged.wordsPrintedOverOthers())
        faults << QStringLiteral("words printed over others");
    if (!faults.isEmpty())
        return {Result::damaged, what + QStringLiteral(" / ") + faults.join(QStringLiteral("; "))};
    return {Result::replaced, what};
}

class RealWorldReplaceAll : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "Replace All needs the engine";
    }
};

// None may be damaged: a match whose new word can't be set without changing what the user
// didn't change is left, and the run says so.
TEST_P(RealWorldReplaceAll, TheLongestWordOfPageOneChangesAndNothingElse)
{
    const QStringList files = realWorldShard(GetParam());
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    static const char *const names[] = {"replaced", "refused", "damaged", "not-editable"};
    QStringList damaged;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        const Record record = replaceOnFile(path, folder.path());
        std::cout << "replace: " << names[int(record.result)] << ' ' << name.toStdString() << ' '
                  << record.why.toStdString() << std::endl;
        if (record.result == Result::damaged)
            damaged.append(name + QStringLiteral(": ") + record.why);
    }
    EXPECT_EQ(damaged, QStringList()) << "Replace All changed what did not match";
}

INSTANTIATE_TEST_SUITE_P(Shards, RealWorldReplaceAll, ::testing::Range(0, kRealWorldShards));

} // namespace
