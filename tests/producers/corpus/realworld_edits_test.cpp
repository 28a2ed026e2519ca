// Edits over the real-world corpus, as a user makes them in the window: on each file the
// block of the first page a user would pick (eight words or more, else the one with most
// words) has its longest word retyped two letters longer (its own last two letters again,
// which its font holds) or three letters short, or is dragged 24 points to the right, each on
// a fresh window, then saved. Outside readers judge the saved page against the original: a
// retyped word line by line (LineJudge: only its lines change, or its paragraph from there
// down, keeping their ends, gaps, hyphens and column), a dragged block word by word at its
// new place; every other word keeps its place (pdftotext -bbox), no pixel elsewhere changes
// (pdftoppm at 72 dpi, or mutool where pdftoppm draws the original differently twice) except
// blank paper a retyped paragraph grows onto, no font is lost or swapped for one that isn't
// embedded, and retyped words print over no other.
// An edit the editor refuses (with its alert) leaves the document as it was; one it puts in a
// cover box is judged outside the box. Each file's figure is printed as
// "<step>: <result> <file> <why>".
//
// These steps still find damaged files (fonts the rewrite can't write into, stacked copies of
// one word), so they run on demand, `make realworld-edits`, not in `make test`.

#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineTestBasics.h"
#include "support/OutsideJudge.h"
#include "support/RealWorldJudge.h"
#include "support/Retyping.h"
#include "support/SharedFixtures.h"
#include "workspace/AppState.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <iostream>

using namespace qmd;
using namespace qmd::test;

