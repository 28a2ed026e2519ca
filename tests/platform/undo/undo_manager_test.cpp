/*
 * Drives UndoManager through scripted sequences and checks which closures ran, what can be undone
 * or redone, and under which name. In the table test, run() turns each Op of a Case into a call on
 * a fresh manager, while the registered closures write to a shared log that shows their order. A
 * closure registers its inverse as it runs, so an undo fills the redo stack and a redo refills the
 * undo stack. Automatic groups depend on the event loop: registrations join one group until
 * processEvents() lets its queued close run. The later tests cover state seen from inside
 * closures, signals and a stale queued close.
 */
#include "platform/undo/UndoManager.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

// Records a change the way document history does: the undo closure logs "-label" and
// registers its inverse (which logs "+label"), so a step can go back and forth.
void registerChange(UndoManager &manager, QStringList &log, const QString &label,
                    const QString &name, bool forward = false)
{
    // The closure holds manager and log by reference, so both must outlive any undo or redo. With
    // label "a" and forward false, undo logs "-a" and registers the forward version, redo logs
    // "+a" and registers the backward one, and so on.
    manager.registerUndo([&manager, &log, label, name, forward] {
        log << (forward ? "+" : "-") + label;
        registerChange(manager, log, label, name, !forward);
    });
    // Named after registering, because the registration is what opens the automatic group. Set
    // earlier, with no group open, the name would go to the newest finished step instead.
    if (!name.isEmpty())
        manager.setActionName(name);
}

// One scripted call on the manager. Fields a kind has no use for keep their defaults.
struct Op {
    enum Kind { reg, begin, end, undo, redo, turn, setName, removeAll, disable, enable, levels, byEvent };
    Kind kind;
    QString label;
    QString name;
    // The limit for levels; 1 or 0, standing for on or off, for byEvent.
    int number = 0;
    bool ok = true; // expected result of operations that report one
};

// These builders let the table read as a script. Passing false for ok means the manager must
// refuse that call.
Op reg(QString label, QString name, bool ok = true) { return {Op::reg, label, name, 0, ok}; }
Op begin() { return {Op::begin, {}, {}}; }
Op end(bool ok = true) { return {Op::end, {}, {}, 0, ok}; }
Op undo(bool ok = true) { return {Op::undo, {}, {}, 0, ok}; }
Op redo(bool ok = true) { return {Op::redo, {}, {}, 0, ok}; }
Op turn() { return {Op::turn, {}, {}}; }
Op setName(QString name) { return {Op::setName, {}, name}; }
Op removeAll() { return {Op::removeAll, {}, {}}; }
Op disable() { return {Op::disable, {}, {}}; }
Op enable(bool ok = true) { return {Op::enable, {}, {}, 0, ok}; }
Op levels(int n) { return {Op::levels, {}, {}, n}; }
Op byEvent(bool on) { return {Op::byEvent, {}, {}, on ? 1 : 0}; }

// A script with the state expected after it has run and one last event-loop turn has passed.
struct Case {
    const char *what;
    std::vector<Op> ops;
    QString log; // closures run, in order
    bool canUndo;
    bool canRedo;
    QString undoName;
    QString redoName;
};

void run(UndoManager &manager, QStringList &log, const Op &op, const char *what, size_t index)
{
    // Stays true for the kinds that return nothing, which matches the default of Op::ok.
    bool ok = true;
    switch (op.kind) {
    case Op::reg: {
        // Does the work of registerChange here because the result of registerUndo is needed. op is
        // captured by value, so the closure has its own label and name. The inverse is registered
        // as forward and logs "+".
        const bool accepted = manager.registerUndo([&manager, &log, op] {
            log << "-" + op.label;
            registerChange(manager, log, op.label, op.name, true);
        });
        // A refused registration must not set its name, which could otherwise land on an earlier
        // step.
        if (accepted && !op.name.isEmpty())
            manager.setActionName(op.name);
        ok = accepted;
        break;
    }
    case Op::begin: manager.beginUndoGrouping(); break;
    case Op::end: ok = manager.endUndoGrouping(); break;
    case Op::undo: ok = manager.undo(); break;
    case Op::redo: ok = manager.redo(); break;
    // Delivers the queued close of the automatic group, which ends the current step.
    case Op::turn: QCoreApplication::processEvents(); break;
    case Op::setName: manager.setActionName(op.name); break;
    case Op::removeAll: manager.removeAllActions(); break;
    case Op::disable: manager.disableUndoRegistration(); break;
    case Op::enable: ok = manager.enableUndoRegistration(); break;
    case Op::levels: manager.setLevelsOfUndo(op.number); break;
    case Op::byEvent: manager.setGroupsByEvent(op.number != 0); break;
    }
    EXPECT_EQ(ok, op.ok) << what << ": operation " << index;
}

} // namespace

