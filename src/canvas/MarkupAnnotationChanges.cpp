// Every change the canvas makes to an annotation on a page, as one named undo step. Steps
// keep the page object they were given and act on its live page when they run, so they still
// work after the page was rewritten; they hold the canvas weakly and skip its bookkeeping
// when it is gone.
#include "canvas/MarkupPDFView.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/InlineTextBoxEditor.h"
#include "canvas/StampPreset.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"

#include <algorithm>

namespace qmd {

namespace {

// True for an annotation whose object is an ImageStampAnnotation, whatever its kind() says. A null
// pointer gives false, because the cast of null is null, so callers need no check of their own.
bool isPicture(const std::shared_ptr<PdfAnnotation> &annotation)
{
    return std::dynamic_pointer_cast<ImageStampAnnotation>(annotation) != nullptr;
}

// The shared core of the replace steps. The live page is looked up at the moment of the call, so
// an undo run after a page rewrite reaches the page now in the document. Without a live page
// neither half happens. Selection, redraw and history are left to the caller.
void swapOnLivePage(const std::shared_ptr<PdfPage> &page, const std::shared_ptr<PdfAnnotation> &remove,
                    const std::shared_ptr<PdfAnnotation> &add)
{
    if (const std::shared_ptr<PdfPage> live = livePage(page)) {
        live->removeAnnotation(remove);
        live->addAnnotation(add);
    }
}

// Puts the annotation at `target` in the stacking order of the page's live page.
void reorderAnnotation(int target, const std::shared_ptr<PdfPage> &page, const std::shared_ptr<PdfAnnotation> &annotation)
{
    // Undo and redo call this long after the order was first changed, so both the page and the
    // annotation's place in it are looked up afresh. If either is gone, the order stays as it is.
    const std::shared_ptr<PdfPage> live = livePage(page);
    if (!live)
        return;
    std::vector<std::shared_ptr<PdfAnnotation>> list = live->annotations();
    const auto found = std::find(list.begin(), list.end(), annotation);
    if (found == list.end())
        return;
    // The annotation is taken out first, so `target` is its index in the finished list. With [A,
    // B, C] and A going to 1, the erase leaves [B, C] and the insert gives [B, A, C]. The min
    // covers a page that has lost annotations since the step was recorded: target 4 in a remaining
    // list of 2 becomes 2, the end.
    list.erase(found);
    list.insert(list.begin() + std::min<std::ptrdiff_t>(target, std::ssize(list)), annotation);
    // The new order is applied by taking the annotations off the page and adding them back in list
    // order, so the same objects stay in use and pointers held by the selection or by other undo
    // steps still match.
    for (const std::shared_ptr<PdfAnnotation> &each : live->annotations())
        live->removeAnnotation(each);
    for (const std::shared_ptr<PdfAnnotation> &each : list)
        live->addAnnotation(each);
}

} // namespace

// Gives a new free-text box with the look and text of `source` but its own bounds. User name and
// border are not carried over here; rebuildFreeText sets both afterwards.
std::shared_ptr<PdfAnnotation> MarkupPDFView::makeTextBoxLike(const PdfAnnotation &source, const Rect &bounds)
{
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, bounds);
    // A source without a font name leaves the new box with the font it was constructed with,
    // instead of setting an empty name.
    if (!source.fontName().isEmpty())
        box->setFont(source.fontName(), source.fontSize());
    box->setFontColor(source.fontColor());
    box->setContents(source.contents());
    box->setBackgroundColor(source.backgroundColor());
    box->setAlignment(source.alignment());
    box->setTextRotation(source.textRotation());
    return box;
}

// Records a change that the caller has already made; neither function is run here. Without a
// delegate or a tab nothing is recorded, and the change itself stays in place.
void MarkupPDFView::registerChange(const QString &actionName, std::function<void()> undo, std::function<void()> redo)
{
    if (!toolDelegate_)
        return;
    if (const std::shared_ptr<PDFTabDocument> tab = toolDelegate_->tab())
        tab->history().registerChange(actionName, std::move(undo), std::move(redo));
}

