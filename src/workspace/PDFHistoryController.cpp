#include "workspace/PDFHistoryController.h"

#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <algorithm>
#include <utility>

namespace qmd {

PDFHistoryController::PDFHistoryController(QObject *parent) : QObject(parent)
{
    undoManager_.setLevelsOfUndo(kUndoLevels);
}

PDFHistoryController::~PDFHistoryController() = default;

void PDFHistoryController::registerChange(const QString &actionName, std::function<void()> undo,
                                          std::function<void()> redo)
{
    ++contentRevision_;
    if (!isReregistering_) {
        // A new change discards the redo steps. When the saved content lay among them it can
        // no longer be reached by undo or redo, so no later changeIndex may match it: the
        // counters alone would otherwise call a different document clean.
        if (savedChangeIndex_ > changeIndex_)
            savedChangeIndex_ = kUnreachableSavedIndex;
        ++changeIndex_;
    }
    undoManager_.registerUndo([this, actionName, undo = std::move(undo), redo = std::move(redo)] {
        undo();
        ++reregisteredChanges_;
        isReregistering_ = true;
        registerChange(actionName, redo, undo);
        isReregistering_ = false;
    });
    undoManager_.setActionName(actionName);
    refresh();
}

bool PDFHistoryController::undo() { return step(true); }

bool PDFHistoryController::redo() { return step(false); }

bool PDFHistoryController::step(bool undoing)
{
    if (!(undoing ? undoManager_.canUndo() : undoManager_.canRedo()))
        return false;
    const qint64 before = reregisteredChanges_;
    // Running the step registers its inverse on the other stack.
    if (!(undoing ? undoManager_.undo() : undoManager_.redo()))
        return false;
    // A step registered past this controller still counts as one position.
    const qint64 changes = std::max<qint64>(1, reregisteredChanges_ - before);
    changeIndex_ += undoing ? -changes : changes;
    ++contentRevision_;
    refresh();
    return true;
}

void PDFHistoryController::refresh()
{
    setCanUndo(undoManager_.canUndo());
    setCanRedo(undoManager_.canRedo());
    setUndoActionName(undoManager_.undoActionName());
    setRedoActionName(undoManager_.redoActionName());
}

void PDFHistoryController::addAnnotation(const std::shared_ptr<PdfPage> &page,
                                         const std::shared_ptr<PdfAnnotation> &annotation)
{
    if (const auto live = livePage(page))
        live->addAnnotation(annotation);
}

void PDFHistoryController::removeAnnotation(const std::shared_ptr<PdfPage> &page,
                                            const std::shared_ptr<PdfAnnotation> &annotation)
{
    if (const auto live = livePage(page))
        live->removeAnnotation(annotation);
}

void PDFHistoryController::setCanUndo(bool value)
{
    canUndo_ = value;
    emit changed();
}

void PDFHistoryController::setCanRedo(bool value)
{
    canRedo_ = value;
    emit changed();
}

void PDFHistoryController::setUndoActionName(const QString &value)
{
    undoActionName_ = value;
    emit changed();
}

void PDFHistoryController::setRedoActionName(const QString &value)
{
    redoActionName_ = value;
    emit changed();
}

} // namespace qmd