TEST(UndoManager, SequencesFollowDesktopSemantics)
{
    // In the first case a and b share a step. Undo runs the newest closure first, logging "-b -a",
    // and each closure names its inverse, B and then A, so the redo step is called "A". Redo runs
    // those inverses newest first, giving "+a +b", and the name ends as "B". In the levels(2) case
    // the third step pushes out a, so undo runs c and b, the third undo is refused, and the redo
    // name is "B", from the last step undone.
    const Case cases[] = {
        {"registrations of one event-loop turn are one step, undone in reverse",
         {reg("a", "A"), reg("b", "B"), turn(), undo()},
         "-b -a", false, true, "", "A"}, // the last name set while undoing wins
        {"redo replays the inverse step in reverse of its registration",
         {reg("a", "A"), reg("b", "B"), turn(), undo(), redo()},
         "-b -a +a +b", true, false, "B", ""},
        {"separate turns make separate steps",
         {reg("a", "A"), turn(), reg("b", "B"), turn(), undo()},
         "-b", true, true, "A", "B"},
        {"undo closes the still-open automatic group and undoes it",
         {reg("a", "A"), undo()},
         "-a", false, true, "", "A"},
        {"a fresh registration empties the redo stack",
         {reg("a", "A"), turn(), undo(), reg("b", "B"), turn(), redo(false)},
         "-a", true, false, "B", ""},
        {"a step goes back and forth any number of times",
         {reg("a", "A"), turn(), undo(), redo(), undo(), redo()},
         "-a +a -a +a", true, false, "A", ""},
        {"nested explicit groups form one step",
         {byEvent(false), begin(), reg("a", "A"), begin(), reg("b", ""), end(), reg("c", ""), end(), undo()},
         "-c -b -a", false, true, "", "A"},
        {"an explicit group inside the automatic one keeps it open across turns",
         {reg("a", "A"), begin(), turn(), reg("b", ""), end(), turn(), undo()},
         "-b -a", false, true, "", "A"},
        {"without groupsByEvent a registration outside a group is refused",
         {byEvent(false), reg("a", "A", false), undo(false)},
         "", false, false, "", ""},
        {"undo with a nested group open is refused",
         {begin(), reg("a", "A"), begin(), undo(false), end(), end(), undo()},
         "-a", false, true, "", "A"},
        {"ending a group that is not open is refused",
         {end(false)},
         "", false, false, "", ""},
        {"an empty group is no step",
         {begin(), end(), turn(), undo(false)},
         "", false, false, "", ""},
        {"the levels limit drops the oldest steps",
         {levels(2), reg("a", "A"), turn(), reg("b", "B"), turn(), reg("c", "C"), turn(), undo(), undo(), undo(false)},
         "-c -b", false, true, "", "B"},
        {"lowering the limit trims existing steps",
         {reg("a", "A"), turn(), reg("b", "B"), turn(), levels(1), undo(), undo(false)},
         "-b", false, true, "", "B"},
        {"disabled registration records nothing, and disables nest",
         {disable(), disable(), reg("a", "A", false), enable(), reg("b", "B", false), enable(), enable(false),
          reg("c", "C"), turn(), undo()},
         "-c", false, true, "", "C"},
        {"removeAllActions empties both stacks and re-enables registration",
         {reg("a", "A"), turn(), reg("b", "B"), turn(), undo(), disable(), removeAll(), reg("c", "C"), turn()},
         "-b", true, false, "C", ""},
        {"removeAllActions discards the open group",
         {reg("a", "A"), removeAll(), turn(), undo(false)},
         "", false, false, "", ""},
        {"a name set after the group closed renames the newest step",
         {reg("a", "A"), turn(), setName("Renamed")},
         "", true, false, "Renamed", ""},
        {"the last name set inside a group wins",
         {begin(), reg("a", "A"), setName("Outer"), end()},
         "", true, false, "Outer", ""},
        {"the redo step keeps the undone step's name when the undo names nothing",
         {reg("a", ""), setName("Move"), turn(), undo()},
         "-a", false, true, "", "Move"},
    };

    for (const Case &c : cases) {
        // A new manager for each case, so limits, disabled registration and open groups don't
        // carry over.
        UndoManager manager;
        QStringList log;
        for (size_t i = 0; i < c.ops.size(); ++i)
            run(manager, log, c.ops[i], c.what, i);
        // Closes an automatic group the script left open, so cases that don't end in turn() are
        // also compared in their settled state.
        QCoreApplication::processEvents();
        EXPECT_EQ(log.join(' '), c.log) << c.what;
        EXPECT_EQ(manager.canUndo(), c.canUndo) << c.what;
        EXPECT_EQ(manager.canRedo(), c.canRedo) << c.what;
        EXPECT_EQ(manager.undoActionName(), c.undoName) << c.what;
        EXPECT_EQ(manager.redoActionName(), c.redoName) << c.what;
    }
}