// Adds the annotation through the same call that redo uses, so the first run and a redo do the
// same work. The two functions share ownership of page and annotation, which keeps the annotation
// alive while an undo has it off the page. Marking the document as edited is left to the caller.
void MarkupPDFView::addAnnotationWithUndo(const std::shared_ptr<PdfAnnotation> &annotation,
                                          const std::shared_ptr<PdfPage> &page, const QString &actionName)
{
    PDFHistoryController::addAnnotation(page, annotation);
    addedAnnotations_.insert(annotation);
    registerChange(
        actionName, [page, annotation] { PDFHistoryController::removeAnnotation(page, annotation); },
        [page, annotation] { PDFHistoryController::addAnnotation(page, annotation); });
}

// Tells the delegate about a selection on a later turn, first whether there is one and then which.
// Null stands for no selection. The delegate is held weakly and checked again in both calls, as it
// may be gone by then, while the annotation is kept alive until its report has run.
void MarkupPDFView::queueSelectionReport(const std::shared_ptr<PdfAnnotation> &annotation)
{
    if (!toolDelegate_)
        return;
    QPointer<MarkupPDFViewDelegate> delegate = toolDelegate_;
    const bool selected = annotation != nullptr;
    dispatchMainAsync([delegate, selected] {
        if (delegate)
            delegate->setHasSelectedAnnotation(selected);
    });
    dispatchMainAsync([delegate, annotation] {
        if (delegate)
            delegate->selectionDidChange(annotation);
    });
}

// Swaps a selected plain stamp for a picture that can be edited, and returns the annotation to go
// on with. That is the new picture, or the unchanged selection when there is nothing to convert,
// so null comes back if nothing was selected. Callers must use the result or read the selection
// again, since an annotation pointer taken before the call may be the one replaced.
std::shared_ptr<PdfAnnotation> MarkupPDFView::convertSelectedStampForEditing(const QString &actionName)
{
    // A picture is tested for separately from the kind, because it is already editable and needs
    // no conversion. The tab is required too, since the conversion is given its history.
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || isPicture(selectedAnnotation_)
        || selectedAnnotation_->kind() != PdfAnnotationKind::stamp || !toolDelegate_ || !toolDelegate_->tab())
        return selectedAnnotation_;
    const std::shared_ptr<PdfPage> page = livePage(selectedAnnotationPage_);
    // A null result means that no conversion took place; the selection and its page then stay as
    // they were.
    if (std::shared_ptr<ImageStampAnnotation> picture =
            convertStampForEditing(page, selectedAnnotation_, toolDelegate_->tab()->history(), actionName)) {
        addedAnnotations_.erase(selectedAnnotation_);
        selectedAnnotation_ = picture;
        selectedAnnotationPage_ = page;
    }
    return selectedAnnotation_;
}

// The canvas side of a swap that has already happened on the page. replaceAnnotationWithUndo calls
// it for the first run and again from undo and redo, with the two annotations changing roles on
// undo.
void MarkupPDFView::didReplaceAnnotation(const std::shared_ptr<PdfAnnotation> &added,
                                         const std::shared_ptr<PdfAnnotation> &removed,
                                         const std::shared_ptr<PdfPage> &page)
{
    addedAnnotations_.erase(removed);
    addedAnnotations_.insert(added);
    // The selection follows the swap only if it was on one of the two annotations. An undo made
    // while something else is selected leaves that selection alone.
    if (selectedAnnotation_ == removed || selectedAnnotation_ == added) {
        selectedAnnotation_ = added;
        selectedAnnotationPage_ = page;
        if (toolDelegate_)
            toolDelegate_->selectionDidChange(added);
        refreshSelectionOverlay();
    }
    reloadPage(page);
}

