// Marking the canvas's text selection: one highlight, underline, strike-out or squiggly
// annotation per selected line, all as one undo step.

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "workspace/AnnotationSteps.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"

namespace qmd {

namespace {

struct MarkupKind {
    PdfAnnotationKind kind;
    QString actionName;
};

std::optional<MarkupKind> markupKind(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::highlight: return MarkupKind{PdfAnnotationKind::highlight, QStringLiteral("Highlight")};
    case AnnotationTool::underline: return MarkupKind{PdfAnnotationKind::underline, QStringLiteral("Underline")};
    case AnnotationTool::strike: return MarkupKind{PdfAnnotationKind::strikeOut, QStringLiteral("Strikethrough")};
    case AnnotationTool::squiggly: return MarkupKind{PdfAnnotationKind::squiggly, QStringLiteral("Squiggly")};
    default: return std::nullopt;
    }
}

} // namespace

void AppState::markupSelection(AnnotationTool tool)
{
    PdfView *view = activePDFView();
    const auto tab = activeTab();
    const std::optional<MarkupKind> markup = markupKind(tool);
    if (!view || !tab || !markup)
        return;
    const PdfSelection selection = view->currentSelection();
    if (selection.isEmpty())
        return;

    // The colour is taken now: later changes of the settings leave these marks alone.
    QColor color = underlineStrikeColor();
    if (tool == AnnotationTool::highlight) {
        color = highlightColor();
        color.setAlphaF(float(highlightOpacity()));
    }

    std::vector<AnnotationPlacement> placements;
    for (const PdfSelection &line : selection.selectionsByLine()) {
        const auto pages = line.pages();
        if (pages.empty() || !pages.front())
            continue;
        const Rect bounds = line.bounds(*pages.front()).standardized();
        if (bounds.isNull() || bounds.isEmpty())
            continue;
        auto annotation = std::make_shared<PdfAnnotation>(markup->kind, bounds);
        annotation->setColor(color);
        // One quadrilateral over the line (upper left, upper right, lower left, lower right,
        // relative to the bounds): readers place the mark by these points.
        const double w = bounds.width();
        const double h = bounds.height();
        annotation->setQuadrilateralPoints({Point{0, h}, Point{w, h}, Point{0, 0}, Point{w, 0}});
        const auto page = livePage(pages.front());
        page->addAnnotation(annotation);
        placements.emplace_back(std::move(annotation), page);
    }
    if (placements.empty())
        return;

    tab->history().registerChange(
        markup->actionName, [placements] { sendAnnotationsToLivePages(placements, &PdfPage::removeAnnotation); },
        [placements] { sendAnnotationsToLivePages(placements, &PdfPage::addAnnotation); });
    tab->setIsDirty(true);
    view->clearSelection();
    view->viewport()->update();
}

} // namespace qmd
