#pragma once
// What the page canvas asks of the in-place editor of page content. The editor lives in a
// folder built after the canvas, so the canvas knows it only through this interface and
// gets its instance from a factory the application installs at start-up. Without a
// factory the canvas has no editor and routes every event to its own tools.

#include <QPointF>

#include <functional>
#include <memory>

class QMouseEvent;

namespace qmd {

class EditableComponentStore;
class MarkupPDFView;
class PdfDocument;

class ComponentEditing {
public:
    virtual ~ComponentEditing() = default;

    // After every document swap of the canvas, with the document shown before.
    virtual void reset(const std::shared_ptr<PdfDocument> &previousDocument) = 0;
    // Drops the group selection, its drag and the marquee.
    virtual void clearGroup(bool redraw) = 0;
    virtual bool hasGroup() const = 0;
    // Safe to call repeatedly; follows the canvas's scrolling, zooming and page changes.
    virtual void installObservers() = 0;
    // Hover under a view point, when the current tool allows hovering.
    virtual void updateHover(QPointF viewPoint) = 0;
    virtual void clearHover() = 0;
    // Writes the editor's state into the canvas's overlay and redraws it.
    virtual void refreshOverlay() = 0;
    // Each returns whether the editor took the event; the canvas then does nothing more.
    virtual bool mouseDown(QMouseEvent *event, int clickCount) = 0;
    virtual bool mouseDragged(QMouseEvent *event) = 0;
    virtual bool mouseUp(QMouseEvent *event) = 0;
    // Set when a press opened an editor or a menu: the canvas ignores the next mouse-up.
    virtual bool swallowMouseUp() const = 0;
    virtual void setSwallowMouseUp(bool value) = 0;
    // Whether anything was deleted, respectively selected.
    virtual bool deleteSelection() = 0;
    virtual bool selectAll() = 0;
    // Cut, Copy, Paste and Duplicate of page items; each false when it did nothing, so that
    // the command goes elsewhere.
    virtual bool copy() { return false; }
    virtual bool paste() { return false; }
    virtual bool duplicate() { return false; }
    // Deletes the group selection, when there is one; without `pictures` its pictures stay
    // (a cut deletes only what the copy took, and pictures are never copied).
    virtual void deleteGroup(bool pictures = true) { (void)pictures; }
    // Closes an open in-place text edit; nothing when none is open.
    virtual void endEditing(bool commit) = 0;
    // Drops what the current tool does not allow and redraws.
    virtual void syncWithTool() = 0;
    // The editor's cache of each page's editable items.
    virtual EditableComponentStore &store() = 0;

    using Factory = std::function<std::unique_ptr<ComponentEditing>(MarkupPDFView &host)>;
    // Installed once by the application (and by tests); an empty factory removes it.
    static void installFactory(Factory factory);
    static std::unique_ptr<ComponentEditing> make(MarkupPDFView &host);
};

} // namespace qmd
