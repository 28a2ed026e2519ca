/*
 * Works out what a formatting change makes of a text box and swaps the result in on the canvas.
 * Callers first get a target, the box with its page, and hand it back with the change, possibly
 * much later. So the box and page are checked again at that point, and the change ends quietly if
 * either is gone or nothing would differ.
 */
#include "inspector/TextBoxFormat.h"

#include "canvas/InlineTextBoxEditor.h"
#include "canvas/MarkupPDFView.h"
#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"

#include <algorithm>

namespace qmd {

namespace {

MarkupPDFView *pageCanvas(const AppState &state)
{
    auto *canvas = qobject_cast<MarkupPDFView *>(state.activePDFView());
    return canvas && canvas->toolDelegate() ? canvas : nullptr;
}

bool isTextBox(const std::shared_ptr<PdfAnnotation> &annotation)
{
    return annotation && annotation->type() == QStringLiteral("FreeText");
}

// Bounds and text rotation are left out because the replacement copies them unchanged. The border
// is compared, so a box whose border differs from the one formattedTextBox() sets counts as
// changed.
bool sameBox(const PdfAnnotation &a, const PdfAnnotation &b)
{
    return a.fontName() == b.fontName() && a.fontSize() == b.fontSize() && a.fontColor() == b.fontColor()
           && a.contents() == b.contents() && a.backgroundColor() == b.backgroundColor()
           && a.alignment() == b.alignment() && a.userName() == b.userName() && a.border() == b.border();
}

} // namespace

std::optional<TextBoxTarget> selectedTextBox(const AppState &state)
{
    MarkupPDFView *canvas = pageCanvas(state);
    if (!canvas || !isTextBox(canvas->selectedAnnotation()) || !canvas->selectedAnnotationPage())
        return std::nullopt;
    return TextBoxTarget{canvas->selectedAnnotation(), canvas->selectedAnnotationPage()};
}

std::optional<TextBoxTarget> textBoxForNewChange(AppState &state, const QObject *except)
{
    // Must come before the selection is read: a change that lands here swaps the selected box for
    // a new one.
    LiveEdits::of(state).endWaiting(except);
    return selectedTextBox(state);
}

std::shared_ptr<PdfAnnotation> formattedTextBox(const PdfAnnotation &box, const TextBoxChange &change)
{
    // A box without a font reads as Helvetica at 14 points, neither bold nor italic. Only a
    // size the user sets is kept within 6...96; a box made larger elsewhere keeps its size.
    StandardFontStyle style;
    double size = 14;
    if (!box.fontName().isEmpty()) {
        style = styleOfPDFFont(box.fontName(), 0, 400);
        if (box.fontSize() > 0)
            size = box.fontSize();
    }
    auto replacement = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, box.bounds());
    // Family, bold and italic are one font name in the annotation, so setting one of them means
    // taking the name apart and building it again from all three. A requested size of 200 becomes
    // 96, but a box already at 120 stays at 120 when only bold changes.
    replacement->setFont(postScriptName(change.family.value_or(style.family), change.bold.value_or(style.bold),
                                        change.italic.value_or(style.italic)),
                         change.size ? std::clamp(*change.size, 6.0, 96.0) : size);
    // A box without a valid text colour is written with black.
    const QColor fontColor = box.fontColor().isValid() ? box.fontColor() : QColor(Qt::black);
    replacement->setFontColor(change.fontColor.value_or(fontColor));
    replacement->setContents(change.contents.value_or(box.contents()));
    replacement->setBackgroundColor(change.fill.value_or(box.backgroundColor()));
    replacement->setUserName(box.userName());
    replacement->setBorder(PdfBorder{0, PdfBorderStyle::solid, {}});
    replacement->setAlignment(change.alignment.value_or(box.alignment()));
    replacement->setTextRotation(box.textRotation());
    return replacement;
}

bool formatTextBox(const AppState &state, const TextBoxTarget &target, const TextBoxChange &change)
{
    MarkupPDFView *canvas = pageCanvas(state);
    if (!canvas || !isTextBox(target.annotation) || !target.page)
        return false;
    const std::shared_ptr<PdfPage> page = livePage(target.page);
    if (!page)
        return false;
    const std::vector<std::shared_ptr<PdfAnnotation>> onPage = page->annotations();
    // Found by identity, not by content: an equal copy on the page is not the box this change was
    // made for.
    if (std::find(onPage.begin(), onPage.end(), target.annotation) == onPage.end())
        return false;
    const std::shared_ptr<PdfAnnotation> replacement = formattedTextBox(*target.annotation, change);
    // Checked before the alert and the swap, so an edit without effect neither warns nor adds an
    // undo step.
    if (sameBox(*replacement, *target.annotation))
        return false;
    // The new appearance would lose words no face can draw: the box stays as it is.
    const QString unsupported = PdfAnnotation::freeTextUnsupportedCharacters(replacement->contents());
    if (!unsupported.isEmpty()) {
        showAlert(unsupportedCharactersMessage(unsupported), QString());
        return false;
    }
    canvas->replaceAnnotationWithUndo(target.annotation, replacement, QStringLiteral("Format Text"), page);
    return true;
}

} // namespace qmd
