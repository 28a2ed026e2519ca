#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

// A window with one document whose "content" is a list of words. Each registered change
// appends a word; `disk` is the content at the last save.
class PDFHistoryTest : public ::testing::Test {
protected:
    PDFHistoryTest()
    {
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
    }

    PDFHistoryController &history() { return tab->history(); }

    // One change, applied first and then registered, as every editing path does.
    void change(const QString &word)
    {
        content.append(word);
        history().registerChange(
            word, [this] { content.removeLast(); }, [this, word] { content.append(word); });
        tab->setIsDirty(true);
    }

    void save()
    {
        disk = content;
        history().setSavedChangeIndex(history().changeIndex());
        tab->setIsDirty(false);
    }

    // Ends the current event-loop turn, which closes the undo step being built.
    static void endTurn() { QCoreApplication::processEvents(); }

    // "+W" changes W in its own turn ("_" stands for a space), "&W" changes W without
    // ending the turn, "u" undoes, "r" redoes, "s" saves.
    void run(const QString &ops, bool checkTruth)
    {
        for (const QString &op : ops.split(' ', Qt::SkipEmptyParts)) {
            if (op.startsWith('+') || op.startsWith('&')) {
                change(op.mid(1).replace('_', ' '));
                if (op.startsWith('+'))
                    endTurn();
            } else if (op == "u") {
                state->undo();
            } else if (op == "r") {
                state->redo();
            } else if (op == "s") {
                save();
            } else {
                FAIL() << "unknown op " << op.toStdString();
            }
            if (checkTruth) {
                EXPECT_EQ(tab->isDirty(), content != disk)
                    << "after " << op.toStdString() << " in \"" << ops.toStdString() << "\"";
            }
        }
    }

    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab = PDFTabDocument::create("Doc.pdf", nullptr);
    QStringList content;
    QStringList disk;
};

struct Sequence {
    const char *ops;
    qint64 changeIndex;
    qint64 contentRevision;
    bool canUndo, canRedo;
    const char *undoName, *redoName;
    bool dirty;
};

} // namespace

TEST_F(PDFHistoryTest, SequencesGiveCountersNamesAndATruthfulDirtyFlag)
{
    const Sequence table[] = {
        {"", 0, 0, false, false, "", "", false},
        {"u r", 0, 0, false, false, "", "", false},
        {"+Rotate_Page", 1, 1, true, false, "Rotate Page", "", true},
        {"+Rotate_Page u", 0, 3, false, true, "", "Rotate Page", false},
        {"+Rotate_Page u r", 1, 5, true, false, "Rotate Page", "", true},
        {"+A u r u r u", 0, 11, false, true, "", "A", false},
        // A new change empties the redo stack.
        {"+A u +B", 1, 4, true, false, "B", "", true},
        // Saved before the change: undo returns to clean, redo to dirty.
        {"s +A u", 0, 3, false, true, "", "A", false},
        {"s +A u r", 1, 5, true, false, "A", "", true},
        // Saved after the change: undo makes it dirty, redo clean again.
        {"+A s u", 0, 3, false, true, "", "A", true},
        {"+A s u r", 1, 5, true, false, "A", "", false},
        // The saved content was discarded with the redo stack: no position is clean any more
        // (the bare counters would call the last one clean while the file holds A).
        {"+A s u +B u", 0, 6, false, true, "", "B", true},
        {"+A s u +B u r", 1, 8, true, false, "B", "", true},
        {"+A +B s u u +C u", 0, 9, false, true, "", "C", true},
        // A save behind the current position stays reachable across new changes.
        {"+A s +B u +C u", 1, 7, true, true, "A", "C", false},
        // Changes of one turn are one step; undo and redo move over all of them at once, so
        // undoing past the step does not land on the saved position.
        {"+X s &A &B u", 1, 6, true, true, "X", "A", false},
        {"+X s &A &B u u", 0, 8, false, true, "", "X", true},
        {"+X s &A &B u r", 3, 9, true, false, "B", "", true},
        {"+X s &A &B u r u", 1, 12, true, true, "X", "A", false},
    };
    for (const auto &row : table) {
        content.clear();
        disk.clear();
        tab = PDFTabDocument::create("Doc.pdf", nullptr);
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());

        SCOPED_TRACE(row.ops);
        run(QString::fromLatin1(row.ops), true);
        EXPECT_EQ(history().changeIndex(), row.changeIndex);
        EXPECT_EQ(history().contentRevision(), row.contentRevision);
        EXPECT_EQ(history().canUndo(), row.canUndo);
        EXPECT_EQ(history().canRedo(), row.canRedo);
        EXPECT_EQ(history().undoActionName(), row.undoName);
        EXPECT_EQ(history().redoActionName(), row.redoName);
        EXPECT_EQ(tab->isDirty(), row.dirty);
    }
}

TEST_F(PDFHistoryTest, FreshHistoryIsEmptyAndUndoStillDerivesDirty)
{
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(history().canRedo());
    EXPECT_EQ(history().undoActionName(), "");
    EXPECT_EQ(history().redoActionName(), "");
    tab->setIsDirty(true);
    state->undo();
    EXPECT_FALSE(tab->isDirty());
    EXPECT_EQ(history().contentRevision(), 0);
}

TEST_F(PDFHistoryTest, UndoAndRedoWithoutActiveDocumentChangeNothing)
{
    run("+A", false);
    state->setActiveTabID(QUuid::createUuid());
    state->undo();
    state->redo();
    EXPECT_EQ(content, QStringList{"A"});
    EXPECT_EQ(history().changeIndex(), 1);
    EXPECT_TRUE(tab->isDirty());
}

TEST_F(PDFHistoryTest, KeepsAtMostOneHundredSteps)
{
    for (int i = 0; i < 101; ++i)
        run(QStringLiteral("+W%1").arg(i), false);
    EXPECT_EQ(history().changeIndex(), 101);
    int undone = 0;
    while (history().canUndo()) {
        state->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(content, QStringList{"W0"});
    EXPECT_EQ(history().changeIndex(), 1);
    EXPECT_TRUE(tab->isDirty());
}

TEST_F(PDFHistoryTest, WorkspaceRepublishesHistoryChangesOnALaterTurn)
{
    state->observeHistory(*tab);
    QSignalSpy spy(state.get(), &AppState::changed);
    change("A");
    EXPECT_EQ(spy.count(), 0);
    endTurn();
    EXPECT_GT(spy.count(), 0);

    // A new subscription ends the old one.
    auto other = PDFTabDocument::create("Other.pdf", nullptr);
    state->observeHistory(*other);
    spy.clear();
    change("B");
    endTurn();
    EXPECT_EQ(spy.count(), 0);
    other->history().registerChange("C", [] {}, [] {});
    endTurn();
    EXPECT_GT(spy.count(), 0);

    // Deliveries still queued when the state goes away are dropped.
    other->history().registerChange("D", [] {}, [] {});
    state.reset();
    endTurn();
}
