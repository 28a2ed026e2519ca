#pragma once
// How the page canvas and the in-place editor reach their window: the current tool and
// drawing settings to read, the workspace and the document shown, and the reports of
// edits, selection, current page and zoom. The canvas holds its delegate weakly.

#include "engine/PDFiumShapeInfo.h"
#include "platform/geometry/Geometry.h"
#include "workspace/AnnotationTool.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qmd {

class AppState;
class PDFTabDocument;
class PdfAnnotation;

class MarkupPDFViewDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MarkupPDFViewDelegate() override = default;

    virtual AnnotationTool currentTool() const = 0;
    virtual QColor drawColor() const = 0;
    virtual double drawLineWidth() const = 0;
    virtual double drawOpacity() const = 0;
    virtual std::shared_ptr<AppState> appState() const = 0;
    // The document shown; callers record undo steps in its history.
    virtual std::shared_ptr<PDFTabDocument> tab() const = 0;
    virtual void markDocumentEdited() = 0;
    virtual void setSelectedElementID(std::optional<QUuid> id) = 0;
    virtual void setPageShape(const std::optional<PDFiumShapeInfo> &shape) = 0;
    virtual void selectionBoundsDidChange(std::optional<Rect> bounds) = 0;
    virtual void selectionDidChange(const std::shared_ptr<PdfAnnotation> &annotation) = 0;
    virtual void setPlacementHint(const std::optional<QString> &text) = 0;
    virtual void commentsDidChange() = 0;
    virtual void setMultiSelectionCount(int count) = 0;
    virtual void currentPageDidChange(int index) = 0;
    virtual bool showComponentOutlines() const = 0;
    virtual std::optional<QString> protectionOverlayText() const = 0;
    virtual bool isCroppingImage() const = 0;
    virtual void showCoverModeNotice() = 0;
    virtual void showRewriteNotice() = 0;
    virtual void setEditTextPopoverOpen(bool open) = 0;
    virtual void setHasSelectedAnnotation(bool selected) = 0;
    virtual void resetToolToSelect() = 0;
    virtual void zoomDidChange(double scale) = 0;
};

} // namespace qmd
