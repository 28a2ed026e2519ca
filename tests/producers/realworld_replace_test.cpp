// Replace All over the real-world corpus, as a user runs it: on each file the longest word of
// the first page's text is replaced across the document (by its letters reversed and its
// first two letters again, so the new word is longer and in letters the page's fonts hold),
// saved, and the first page judged by outside readers against the original: the lines of
// each block holding a match line by line as their producer set them (LineJudge.h), every
// word outside them at its place (pdftotext -bbox), no pixel there changed (pdftoppm at 72
// dpi, or mutool where pdftoppm draws the original differently twice), no word printed over
// another, and every font as it was. The files are dealt round-robin into shards that CTest runs side by side;
// each file's figure is printed as "replace: <result> <file> <why>".

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineTestBasics.h"
#include "support/FixturePdfs.h"
#include "support/LineJudge.h"
#include "support/OutsideJudge.h"
#include "support/RealWorldJudge.h"
#include "support/SharedFixtures.h"
#include "tools/FindReplace.h"
#include "workspace/AppState.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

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
    const QList<EditableComponent> components = w.editor().store().components(page, false);
    for (const EditableComponent &block : components) {
        if (block.kind() == EditableComponentKind::text && !block.pdfiumRefs.isEmpty()
            && longestWord(block.text).size() > word.size())
            word = longestWord(block.text);
    }
    QList<EditableComponent> blocks;
    for (const EditableComponent &block : components)
        if (block.kind() == EditableComponentKind::text && !word.isEmpty() && block.text.contains(word, Qt::CaseInsensitive))
            blocks.append(block);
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
    // Where pdftotext reads no word of the page (a character collection it doesn't know),
    // the matches can't be found on it, so the page can't be judged.
    if (judged.before.words.isEmpty())
        return {Result::notEditable, what + QStringLiteral(" / pdftotext reads no word on page 1")};
    // Each block holding a match, line by line as its producer set it; where the report leaves
    // matches, a line may read as it did.
    const bool left = report.contains(QStringLiteral("not replaced"));
    QList<EditedBlock> edited;
    for (const EditableComponent &block : blocks)
        edited.append({shownRect(block.bounds, crop), {word, replacement, true, Qt::CaseInsensitive}, left, left});
    QStringList faults = judged.changesOutside(judgeLines(judged.before, judged.after, edited));
    if (judged.wordsPrintedOverOthers())
        faults << QStringLiteral("words printed over others");
    if (!faults.isEmpty())
        return {Result::damaged, what + QStringLiteral(" / ") + faults.join(QStringLiteral("; "))};
    return {Result::replaced, what};
}

// Damage still done on these files, faults still open: a run fails on any other damage, and
// on one of these that is gone, so the list only shrinks.
const QMap<QString, QString> kStillDamaged = {
    {"Type3WordSpacing.pdf", "lines of Type 3 glyphs set over one another read in another order"},
    {"ZapfDingbats.pdf", "a justified line of a narrow column is taken as ragged and grows past it"},
    {"bug1708040.pdf", "an apostrophe drawn apart: the word is read in two pieces"},
    {"issue13226.pdf", "soft hyphens drawn apart stay where they were in the changed word"},
    {"issue14821.pdf", "a table's cells on one row: a cell's words move over the row"},
    {"issue17730.pdf", "of two blocks on one row only one can be set: the row reads half replaced"},
    {"issue4665.pdf", "ink beside the line changes"},
    {"issue6286.pdf", "a gap with no space glyph that the block's text doesn't hold: the words join"},
    {"issue7769.pdf", "a mark in another font after the word stays where it was"},
};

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
    QStringList damaged, mended;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        const Record record = replaceOnFile(path, folder.path());
        std::cout << "replace: " << names[int(record.result)] << ' ' << name.toStdString() << ' '
                  << record.why.toStdString() << std::endl;
        if (record.result == Result::damaged && !kStillDamaged.contains(name))
            damaged.append(name + QStringLiteral(": ") + record.why);
        else if (record.result != Result::damaged && kStillDamaged.contains(name))
            mended.append(name);
    }
    EXPECT_EQ(damaged, QStringList()) << "Replace All changed what did not match";
    EXPECT_EQ(mended, QStringList()) << "no longer damaged: take them off the list";
}

INSTANTIATE_TEST_SUITE_P(Shards, RealWorldReplaceAll, ::testing::Range(0, kRealWorldShards));

} // namespace
