// Snapping of a moving annotation onto the page's and the added annotations' edges and
// centres, and the guides that show where it snapped.
#include "canvas/MarkupPDFView.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// The shift that brings a candidate onto its target, and the target's own coordinate, both along
// one axis in page units.
struct Snap {
    double offset = 0;
    double position = 0;
};

// The closest candidate-target pair within the threshold; ties keep the earlier pair.
std::optional<Snap> closestSnap(const std::array<double, 3> &candidates, const std::vector<double> &targets,
                                double threshold)
{
    std::optional<Snap> best;
    double bestDistance = 0;
    // With candidates 100, 150 and 200, targets 0, 306 and 203 and a threshold of 4, only 200 and
    // 203 are close enough, giving offset 3 and position 203. A distance equal to the threshold
    // still snaps.
    for (double c : candidates) {
        for (double d : targets) {
            const double distance = std::abs(c - d);
            if (distance <= threshold && (!best || distance < bestDistance)) {
                best = Snap{d - c, d};
                bestDistance = distance;
            }
        }
    }
    return best;
}

} // namespace

double MarkupPDFView::pageUnitsPerViewPoint() const
{
    // At scale 2 one view point covers 0.5 page units. The floor of 0.01 caps the result at 100
    // and avoids a division by zero.
    return 1 / std::max(0.01, scaleFactor());
}

// The axes snap independently, so the result can hold no guide, one or two. Only the origin moves;
// the size stays as given.
std::pair<Rect, std::vector<MarkupPDFView::AlignmentGuide>>
MarkupPDFView::snapRect(const std::shared_ptr<PdfPage> &page, const std::shared_ptr<PdfAnnotation> &moving,
                        const Rect &rect) const
{
    const double threshold = kSnapThresholdView * pageUnitsPerViewPoint();
    const Rect media = page->bounds(PdfDisplayBox::Media);
    // The page's lines go in first, so for the same candidate an equally distant annotation line
    // loses to them.
    std::vector<double> xs{media.minX(), media.midX(), media.maxX()};
    std::vector<double> ys{media.minY(), media.midY(), media.maxY()};
    for (const std::shared_ptr<PdfAnnotation> &other : page->annotations()) {
        if (other == moving || !addedAnnotations_.contains(other))
            continue;
        const Rect b = other->bounds();
        xs.insert(xs.end(), {b.minX(), b.midX(), b.maxX()});
        ys.insert(ys.end(), {b.minY(), b.midY(), b.maxY()});
    }
    Rect snapped = rect;
    std::vector<AlignmentGuide> guides;
    if (const auto x = closestSnap({rect.minX(), rect.midX(), rect.maxX()}, xs, threshold)) {
        snapped.origin.x += x->offset;
        guides.push_back({true, x->position});
    }
    if (const auto y = closestSnap({rect.minY(), rect.midY(), rect.maxY()}, ys, threshold)) {
        snapped.origin.y += y->offset;
        guides.push_back({false, y->position});
    }
    return {snapped, guides};
}

void MarkupPDFView::showAlignmentGuides(const std::vector<AlignmentGuide> &guides, const std::shared_ptr<PdfPage> &page)
{
    const Rect media = page->bounds(PdfDisplayBox::Media);
    overlay_->alignmentGuides.clear();
    for (const AlignmentGuide &guide : guides) {
        // A guide has a page coordinate on one axis only. The page's midpoint fills in the other
        // so that the point can be converted, and is then dropped.
        const QPointF view = guide.isVertical ? convertPointFromPage(Point{guide.position, media.midY()}, *page)
                                              : convertPointFromPage(Point{media.midX(), guide.position}, *page);
        overlay_->alignmentGuides.push_back({guide.isVertical, guide.isVertical ? view.x() : view.y()});
    }
    overlay_->update();
}

void MarkupPDFView::clearAlignmentGuides()
{
    // With no guides on the overlay there is nothing to repaint.
    if (overlay_->alignmentGuides.empty())
        return;
    overlay_->alignmentGuides.clear();
    overlay_->update();
}

} // namespace qmd
