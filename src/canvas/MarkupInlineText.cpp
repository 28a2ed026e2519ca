// Inline text boxes: "Add Text" opens a field over the middle of the view, and finishing it
// turns its text into a "FreeText" annotation as one step "Add Text Box". The canvas closes an
// open box on its requests, on the next mouse-down and when the tool changes away from text
// boxes. Text the saved box could not show is refused in the style bar, never replaced.
#include "canvas/MarkupPDFView.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/InlineTextToolbar.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace qmd {

void MarkupPDFView::beginInlineTextBox()
{
    if (inlineTextEditor_ || !toolDelegate_)
        return;
    const auto target = visibleCenterOnPage();
    if (!target)
        return;
    const auto [page, centre] = *target;
    const Point origin = InlineTextBoxEditor::openingOrigin(*page, centre);
    inlineTextEditor_ = std::make_unique<InlineTextBoxEditor>(*this, page, QString(), toolDelegate_->drawColor(), origin);
    const QPointer<MarkupPDFView> self(this);
    inlineTextEditor_->requestCommit = [self] {
        if (self)
            self->finishInlineTextBox(true);
    };
    inlineTextEditor_->requestCancel = [self] {
        if (self)
            self->finishInlineTextBox(false);
    };
    QTextEdit *field = inlineTextEditor_->textView();
    field->show();
    inlineTextEditor_->toolbar()->show();
    inlineTextEditor_->relayout();
    field->setFocus(Qt::OtherFocusReason);
    field->moveCursor(QTextCursor::End);
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(toolDelegate_)] {
        if (delegate)
            delegate->setEditTextPopoverOpen(true);
    });
}

void MarkupPDFView::finishInlineTextBox(bool commit)
{
    if (!inlineTextEditor_)
        return;
    const QString text = inlineTextEditor_->text();
    // No face can draw these characters: the box stays open and says why.
    if (commit && !text.trimmed().isEmpty() && !inlineTextEditor_->unsupportedCharacters().isEmpty()) {
        inlineTextEditor_->showUnsupportedCharacters();
        inlineTextEditor_->textView()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The request may come from inside the field's own key handling: the views hide now and
    // go with the editor on a later turn.
    std::unique_ptr<InlineTextBoxEditor> editor = std::move(inlineTextEditor_);
    editor->textView()->hide();
    editor->toolbar()->hide();
    if (toolDelegate_) {
        dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(toolDelegate_)] {
            if (delegate)
                delegate->setEditTextPopoverOpen(false);
        });
    }
    if (commit) {
        if (!text.trimmed().isEmpty())
            commitInlineTextBox(*editor, text);
        else
            viewport()->update();
    }
    editor.release()->deleteLater();
}

void MarkupPDFView::commitInlineTextBox(const InlineTextBoxEditor &editor, const QString &text)
{
    if (!toolDelegate_)
        return;
    const InlineTextBoxState &state = editor.state();
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, editor.currentPageBounds());
    box->setFont(inlineTextFontName(state.isBold(), state.isItalic()), state.fontSize());
    box->setFontColor(state.color());
    box->setContents(text);
    box->setBackgroundColor(Qt::transparent);
    box->setAlignment(state.alignment());
    const std::shared_ptr<PdfPage> page = editor.page();
    // Upright on the page as shown, as it was typed.
    if (const std::shared_ptr<PdfPage> live = livePage(page))
        box->setTextRotation(live->rotation());
    addAnnotationWithUndo(box, page, QStringLiteral("Add Text Box"));
    selectedAnnotation_ = box;
    selectedAnnotationPage_ = page;
    refreshSelectionOverlay();
    toolDelegate_->markDocumentEdited();
    queueSelectionReport(box);
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(toolDelegate_)] {
        if (delegate)
            delegate->resetToolToSelect();
    });
    viewport()->update();
}

} // namespace qmd
