// Layout mode and panel visibility. The window width picks a mode, each mode has its default
// panels, and while a document is open panels that do not fit are hidden, the pages panel
// first. Changes caused by a width report happen on a later main-queue turn, so the view
// reporting its width is never changed while it lays itself out.

#include "platform/dispatch/MainQueue.h"
#include "workspace/AppState.h"

#include <QPointer>

namespace qmd {

namespace {

constexpr double kLargeFromWidth = 1400;
constexpr double kMediumFromWidth = 1100;
constexpr double kCompactBase = 584;
constexpr double kBase = 752;
constexpr double kThumbnailsWidth = 176;
constexpr double kLargeInspectorWidth = 340;
constexpr double kInspectorWidth = 300;
// Widths are fractional; a panel that misses by less than half a point still fits.
constexpr double kFitTolerance = 0.5;

} // namespace

EditorLayoutMode AppState::layoutModeForWidth(double width)
{
    if (width >= kLargeFromWidth)
        return EditorLayoutMode::large;
    if (width >= kMediumFromWidth)
        return EditorLayoutMode::medium;
    return EditorLayoutMode::compact;
}

double AppState::requiredWidth(bool thumbnailsShown, bool inspectorShown) const
{
    double width = layoutMode_ == EditorLayoutMode::compact ? kCompactBase : kBase;
    if (thumbnailsShown)
        width += kThumbnailsWidth;
    if (inspectorShown)
        width += layoutMode_ == EditorLayoutMode::large ? kLargeInspectorWidth : kInspectorWidth;
    return width;
}

bool AppState::panelsFit() const
{
    if (availableWidth_ <= 0 || !activeTab())
        return true;
    return requiredWidth(showThumbnailsPanel_, showInspectorPanel_) <= availableWidth_ + kFitTolerance;
}

void AppState::updateAvailableWidth(double width)
{
    availableWidth_ = width;
    const EditorLayoutMode mode = layoutModeForWidth(width);
    const QPointer<AppState> self(this);
    if (mode == layoutMode_) {
        if (panelsFit())
            return;
        MainQueue::async([self] {
            if (self)
                self->enforcePanelWidthRules();
        });
    } else {
        MainQueue::async([self, mode] {
            if (self)
                self->applyLayoutMode(mode);
        });
    }
}

void AppState::applyLayoutMode(EditorLayoutMode mode)
{
    if (mode == layoutMode_)
        return;
    setLayoutMode(mode);
    setShowThumbnailsPanel(mode == EditorLayoutMode::large);
    setShowInspectorPanel(mode == EditorLayoutMode::large || mode == EditorLayoutMode::medium);
}

void AppState::enforcePanelWidthRules()
{
    if (!panelsFit())
        setShowThumbnailsPanel(false);
    if (!panelsFit())
        setShowInspectorPanel(false);
}

void AppState::togglePanel(Panel panel, Panel other)
{
    setPanelShown(panel, !isPanelShown(panel));
    if (isPanelShown(panel) && !panelsFit())
        setPanelShown(other, false);
}

void AppState::toggleThumbnailsPanel()
{
    togglePanel(Panel::thumbnails, Panel::inspector);
}

void AppState::toggleInspectorPanel()
{
    togglePanel(Panel::inspector, Panel::thumbnails);
}

bool AppState::isPanelShown(Panel panel) const
{
    return panel == Panel::thumbnails ? showThumbnailsPanel_ : showInspectorPanel_;
}

void AppState::setPanelShown(Panel panel, bool shown)
{
    if (panel == Panel::thumbnails)
        setShowThumbnailsPanel(shown);
    else
        setShowInspectorPanel(shown);
}

} // namespace qmd
