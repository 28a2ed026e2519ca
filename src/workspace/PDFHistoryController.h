#pragma once
// The undo history of one open document. Every change to the document is registered here
// as one named step with a callback that takes it back and one that applies it again;
// undoing a step registers its inverse, so a step can be undone and redone any number of
// times under the same name.
//
// Counters:
// - changeIndex: registered changes minus undone plus redone ones. Changes registered in one
//   event-loop turn form one step, and undoing that step undoes all of them, so each undo
//   or redo moves changeIndex by the number of changes the step holds. Every undo position
//   thus has its own value, and the document is dirty exactly when changeIndex differs from
//   savedChangeIndex (derived after undo and redo).
// - savedChangeIndex: changeIndex at the last save, or kUnreachableSavedIndex once the
//   steps that led back to the saved content have been discarded.
// - contentRevision: rises on every registration, undo and redo; caches built from the
//   document's content are stale when it moved.
//
// Main thread only.

#include "platform/undo/UndoManager.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qmd {

class PdfAnnotation;
class PdfPage;

class PDFHistoryController : public QObject {
    Q_OBJECT
public:
    static constexpr int kUndoLevels = 100;
    // No changeIndex ever equals it (changeIndex never falls below 0).
    static constexpr qint64 kUnreachableSavedIndex = -1;

    explicit PDFHistoryController(QObject *parent = nullptr);
    ~PDFHistoryController() override;

    UndoManager &undoManager() { return undoManager_; }
    const UndoManager &undoManager() const { return undoManager_; }

    // Records a change the caller has already applied. The callbacks must capture all they
    // need (the document, pages to resolve through livePage, annotation objects, values).
    // The caller marks the document dirty.
    void registerChange(const QString &actionName, std::function<void()> undo, std::function<void()> redo);

    // Undoes or redoes the newest step and moves the counters; false when there was none.
    // The caller re-derives the document's dirty flag.
    bool undo();
    bool redo();

    // Copies the undo manager's state into the published flags and names.
    void refresh();

    // Annotation steps: act on the page that currently stands for `page`, even when it was
    // replaced after the step was recorded.
    static void addAnnotation(const std::shared_ptr<PdfPage> &page, const std::shared_ptr<PdfAnnotation> &annotation);
    static void removeAnnotation(const std::shared_ptr<PdfPage> &page,
                                 const std::shared_ptr<PdfAnnotation> &annotation);

    // Published.
    bool canUndo() const { return canUndo_; }
    void setCanUndo(bool value);
    bool canRedo() const { return canRedo_; }
    void setCanRedo(bool value);
    QString undoActionName() const { return undoActionName_; }
    void setUndoActionName(const QString &value);
    QString redoActionName() const { return redoActionName_; }
    void setRedoActionName(const QString &value);

    // Plain.
    qint64 changeIndex() const { return changeIndex_; }
    void setChangeIndex(qint64 value) { changeIndex_ = value; }
    qint64 contentRevision() const { return contentRevision_; }
    void setContentRevision(qint64 value) { contentRevision_ = value; }
    qint64 savedChangeIndex() const { return savedChangeIndex_; }
    void setSavedChangeIndex(qint64 value) { savedChangeIndex_ = value; }
    bool isReregistering() const { return isReregistering_; }

signals:
    // Every assignment of a published property, equal or not.
    void changed();

private:
    bool step(bool undoing);

    UndoManager undoManager_;
    bool canUndo_ = false;
    bool canRedo_ = false;
    QString undoActionName_;
    QString redoActionName_;
    qint64 changeIndex_ = 0;
    qint64 contentRevision_ = 0;
    qint64 savedChangeIndex_ = 0;
    bool isReregistering_ = false;
    // Changes re-registered by undo and redo so far: the size of each step taken.
    qint64 reregisteredChanges_ = 0;
};

} // namespace qmd
