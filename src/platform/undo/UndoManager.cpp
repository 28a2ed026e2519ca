/*
 * Builds one open step at a time from registered closures, then pushes it on the stack that
 * undoing_ selects. Undo and redo share perform(), which pops a step, opens a new group and runs
 * the closures, so what they register becomes the inverse step. groupingLevel_ tracks nesting,
 * while generation_ tells a queued automatic close whether its group is still the one open.
 */
#include "platform/undo/UndoManager.h"

#include <QMetaObject>
#include <algorithm>

namespace qmd {

UndoManager::UndoManager(QObject *parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

bool UndoManager::registerUndo(Action action)
{
    if (!action || disableCount_ > 0)
        return false;
    if (groupingLevel_ == 0) {
        if (!groupsByEvent_)
            return false;
        // beginUndoGrouping() clears automaticGroup_ and advances generation_, so the flag is set
        // after it and the queued close captures the new generation.
        beginUndoGrouping();
        automaticGroup_ = true;
        closeAutomaticGroupLater();
    }
    // New work makes the redo steps stale; closures registered during an undo or redo belong to
    // the inverse step and must leave the redo stack alone.
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    open_->actions.push_back(std::move(action));
    emit changed();
    return true;
}

void UndoManager::setActionName(const QString &name)
{
    if (open_) {
        open_->name = name;
        // Marks the name as explicit, so perform() does not replace it with the name of the step
        // being undone or redone.
        open_->named = true;
    } else if (!undoStack_.empty()) {
        undoStack_.back().name = name;
    } else {
        return;
    }
    emit changed();
}

void UndoManager::beginUndoGrouping()
{
    if (groupingLevel_ == 0) {
        open_ = Step{};
        automaticGroup_ = false;
        ++generation_;
    }
    ++groupingLevel_;
    emit checkpoint();
}

bool UndoManager::endUndoGrouping()
{
    if (groupingLevel_ == 0)
        return false;
    --groupingLevel_;
    emit checkpoint();
    if (groupingLevel_ > 0)
        return true;
    Step step = std::move(*open_);
    open_.reset();
    automaticGroup_ = false;
    if (!step.actions.empty()) {
        push(openGroupGoesToRedo() ? redoStack_ : undoStack_, std::move(step));
        emit changed();
    }
    return true;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    levelsOfUndo_ = std::max(0, levels);
    const size_t before = undoStack_.size() + redoStack_.size();
    trim(undoStack_);
    trim(redoStack_);
    if (undoStack_.size() + redoStack_.size() != before)
        emit changed();
}

bool UndoManager::canUndo() const
{
    if (open_ && !openGroupGoesToRedo() && !open_->actions.empty())
        return true;
    return !undoStack_.empty();
}

bool UndoManager::canRedo() const
{
    if (open_ && openGroupGoesToRedo() && !open_->actions.empty())
        return true;
    return !redoStack_.empty();
}

QString UndoManager::undoActionName() const
{
    if (open_ && !openGroupGoesToRedo() && !open_->actions.empty())
        return open_->name;
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const
{
    if (open_ && openGroupGoesToRedo() && !open_->actions.empty())
        return open_->name;
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

bool UndoManager::undo()
{
    return perform(undoStack_, true);
}

bool UndoManager::redo()
{
    return perform(redoStack_, false);
}

bool UndoManager::perform(std::deque<Step> &from, bool undoing)
{
    if (undoing_ || redoing_ || groupingLevel_ > 1)
        return false;
    // undoing_ is still false here, so an open group with actions lands on the undo stack, where
    // undo() finds it as the newest step.
    if (groupingLevel_ == 1)
        endUndoGrouping();
    if (from.empty())
        return false;

    emit checkpoint();
    emit undoing ? willUndo() : willRedo();
    Step step = std::move(from.back());
    from.pop_back();

    bool &flag = undoing ? undoing_ : redoing_;
    flag = true;
    beginUndoGrouping();
    // Identifies the inverse group: a closure that clears the manager or opens another outermost
    // group advances generation_, and the check below then skips the close.
    const quint64 generation = generation_;
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it)
        (*it)();
    // The closures may have left groups open; their registrations still belong to the
    // inverse step. A removeAllActions() during the closures discarded it.
    if (open_ && generation == generation_) {
        if (!open_->named)
            open_->name = step.name;
        groupingLevel_ = 1;
        endUndoGrouping();
    }
    // Cleared after endUndoGrouping(), which reads undoing_ to pick the stack; cleared earlier,
    // the inverse of an undo would go back to the undo stack.
    flag = false;

    emit undoing ? didUndo() : didRedo();
    emit changed();
    return true;
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    open_.reset();
    groupingLevel_ = 0;
    automaticGroup_ = false;
    ++generation_;
    disableCount_ = 0;
    emit changed();
}

bool UndoManager::enableUndoRegistration()
{
    if (disableCount_ == 0)
        return false;
    --disableCount_;
    return true;
}

void UndoManager::push(std::deque<Step> &stack, Step step)
{
    stack.push_back(std::move(step));
    trim(stack);
}

void UndoManager::trim(std::deque<Step> &stack)
{
    // With a limit of 3 and 5 steps, two leave the front, where the oldest are.
    while (levelsOfUndo_ > 0 && stack.size() > size_t(levelsOfUndo_))
        stack.pop_front();
}

void UndoManager::closeAutomaticGroupLater()
{
    // If this group is generation 4 and is closed before the queued call runs, a later group has
    // generation 5 or more, so the call leaves that one open.
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_ || !automaticGroup_)
                return;
            // An explicit group opened inside this one is still running; wait for it.
            if (groupingLevel_ > 1) {
                closeAutomaticGroupLater();
                return;
            }
            endUndoGrouping();
        },
        Qt::QueuedConnection);
}

} // namespace qmd
