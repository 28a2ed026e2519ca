// The page view's links: what lies under the pointer, and following it.

#include "platform/pdf/PdfView.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"

#include <QDesktopServices>
#include <QTimer>

namespace qmd {

bool PdfView::isOpenableAddress(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // A file must not open files or run programs: web and mail addresses only.
    const QString scheme = url.scheme().toLower();
    // A mail address has no host; it sits in the path, so a mailto with only a query is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<PdfView::LinkHit> PdfView::linkAt(QPointF viewPoint) const
{
    // pageAt() expects document coordinates, hence origin_. Without `nearest`, a point in a gap
    // hits no page.
    const int index = layout_.pageAt(viewPoint + origin_, false);
    if (index < 0 || !pageObject(index))
        return std::nullopt;
    const std::shared_ptr<PdfPage> &page = pageObject(index);
    const Point point = pagePointFromView(index, viewPoint);
    const std::vector<std::shared_ptr<PdfAnnotation>> annotations = page->annotations();
    // Backwards, because later annotations are drawn on top and the topmost link should win.
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        const PdfAnnotation &annotation = **it;
        if (annotation.kind() != PdfAnnotationKind::link || annotation.isHidden()
            || !annotation.bounds().standardized().contains(point))
            continue;
        LinkHit hit;
        hit.destination = annotation.destination();
        // A destination whose page is not found in this document is dropped, so the annotation's
        // address gets its turn.
        if (hit.destination && indexOf(hit.destination->page.lock().get()) < 0)
            hit.destination.reset();
        if (!hit.destination)
            hit.url = annotation.url();
        // A link that leads nowhere is still returned, with followable false, and hides any link
        // beneath it.
        hit.followable = hit.destination || isOpenableAddress(hit.url);
        return hit;
    }
    return std::nullopt;
}

void PdfView::followLink(const LinkHit &link)
{
    if (link.destination) {
        followDestination(*link.destination);
        return;
    }
    // Checked again here, since linkAt() also returns hits whose address may not be opened.
    if (isOpenableAddress(link.url))
        QDesktopServices::openUrl(link.url);
}

void PdfView::cancelPendingLink()
{
    pendingLink_.reset();
    if (linkTimer_)
        linkTimer_->stop();
}

bool PdfView::followsLinksAndFields() const
{
    return true;
}

void PdfView::followDestination(const PdfDestination &destination)
{
    goToDestination(destination);
}

} // namespace qmd
