#pragma once
// Undo and redo stacks of named steps, following the desktop undo manager:
// - a step is a group of registered closures; undoing it runs them in reverse order;
// - closures registered while undoing form the step pushed on the redo stack, while
//   redoing the step pushed on the undo stack; any other registration goes to the undo
//   side and empties the redo stack;
// - with groupsByEvent (the default), registrations made outside an explicit group in
//   one turn of the event loop form one step, closed on the next turn;
// - groups nest; only the outermost one becomes a step, and an empty one is dropped;
// - levelsOfUndo (0 = unlimited) caps each stack, dropping the oldest steps.
// Main thread only.

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qmd {

class UndoManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // False when nothing was recorded: registration is disabled, or no group is open
    // while groupsByEvent is off.
    bool registerUndo(Action action);

    // Names the step being built, or the newest undo step when no group is open. While
    // undoing it names the redo step (by default that keeps the undone step's name).
    void setActionName(const QString &name);

    void beginUndoGrouping();
    // False when no group is open.
    bool endUndoGrouping();
    int groupingLevel() const { return groupingLevel_; }

    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool on) { groupsByEvent_ = on; }

    int levelsOfUndo() const { return levelsOfUndo_; }
    void setLevelsOfUndo(int levels);

    bool canUndo() const;
    bool canRedo() const;
    QString undoActionName() const;
    QString redoActionName() const;

    // An open outermost group is closed first and is what gets undone. False when
    // there is nothing to undo, a nested group is open, or an undo or redo is running.
    bool undo();
    bool redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Empties both stacks, discards any open group and enables registration again.
    void removeAllActions();

    // Calls nest: registration resumes after as many enables as disables.
    void disableUndoRegistration() { ++disableCount_; }
    // False when registration was not disabled.
    bool enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disableCount_ == 0; }

signals:
    // A group opened or closed, or an undo or redo is about to start.
    void checkpoint();
    void willUndo();
    void didUndo();
    void willRedo();
    void didRedo();
    // Any change to what can be undone or redone or to the action names.
    void changed();

private:
    struct Step {
        QString name;
        bool named = false;
        std::vector<Action> actions;
    };

    bool perform(std::deque<Step> &from, bool undoing);
    void push(std::deque<Step> &stack, Step step);
    void trim(std::deque<Step> &stack);
    void closeAutomaticGroupLater();
    // The stack that the group being built will land on.
    bool openGroupGoesToRedo() const { return undoing_; }

    std::deque<Step> undoStack_;
    std::deque<Step> redoStack_;
    std::optional<Step> open_;
    int groupingLevel_ = 0;
    bool automaticGroup_ = false;
    quint64 generation_ = 0; // invalidates a pending automatic close
    bool groupsByEvent_ = true;
    int levelsOfUndo_ = 0;
    int disableCount_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
};

} // namespace qmd
