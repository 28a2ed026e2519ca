// Click-to-place: a stamp picture or a sticky note armed by another part of the window is
// put on the page at the next click of the select tool; the hint tells the user so.
#include "canvas/MarkupPDFView.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/ImageStampAnnotation.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <QDateTime>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace qmd {

namespace {

constexpr double kNoteSize = 24;

// The account's full name: its GECOS field up to the first comma; empty when it has none.
QString accountFullName()
{
    const passwd *account = getpwuid(getuid());
    if (!account || !account->pw_gecos)
        return {};
    return QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

} // namespace

std::optional<QString> MarkupPDFView::placementHint(const std::optional<PendingPlacement> &placement)
{
    if (!placement)
        return std::nullopt;
    if (placement->kind == PendingPlacement::Kind::stamp)
        return QStringLiteral("Click on the page where the stamp should go. Esc cancels.");
    return QStringLiteral("Click on the page where the sticky note should go. Esc cancels.");
}

void MarkupPDFView::pendingPlacementDidChange()
{
    if (!toolDelegate_)
        return;
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(toolDelegate_), hint = placementHint(pendingPlacement_)] {
        if (delegate)
            delegate->setPlacementHint(hint);
    });
}

void MarkupPDFView::placeNote(const std::shared_ptr<PdfPage> &page, Point point)
{
    const std::shared_ptr<PdfPage> live = livePage(page);
    const Rect box = live->bounds(PdfDisplayBox::Crop);
    const double x = std::min(box.maxX() - kNoteSize, std::max(point.x - kNoteSize / 2, box.minX()));
    const double y = std::min(box.maxY() - kNoteSize, std::max(point.y - kNoteSize / 2, box.minY()));
    auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect(x, y, kNoteSize, kNoteSize));
    note->setContents(QString());
    note->setColor(QColor(255, 204, 0)); // the system yellow
    note->setUserName(accountFullName());
    note->setModificationDate(QDateTime::currentDateTime());
    note->setIconName(QStringLiteral("Comment"));
    live->addAnnotation(note);
    addedAnnotations_.insert(note);
    viewport()->update();
    // The editor records the note when it closes, or drops it when left empty.
    openNoteEditor(note, live, true);
}

void MarkupPDFView::placeStamp(const std::shared_ptr<ImageAsset> &asset, const QString &actionName,
                               const std::shared_ptr<PdfPage> &page, double widthLimit, Point point)
{
    if (!toolDelegate_ || !asset)
        return;
    const double pixelWidth = std::max(1, asset->cgImage().width());
    const double width = std::min(pixelWidth, widthLimit);
    const double height = asset->cgImage().height() / pixelWidth * width;
    const Rect box = livePage(page)->bounds(PdfDisplayBox::Crop);
    const double x = std::min(std::max(box.minX(), box.maxX() - width), std::max(point.x - width / 2, box.minX()));
    const double y = std::min(std::max(box.minY(), box.maxY() - height), std::max(point.y - height / 2, box.minY()));
    const double scale = width / pixelWidth;
    const std::shared_ptr<ImageStampAnnotation> stamp =
        ImageStampAnnotation::create(QUuid::createUuid(), asset, ImageEdits{}, scale, scale, Rect(x, y, width, height));
    addAnnotationWithUndo(stamp, page, actionName);
    selectedAnnotation_ = stamp;
    selectedAnnotationPage_ = page;
    refreshSelectionOverlay();
    toolDelegate_->markDocumentEdited();
    queueSelectionReport(stamp);
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(toolDelegate_)] {
        if (delegate)
            delegate->resetToolToSelect();
    });
    reloadPage(page);
}

} // namespace qmd