TEST(UndoManager, OpenStepIsVisibleBeforeTheTurnEnds)
{
    UndoManager manager;
    QStringList log;
    registerChange(manager, log, "a", "Rotate Page");
    EXPECT_TRUE(manager.canUndo());
    EXPECT_EQ(manager.undoActionName(), "Rotate Page");
    // The one open level is the automatic group. It already counts as an undoable step, and its
    // name survives the close below.
    EXPECT_EQ(manager.groupingLevel(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.groupingLevel(), 0);
    EXPECT_EQ(manager.undoActionName(), "Rotate Page");
}

TEST(UndoManager, ClosuresSeeWhichDirectionIsRunningAndCannotReenter)
{
    UndoManager manager;
    std::vector<std::pair<bool, bool>> seen;
    // Starts as true, so the check at the end also fails if the closure never ran.
    bool reentered = true;
    // A std::function rather than auto, because the closure names itself. Registering itself
    // during the undo is what gives redo something to run.
    std::function<void()> step = [&] {
        seen.emplace_back(manager.isUndoing(), manager.isRedoing());
        // Both calls must be refused for this to become false: redo() is tried only once undo()
        // has returned false.
        reentered = manager.undo() || manager.redo();
        manager.registerUndo(step);
    };
    manager.registerUndo(step);
    QCoreApplication::processEvents();
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.redo());
    // One entry for each run: the undo sees {true, false}, the redo {false, true}.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_FALSE(reentered);
    EXPECT_FALSE(manager.isUndoing());
    EXPECT_FALSE(manager.isRedoing());
}

TEST(UndoManager, LevelsLimitAlsoCapsTheRedoStack)
{
    UndoManager manager;
    QStringList log;
    for (const char *label : {"a", "b", "c"}) {
        registerChange(manager, log, label, label);
        // Ends the turn after each label, making three steps instead of one.
        QCoreApplication::processEvents();
    }
    manager.undo();
    manager.undo();
    manager.undo();
    // The three undos leave c, b and a on the redo stack, with a the newest. A limit of 1 keeps a
    // alone, so one redo logs "+a" and the next is refused.
    manager.setLevelsOfUndo(1);
    EXPECT_TRUE(manager.redo());
    EXPECT_FALSE(manager.redo());
    EXPECT_EQ(log.join(' '), "-c -b -a +a");
}

TEST(UndoManager, NoticesAccompanyUndoAndRedo)
{
    UndoManager manager;
    QSignalSpy changed(&manager, &UndoManager::changed);
    QSignalSpy checkpoint(&manager, &UndoManager::checkpoint);
    QSignalSpy willUndo(&manager, &UndoManager::willUndo);
    QSignalSpy didUndo(&manager, &UndoManager::didUndo);
    QSignalSpy didRedo(&manager, &UndoManager::didRedo);
    bool canRedoWhenNotified = false;
    // Asks from inside the signal handler, so it passes only if the redo step is already in place
    // when didUndo is emitted.
    QObject::connect(&manager, &UndoManager::didUndo, [&] { canRedoWhenNotified = manager.canRedo(); });

    QStringList log;
    registerChange(manager, log, "a", "A");
    // Lower bounds, since registering and naming may each send a notice; the exact number isn't
    // part of the rule.
    EXPECT_GE(changed.count(), 1);
    EXPECT_GE(checkpoint.count(), 1);

    // No events have been processed, so undo() itself has to close the open automatic group.
    manager.undo();
    EXPECT_EQ(willUndo.count(), 1);
    EXPECT_EQ(didUndo.count(), 1);
    EXPECT_TRUE(canRedoWhenNotified);
    manager.redo();
    EXPECT_EQ(didRedo.count(), 1);

    // Cleared so that the count covers removeAllActions() alone, which must send a single notice.
    changed.clear();
    manager.removeAllActions();
    EXPECT_EQ(changed.count(), 1);
}

TEST(UndoManager, PendingEventCloseDoesNotTouchALaterGroup)
{
    // The close queued for a discarded automatic group must not end the explicit group
    // opened after it.
    UndoManager manager;
    QStringList log;
    registerChange(manager, log, "a", "A");
    // Drops the automatic group while its close is still waiting in the event queue;
    // processEvents() below delivers it.
    manager.removeAllActions();
    manager.beginUndoGrouping();
    registerChange(manager, log, "b", "B");
    QCoreApplication::processEvents();
    // Had the stale close ended the explicit group, the level would be 0 and endUndoGrouping()
    // would return false.
    EXPECT_EQ(manager.groupingLevel(), 1);
    EXPECT_TRUE(manager.endUndoGrouping());
    EXPECT_EQ(manager.undoActionName(), "B");
}