namespace {

enum class Step { longer, shorter, move };
// A retyped block the engine can't set in its own words goes into a cover box (an annotation
// showing the new words over a white box), as the editor is meant to do.
enum class Result { edited, covered, refused, damaged, notEditable };

struct Record {
    Result result = Result::notEditable;
    QString why;
};

constexpr double kMoveBy = 24;

int wordCount(const QString &text)
{
    return int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

// The block a user would pick on page 1: engine text holding a word of four letters or more,
// the first of eight words or more, else the one with most words.
std::optional<EditableComponent> chooseBlock(EditingWindow &w)
{
    std::optional<EditableComponent> chosen;
    int chosenWords = 0;
    for (const EditableComponent &component : w.editor().store().components(w.page(0), false)) {
        if (component.kind() != EditableComponentKind::text || component.pdfiumRefs.isEmpty()
            || longestWord(component.text).isEmpty())
            continue;
        const int words = wordCount(component.text);
        if (words > chosenWords) {
            chosen = component;
            chosenWords = words;
        }
        if (words >= 8)
            break;
    }
    return chosen;
}

// The blocks on page 1 now lying over `rect`, as one rectangle with it.
Rect withBlocksOver(EditingWindow &w, const Rect &rect)
{
    Rect all = rect;
    for (const EditableComponent &component : w.editor().store().components(w.page(0), false))
        if (component.kind() == EditableComponentKind::text && component.bounds.intersects(rect))
            all = all.unionWith(component.bounds);
    return all;
}

// True when `rect` lies over text of page 1 that doesn't lie over the block's own box.
bool overOtherWords(EditingWindow &w, const EditableComponent &block, const Rect &rect)
{
    for (const EditableComponent &component : w.editor().store().components(w.page(0), false))
        if (component.kind() == EditableComponentKind::text && !component.bounds.intersects(block.bounds)
            && component.bounds.intersects(rect))
            return true;
    return false;
}

Record editFile(const QString &path, Step step, const QString &folder)
{
    QByteArray original;
    if (const QString why = whyNotJudged(path, original); !why.isEmpty())
        return {Result::notEditable, why};
    AlertingEditingWindow w(original);
    const std::shared_ptr<PdfPage> page = w.document() && w.document()->pageCount() > 0 ? w.page(0) : nullptr;
    if (!page || page->rotation() != 0)
        return {Result::notEditable, QStringLiteral("no upright first page")};
    const Rect crop = page->bounds(PdfDisplayBox::Crop);
    if (!comparableAt72Dpi(crop))
        return {Result::notEditable, QStringLiteral("page too large to compare at 72 dpi")};
    const std::optional<EditableComponent> block = chooseBlock(w);
    if (!block)
        return {Result::notEditable, QStringLiteral("no engine text with a word of four letters on page 1")};
    const QString word = longestWord(block->text);

    const std::optional<QByteArray> bytes = w.document()->dataRepresentation();
    static const char *const stepNames[] = {"longer", "shorter", "move"};
    const QString name = QFileInfo(path).completeBaseName() + QLatin1Char('-') + QLatin1String(stepNames[int(step)]);
    const QString before = folder + QLatin1Char('/') + name + QStringLiteral("-before.pdf");
    const QString after = folder + QLatin1Char('/') + name + QStringLiteral("-edited.pdf");
    if (!bytes || !writeBytes(before, *bytes))
        return {Result::notEditable, QStringLiteral("not written")};

    const size_t annotations = page->annotations().size();
    QString what, typed;
    QList<Rect> changed;
    // A drag keeps the block on the page; it goes right, or left, to where no other words lie
    // if it can (words dragged over others read with them).
    double dx = 0;
    const double right = std::min(kMoveBy, crop.maxX() - block->bounds.maxX());
    const double left = std::min(kMoveBy, block->bounds.minX() - crop.minX());
    for (const double by : {right >= kMoveBy / 2 ? right : 0.0, left >= kMoveBy / 2 ? -left : 0.0}) {
        if (by == 0)
            continue;
        if (dx == 0)
            dx = by;
        if (!overOtherWords(w, *block, block->bounds.offsetBy(by, 0))) {
            dx = by;
            break;
        }
    }
    if (step == Step::move) {
        if (dx == 0 || !crop.contains(block->bounds))
            return {Result::notEditable, QStringLiteral("no room on the page to move the block")};
        what = QStringLiteral("block of \"%1\"").arg(word);
        w.editor().moveText(*block, page, dx, 0);
        drainMainQueue();
        changed = {block->bounds, block->bounds.offsetBy(dx, 0)};
    } else {
        typed = step == Step::longer ? word + word.right(2) : word.left(3);
        what = QStringLiteral("\"%1\" to \"%2\"").arg(word, typed);
        if (!retypeInEditor(w, 0, *block, word, typed))
            return {Result::notEditable, QStringLiteral("the editor did not open on the block")};
        changed = {withBlocksOver(w, block->bounds)};
    }
    const QString alert = w.alerts.empty() ? QString()
                                           : w.alerts.back().messageText + QStringLiteral(": ")
                                                 + w.alerts.back().informativeText;
    if (!w.tab->isDirty())
        return {Result::refused, what + QStringLiteral(": ") + (alert.isEmpty() ? QStringLiteral("no change") : alert)};
    // A refusal's alert offers a box over the old words first, and the collected alert takes
    // it: the page then changes by that box alone.
    const std::vector<std::shared_ptr<PdfAnnotation>> now = w.page(0)->annotations();
    const bool covered = now.size() > annotations;
    if (!alert.isEmpty() && !(covered && w.alerts.back().buttons.value(0) == QStringLiteral("Cover Old Text Instead")))
        return {Result::damaged, what + QStringLiteral(": the document changed, yet: ") + alert};
    if (const std::optional<SaveError> error = AppState::writeSafely(*w.document(), after, w.document()->pageCount()))
        return {Result::refused, QStringLiteral("the save was refused: ") + error->localizedDescription()};

    // A cover box may change what lies under it; it is set in a standard font and reads over
    // the old words it hides.
    if (covered)
        changed.append(now.back()->bounds());
    QList<QRectF> areas;
    for (const Rect &rect : changed)
        areas.append(shownRect(rect, crop));
    const JudgedPages judged = judgeFirstPage(before, after, folder, name);
    if (!judged.fault.isEmpty())
        return {Result::damaged, what + QStringLiteral(" / ") + judged.fault};
    const QRectF blockArea = shownRect(block->bounds, crop);
    QStringList faults;
    if (covered) {
        // The block's words as the outside reader boxes them belong to the edit too: their ink
        // may reach past the box the editor draws (a size a graphics state sets, say).
        for (const OutsideWord &outside : judged.before.words)
            if (outside.box.intersects(blockArea))
                areas.append(outside.box);
        faults = judged.changesOutside(areas, FontChanges::allowed, Growth::ontoBlankPaper);
    } else if (step == Step::move) {
        faults = judged.changesOutside(judgeMove(judged.before, judged.after, blockArea, dx));
    } else {
        // Only the lines of the retyped word may change (or the paragraph from there down),
        // set as the producer set them.
        // What a form field's appearance shows isn't the page's text: its words stand apart from
        // the page's lines (what changes under them is judged outside).
        QList<QRectF> fields;
        for (const std::shared_ptr<PdfAnnotation> &annotation : w.page(0)->annotations())
            if (annotation->type() == QStringLiteral("Widget"))
                fields.append(shownRect(annotation->bounds(), crop));
        faults = judged.changesOutside(judgeLines(withoutWordsIn(judged.before, fields),
                                                  withoutWordsIn(judged.after, fields), {{blockArea, {word, typed}}}));
    }
    // A dragged block may be put over other words by the user; retyped words may not.
    if (step != Step::move && !covered && judged.wordsPrintedOverOthers())
        faults << QStringLiteral("words printed over others");
    if (!faults.isEmpty())
        return {Result::damaged, what + QStringLiteral(" / ") + faults.join(QStringLiteral("; "))};
    return {covered ? Result::covered : Result::edited, what};
}

// Damage still done on these files, faults still open (each step and file, with what goes
// wrong): a run fails on any other damage, and on one of these that is gone, so the list only
// shrinks.
const QMap<QString, QString> kStillDamaged = {
    {"longer ShowText-ShadingPattern.pdf", "words that clip a shading: the changed line reads out of order"},
    {"shorter ShowText-ShadingPattern.pdf", "words that clip a shading: the changed line reads out of order"},
    {"longer Type3WordSpacing.pdf", "lines of Type 3 glyphs set over one another read in another order"},
    {"shorter Type3WordSpacing.pdf", "lines of Type 3 glyphs set over one another read in another order"},
    {"longer bug1539074.1.pdf", "a block's box reaching over the next line: ink there changes"},
    {"shorter bug1539074.1.pdf", "a block's box reaching over the next line: ink there changes"},
    {"move bug1539074.1.pdf", "a block's box reaching over the next line: that line stays"},
    {"longer bug1708040.pdf", "an apostrophe drawn apart: the word is read in two pieces"},
    {"shorter bug1708040.pdf", "an apostrophe drawn apart: the word is read in two pieces"},
    {"longer bug1997343.pdf", "a logo's raised letter drawn apart reads in another order"},
    {"shorter bug1997343.pdf", "a logo's raised letter drawn apart reads in another order"},
    {"longer issue11144_reduced.pdf", "a word and ink beside the line change"},
    {"longer issue12295.pdf", "letters placed one by one: a wider gap within a word parts it"},
    {"shorter issue12295.pdf", "letters placed one by one: a wider gap within a word parts it"},
    {"longer issue13226.pdf", "soft hyphens drawn apart stay where they were in the changed word"},
    {"shorter issue13226.pdf", "soft hyphens drawn apart stay where they were in the changed word"},
    {"longer issue4665.pdf", "ink beside the line changes"},
    {"longer issue6127.pdf", "a centred line of a form is set as left-aligned"},
    {"shorter issue6127.pdf", "a centred line of a form is set as left-aligned"},
    {"longer issue6286.pdf", "a gap with no space glyph that the block's text doesn't hold: the words join"},
    {"shorter issue6286.pdf", "a gap with no space glyph that the block's text doesn't hold: the words join"},
    {"longer issue7769.pdf", "a mark in another font after the word stays where it was"},
    {"shorter issue7769.pdf", "a mark in another font after the word stays where it was"},
    {"longer issue8061.pdf", "ink beside the line changes"},
    {"shorter ZapfDingbats.pdf", "a justified line ending 0.8 pt short of the others is set ragged"},
    {"shorter issue10519_reduced.pdf", "ink beside the line changes"},
    {"shorter issue10542_reduced.pdf", "ink beside the line changes"},
    {"shorter issue3323.pdf", "ink beside the line changes"},
    {"shorter issue13201.pdf", "a paragraph set again runs 1.2 pt past its column"},
    {"shorter issue20513.pdf", "words drawn twice, a point apart: only one copy changes"},
    {"move issue20513.pdf", "words drawn twice, a point apart: only one copy moves"},
    {"shorter issue7074_reduced.pdf", "letters placed apart read as several words"},
    {"shorter issue9915_reduced.pdf", "a font whose codes read as other letters"},
    {"move bug1529502.pdf", "a letter of a formula drawn apart stays behind"},
    {"move extgstate.pdf", "ink outside the moved block changes"},
};

class RealWorldEdits : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "editing page text needs the engine";
    }
};