// Replaces one annotation by another and records it as one step. An omitted page means the page of
// the current selection. Without a page or a delegate it returns before touching anything, so no
// change is made that could not be recorded.
void MarkupPDFView::replaceAnnotationWithUndo(const std::shared_ptr<PdfAnnotation> &oldAnnotationArgument,
                                              const std::shared_ptr<PdfAnnotation> &newAnnotation,
                                              const QString &actionName,
                                              const std::shared_ptr<PdfPage> &pageArgument)
{
    // Callers may pass the selection itself, which changes below.
    const std::shared_ptr<PdfAnnotation> oldAnnotation = oldAnnotationArgument;
    const std::shared_ptr<PdfPage> page = pageArgument ? pageArgument : selectedAnnotationPage_;
    if (!page || !toolDelegate_)
        return;
    // The page is changed before the bookkeeping, because didReplaceAnnotation ends by reloading
    // the page and the redraw must find the new annotation there.
    swapOnLivePage(page, oldAnnotation, newAnnotation);
    didReplaceAnnotation(newAnnotation, oldAnnotation, page);
    // One function serves both directions: undo removes the new annotation and adds the old, redo
    // the reverse. The page swap runs even when the canvas is gone; what depends on the canvas is
    // skipped.
    const auto step = [page, canvas = QPointer<MarkupPDFView>(this)](const std::shared_ptr<PdfAnnotation> &remove,
                                                                    const std::shared_ptr<PdfAnnotation> &add) {
        swapOnLivePage(page, remove, add);
        if (canvas)
            canvas->didReplaceAnnotation(add, remove, page);
    };
    registerChange(
        actionName, [step, oldAnnotation, newAnnotation] { step(newAnnotation, oldAnnotation); },
        [step, oldAnnotation, newAnnotation] { step(oldAnnotation, newAnnotation); });
    toolDelegate_->markDocumentEdited();
}

// Changes a text box's bounds by swapping in a new box built from the old one. The old box is not
// modified, so undo can put that same object back. The new box becomes the selection at once,
// while undo and redo move the selection only if it is on one of the two boxes.
void MarkupPDFView::rebuildFreeText(const std::shared_ptr<PdfAnnotation> &oldTextBoxArgument,
                                    const std::shared_ptr<PdfPage> &pageArgument, const QString &actionName,
                                    const Rect &bounds)
{
    if (!toolDelegate_)
        return;
    // Callers pass the selection itself, which changes below.
    const std::shared_ptr<PdfAnnotation> oldTextBox = oldTextBoxArgument;
    const std::shared_ptr<PdfPage> page = pageArgument;
    // A file's box may hold characters no face can draw: its rebuilt appearance would lose
    // them, so the box stays as it is.
    const QString unsupported = PdfAnnotation::freeTextUnsupportedCharacters(oldTextBox->contents());
    // Nothing has been swapped or recorded yet, so this return leaves page, selection and history
    // untouched. The view and the selection overlay are drawn again from the box as it still is.
    if (!unsupported.isEmpty()) {
        showAlert(unsupportedCharactersMessage(unsupported), QString());
        viewport()->update();
        refreshSelectionOverlay();
        return;
    }
    const std::shared_ptr<PdfAnnotation> box = makeTextBoxLike(*oldTextBox, bounds);
    // The user name carries the in-place editor's cover-mode marker.
    box->setUserName(oldTextBox->userName());
    // makeTextBoxLike copies no border, so the width is set to zero explicitly.
    box->setBorder(PdfBorder{0, PdfBorderStyle::solid, {}});
    swapOnLivePage(page, oldTextBox, box);
    addedAnnotations_.erase(oldTextBox);
    addedAnnotations_.insert(box);
    selectedAnnotation_ = box;
    // The canvas is checked after the page swap: with the canvas closed, undo and redo still
    // change the document and leave out selection, overlay and redraw.
    const auto step = [page, canvas = QPointer<MarkupPDFView>(this)](const std::shared_ptr<PdfAnnotation> &remove,
                                                                    const std::shared_ptr<PdfAnnotation> &add) {
        swapOnLivePage(page, remove, add);
        if (!canvas)
            return;
        canvas->addedAnnotations_.erase(remove);
        canvas->addedAnnotations_.insert(add);
        if (canvas->selectedAnnotation_ == remove || canvas->selectedAnnotation_ == add) {
            canvas->selectedAnnotation_ = add;
            if (canvas->toolDelegate_)
                canvas->toolDelegate_->selectionDidChange(add);
            canvas->refreshSelectionOverlay();
        }
        canvas->viewport()->update();
    };
    registerChange(
        actionName, [step, oldTextBox, box] { step(box, oldTextBox); }, [step, oldTextBox, box] { step(oldTextBox, box); });
    toolDelegate_->markDocumentEdited();
    viewport()->update();
    refreshSelectionOverlay();
}