// None may be damaged: an edit that can't be made without changing what the user didn't
// change is refused with the reason, and the page stays as it was.
TEST_P(RealWorldEdits, ALongerWordAShorterWordAndAMoveChangeOnlyTheBlock)
{
    // QMD_CORPUS_FILE names one file to run alone (in shard 0), to look into it: its copies
    // before and after each step are kept.
    QStringList files = realWorldShard(GetParam());
    const QString only = qEnvironmentVariable("QMD_CORPUS_FILE");
    if (!only.isEmpty()) {
        files.clear();
        for (const QString &path : realWorldFixtures())
            if (GetParam() == 0 && QFileInfo(path).fileName() == only)
                files.append(path);
        if (files.isEmpty())
            return;
    }
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (!only.isEmpty()) {
        folder.setAutoRemove(false);
        std::cout << "copies kept in " << folder.path().toStdString() << std::endl;
    }
    static const char *const results[] = {"edited", "covered", "refused", "damaged", "not-editable"};
    static const std::pair<Step, const char *> steps[] = {
        {Step::longer, "longer"}, {Step::shorter, "shorter"}, {Step::move, "move"}};
    QStringList damaged, mended;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        for (const auto &[step, stepName] : steps) {
            const Record record = editFile(path, step, folder.path());
            std::cout << stepName << ": " << results[int(record.result)] << ' ' << name.toStdString() << ' '
                      << record.why.toStdString() << std::endl;
            const QString key = QLatin1String(stepName) + QStringLiteral(" ") + name;
            if (record.result == Result::damaged && !kStillDamaged.contains(key))
                damaged.append(key + QStringLiteral(": ") + record.why);
            else if (record.result != Result::damaged && kStillDamaged.contains(key))
                mended.append(key);
        }
    }
    EXPECT_EQ(damaged, QStringList()) << "edits that changed what was not edited";
    EXPECT_EQ(mended, QStringList()) << "no longer damaged: take them off the list";
}

INSTANTIATE_TEST_SUITE_P(Shards, RealWorldEdits, ::testing::Range(0, kRealWorldShards));

} // namespace