// Moves the same annotation object to another page, so pointers to it stay good and only its
// bounds and page change. `boundsBeforeDrag` is in the source page's coordinates and is what undo
// restores. Both pages must be live, or nothing happens.
void MarkupPDFView::moveAnnotationToPage(const std::shared_ptr<PdfAnnotation> &annotationArgument,
                                         const std::shared_ptr<PdfPage> &sourcePageArgument,
                                         const std::shared_ptr<PdfPage> &targetPage, const Rect &boundsBeforeDrag)
{
    if (!toolDelegate_)
        return;
    // Callers pass the selection itself, which changes below.
    const std::shared_ptr<PdfAnnotation> annotation = annotationArgument;
    const std::shared_ptr<PdfPage> sourcePage = sourcePageArgument;
    const std::shared_ptr<PdfPage> source = livePage(sourcePage);
    const std::shared_ptr<PdfPage> target = livePage(targetPage);
    if (!source || !target)
        return;
    // The bounds go from source page to view and from there to the target page, so the annotation
    // keeps its place on screen although the two pages have different coordinates.
    Rect rect = convertRectToPage(convertRectFromPage(annotation->bounds(), *source), *target);
    const Rect box = target->bounds(PdfDisplayBox::Crop);
    // Keeps the annotation inside the crop box. With a box from 0 to 600 and an annotation 100
    // wide at x 560, the result is min(560, 600 - 100) = 500. One as wide as the box or wider
    // cannot fit and starts at the box's left edge.
    rect.origin.x = box.width() <= rect.width()
                        ? box.minX()
                        : std::min(std::max(rect.minX(), box.minX()), box.maxX() - rect.width());
    // The same for the height, except that an annotation too tall for the page is lined up with
    // maxY, the upper edge in PDF page space. With a box from 0 to 800 and a height of 900, y
    // becomes -100 and the excess hangs below.
    rect.origin.y = box.height() <= rect.height()
                        ? box.maxY() - rect.height()
                        : std::min(std::max(rect.minY(), box.minY()), box.maxY() - rect.height());
    const QPointer<MarkupPDFView> canvas(this);
    // The page-move step: without its canvas it does nothing at all.
    const auto step = [canvas, annotation](const std::shared_ptr<PdfPage> &destination,
                                           const std::shared_ptr<PdfPage> &origin, const Rect &bounds) {
        if (!canvas)
            return;
        const std::shared_ptr<PdfPage> from = livePage(origin);
        const std::shared_ptr<PdfPage> to = livePage(destination);
        // Off the old page first, then the new bounds, then onto the new page, so the annotation
        // is never listed on a page with bounds meant for the other one.
        if (from)
            from->removeAnnotation(annotation);
        annotation->setBounds(bounds);
        if (to)
            to->addAnnotation(annotation);
        // If the destination is no longer live, `to` is null and the selection is left without a
        // page; methods that need one then return early.
        if (canvas->selectedAnnotation_ == annotation)
            canvas->selectedAnnotationPage_ = to;
        // Pictures have the rendering of both pages invalidated; for other kinds a repaint of the
        // view is enough here. reloadPage accepts the null that either lookup can give.
        if (isPicture(annotation)) {
            canvas->reloadPage(from);
            canvas->reloadPage(to);
        } else {
            canvas->viewport()->update();
        }
        canvas->refreshSelectionOverlay();
    };
    step(target, source, rect);
    // Undo swaps the two pages and uses the bounds from before the drag; redo reuses the clamped
    // `rect` instead of converting again, so later scrolling or zooming cannot shift the result.
    registerChange(
        QStringLiteral("Move to Another Page"),
        [step, sourcePage, targetPage, boundsBeforeDrag] { step(sourcePage, targetPage, boundsBeforeDrag); },
        [step, sourcePage, targetPage, rect] { step(targetPage, sourcePage, rect); });
    toolDelegate_->markDocumentEdited();
}

// Moves the selection by `step` places in its page's annotation list, where a positive step goes
// towards the end. Nothing is recorded if the annotation is not on the page or cannot move
// further.
void MarkupPDFView::moveSelectedAnnotationInZOrder(int step)
{
    if (!toolDelegate_ || !selectedAnnotation_ || !selectedAnnotationPage_)
        return;
    const std::shared_ptr<PdfPage> page = selectedAnnotationPage_;
    const std::shared_ptr<PdfAnnotation> annotation = selectedAnnotation_;
    const std::vector<std::shared_ptr<PdfAnnotation>> list = livePage(page)->annotations();
    const auto found = std::find(list.begin(), list.end(), annotation);
    if (found == list.end())
        return;
    const int from = int(found - list.begin());
    // The clamp stops at both ends. With three annotations and the last one selected, a step of 1
    // gives clamp(3, 0, 2) = 2, equal to `from`, so the return below keeps an empty step out of
    // the history.
    const int to = std::clamp(from + step, 0, int(list.size()) - 1);
    if (to == from)
        return;
    reorderAnnotation(to, page, annotation);
    const QPointer<MarkupPDFView> canvas(this);
    const auto redraw = [canvas] {
        if (canvas)
            canvas->viewport()->update();
    };
    // The steps hold the absolute places `from` and `to`, not the offset, so running one puts the
    // annotation at a known index. The name depends on the sign of `step` alone.
    registerChange(
        step > 0 ? QStringLiteral("Bring Forward") : QStringLiteral("Send Backward"),
        [from, page, annotation, redraw] {
            reorderAnnotation(from, page, annotation);
            redraw();
        },
        [to, page, annotation, redraw] {
            reorderAnnotation(to, page, annotation);
            redraw();
        });
    toolDelegate_->markDocumentEdited();
    viewport()->update();
}

// Static in effect: the bounds are set even if the canvas is gone, so a history step that holds
// the canvas weakly can call it. The annotation stays the same object on the same page.
void MarkupPDFView::applyAnnotationBounds(const std::shared_ptr<PdfAnnotation> &annotation,
                                          const QPointer<MarkupPDFView> &canvas, const Rect &bounds)
{
    annotation->setBounds(bounds);
    if (canvas) {
        canvas->viewport()->update();
        canvas->refreshSelectionOverlay();
    }
}

// Like applyAnnotationBounds, with a line's end points as well. The canvas stores those relative
// to the corner of the bounds, so a resize has to set both together; without `linePoints` the
// stored points are kept and simply move along with the bounds. `reload` also discards the page's
// rendering instead of just repainting.
void MarkupPDFView::applyAnnotationGeometry(const std::shared_ptr<PdfAnnotation> &annotation,
                                            const std::optional<LinePoints> &linePoints, bool reload,
                                            const QPointer<MarkupPDFView> &canvas, const std::shared_ptr<PdfPage> &page,
                                            const Rect &bounds)
{
    annotation->setBounds(bounds);
    if (linePoints) {
        annotation->setStartPoint(linePoints->start);
        annotation->setEndPoint(linePoints->end);
    }
    if (!canvas)
        return;
    if (reload)
        canvas->reloadPage(page);
    else
        canvas->viewport()->update();
    canvas->refreshSelectionOverlay();
}

// Swaps two annotations and selects the added one whatever was selected before, unlike
// didReplaceAnnotation, which lets an unrelated selection stand. It records no step itself.
void MarkupPDFView::swapAnnotation(const std::shared_ptr<PdfPage> &page, const std::shared_ptr<PdfAnnotation> &remove,
                                   const std::shared_ptr<PdfAnnotation> &add, const QPointer<MarkupPDFView> &canvas)
{
    swapOnLivePage(page, remove, add);
    if (!canvas)
        return;
    canvas->selectedAnnotation_ = add;
    canvas->selectedAnnotationPage_ = page;
    if (canvas->toolDelegate_)
        canvas->toolDelegate_->selectionDidChange(add);
    canvas->refreshSelectionOverlay();
}

// Gives callers outside these helpers the bare page swap, with no selection change, no redraw and
// no history.
void MarkupPDFView::replaceAnnotationOnPage(const std::shared_ptr<PdfPage> &page,
                                            const std::shared_ptr<PdfAnnotation> &remove,
                                            const std::shared_ptr<PdfAnnotation> &add)
{
    swapOnLivePage(page, remove, add);
}

} // namespace qmd
