// The page view's form filling: which field a click or Tab gives the keyboard to, the editor
// laid over a text or choice field, and writing what was typed or chosen.

#include "platform/pdf/PdfView.h"

#include "platform/pdf/PdfPage.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>

namespace qmd {

namespace {

// Text the form gives no size for is shown at this size (points), smaller in low fields.
constexpr double kAutoFontSize = 12;

// Button kinds get no editor: a press or Space toggles them at once and the view itself keeps the
// keyboard.
bool isButtonKind(PdfFormFieldKind kind)
{
    return kind == PdfFormFieldKind::checkBox || kind == PdfFormFieldKind::radioButton;
}

// What the editor holds now, as the field stores it.
QStringList editorValue(QWidget *editor, const PdfFormWidget &widget)
{
    // A null editor fails every cast below and falls through to the stored value, which callers
    // then see as unchanged.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return {line->text()};
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        return {text->toPlainText()};
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Options and exportValues run in parallel: the shown text is looked up among the options
        // and the export value at the same index is stored. Text typed into an editable combo that
        // equals an option therefore also becomes that option's export value.
        const int at = widget.options.indexOf(combo->currentText());
        if (at >= 0)
            return {widget.exportValues.value(at)};
        // Text matching no option is kept only if the field accepts typing. A fixed list with
        // nothing chosen gives back the old value, so it counts as unchanged.
        return combo->isEditable() ? QStringList{combo->currentText()} : widget.value;
    }
    if (auto *list = qobject_cast<QListWidget *>(editor)) {
        QStringList values;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected())
                values.append(widget.exportValues.value(row));
        return values;
    }
    return widget.value;
}

// Whether `widget` is the editor or part of it, its pop-up list (a window of its own) included.
bool partOf(const QWidget *editor, const QWidget *widget)
{
    // The parent chain is followed across window borders, which is how a pop-up list leads back to
    // its combo box. A null widget is part of nothing.
    for (; widget; widget = widget->parentWidget())
        if (widget == editor)
            return true;
    return false;
}

} // namespace

std::optional<PdfFormWidget> PdfView::focusedFormField() const
{
    // An object number of 0 means that no field has the focus.
    if (!field_.widget.object)
        return std::nullopt;
    return field_.widget;
}

const std::vector<PdfFormWidget> &PdfView::formWidgetsOf(const std::shared_ptr<PdfPage> &page) const
{
    // The widget list is read from the page once and cached under the page's address. The returned
    // reference lasts only until noteFieldPageChanged erases the entry, so copy a widget before
    // doing anything that may change the page.
    auto found = formWidgets_.find(page.get());
    if (found == formWidgets_.end())
        found = formWidgets_.emplace(page.get(), pdfFormWidgets(*page)).first;
    return found->second;
}

std::optional<PdfFormWidget> PdfView::formWidgetAt(QPointF viewPoint, std::shared_ptr<PdfPage> *page) const
{
    // Adding origin_ turns the view position into the layout's coordinates. The out parameter is
    // written only on a hit, and fields that cannot be filled are returned too.
    const int index = layout_.pageAt(viewPoint + origin_, false);
    if (index < 0 || !pageObject(index))
        return std::nullopt;
    const std::shared_ptr<PdfPage> &shown = pageObject(index);
    const Point point = pagePointFromView(index, viewPoint);
    const std::vector<PdfFormWidget> &widgets = formWidgetsOf(shown);
    // The last one drawn is on top.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (it->bounds.contains(point)) {
            if (page)
                *page = shown;
            return *it;
        }
    }
    return std::nullopt;
}

bool PdfView::pressOnLinkOrField(QMouseEvent *event, int clickCount)
{
    // Forgetting the earlier press first keeps an old link from staying armed when this press
    // lands elsewhere.
    linkPress_ = {};
    if (!followsLinksAndFields() || (event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier)))
        return false;
    const QPointF pos = event->position();
    std::shared_ptr<PdfPage> page;
    if (const std::optional<PdfFormWidget> widget = formWidgetAt(pos, &page)) {
        // A double click reaches buttons again, so two quick clicks toggle a check box twice.
        // Other fields react to the first click only. The press is consumed either way, even on a
        // field that cannot be filled.
        if (widget->isFillable() && (clickCount == 1 || isButtonKind(widget->kind)))
            focusFormField(page, *widget, pos);
        return true;
    }
    if (clickCount == 1) {
        if (const std::optional<LinkHit> link = linkAt(pos))
            linkPress_ = {true, pos, *link};
    }
    // Words under a link can still be selected by dragging across them.
    return false;
}

void PdfView::focusFormField(const std::shared_ptr<PdfPage> &page, const PdfFormWidget &widget,
                             std::optional<QPointF> click)
{
    // The previous field must be finished before field_ is overwritten, or its text would be lost
    // and its editor left behind. That resets field_ and can cause the page's cached widgets to be
    // erased, so `widget` must be a copy that lives in neither; both callers pass one.
    endFormFieldEditing();
    clearSelection();
    field_.page = page;
    field_.widget = widget;
    if (isButtonKind(widget.kind)) {
        // With no editor, the view needs the keyboard itself so that fieldKeyPress sees Space and
        // Esc.
        setFocus(Qt::OtherFocusReason);
        if (click)
            toggleFocusedField();
        viewport()->update();
        return;
    }
    QWidget *editor = makeFieldEditor(widget);
    // placeFieldEditor works from field_, so the editor is stored first. It must also have its
    // geometry before the click is mapped into it below.
    field_.editor = editor;
    placeFieldEditor();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    const QPointF at = click ? editor->mapFrom(viewport(), click->toPoint()) : QPointF();
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (click)
            line->setCursorPosition(line->cursorPositionAt(at.toPoint()));
        else
            line->selectAll();
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        if (click)
            text->setTextCursor(text->cursorForPosition(text->viewport()->mapFrom(editor, at.toPoint())));
        else
            text->selectAll();
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (click)
            combo->showPopup();
    } else if (auto *list = qobject_cast<QListWidget *>(editor)) {
        if (click) {
            // itemAt expects viewport coordinates, hence the second mapping. With multiple
            // selection the click flips just this row; otherwise it replaces the choice. A click
            // below the last row changes nothing.
            if (QListWidgetItem *item = list->itemAt(list->viewport()->mapFrom(editor, at.toPoint()))) {
                if (widget.multiSelect)
                    item->setSelected(!item->isSelected());
                else
                    list->setCurrentItem(item);
            }
        }
    }
}

QWidget *PdfView::makeFieldEditor(const PdfFormWidget &widget)
{
    QWidget *editor = nullptr;
    switch (widget.kind) {
    case PdfFormFieldKind::text:
        if (widget.multiline) {
            auto *text = new QPlainTextEdit(viewport());
            text->setPlainText(widget.value.value(0));
            // Tab has to leave the editor instead of inserting a character, so that it reaches
            // focusNextPrevChild.
            text->setTabChangesFocus(true);
            text->setFrameShape(QFrame::NoFrame);
            if (widget.maxLength > 0) {
                // QPlainTextEdit has no length limit of its own, so longer text is cut after each
                // change. Connecting after the text is loaded keeps loading from triggering the
                // cut.
                connect(text, &QPlainTextEdit::textChanged, text, [text, limit = widget.maxLength] {
                    if (text->toPlainText().size() <= limit)
                        return;
                    QTextCursor cursor = text->textCursor();
                    // setPlainText puts the cursor back at the start, so its position is saved
                    // first and capped. With a limit of 5, typing X after the a of "abcde" gives
                    // "aXbcde", cut to "aXbcd" with the cursor still at 2. The textChanged signal
                    // sent by setPlainText itself returns at once, because the text now fits.
                    const int position = std::min(cursor.position(), limit);
                    text->setPlainText(text->toPlainText().left(limit));
                    cursor = text->textCursor();
                    cursor.setPosition(position);
                    text->setTextCursor(cursor);
                });
            }
            editor = text;
        } else {
            auto *line = new QLineEdit(viewport());
            line->setFrame(false);
            if (widget.maxLength > 0)
                line->setMaxLength(widget.maxLength);
            line->setText(widget.value.value(0));
            editor = line;
        }
        break;
    case PdfFormFieldKind::comboBox: {
        auto *combo = new QComboBox(viewport());
        combo->addItems(widget.options);
        combo->setEditable(widget.editable);
        const int at = widget.exportValues.indexOf(widget.value.value(0));
        // An index of -1 leaves nothing selected. An editable combo then shows the stored value as
        // typed text.
        combo->setCurrentIndex(at);
        if (at < 0 && widget.editable)
            combo->setEditText(widget.value.value(0));
        // A choice made in the list is the change; the field keeps the keyboard.
        connect(combo, &QComboBox::activated, this, [this] {
            if (!field_.editor)
                return;
            const std::shared_ptr<PdfPage> page = field_.page.lock();
            const QStringList value = editorValue(field_.editor, field_.widget);
            if (!page || value == field_.widget.value)
                return;
            // The flag tells noteFieldPageChanged that the change is our own; otherwise it would
            // find a value different from field_ and drop the focus.
            writingField_ = true;
            const std::optional<PdfFormChange> change = choosePdfFormValues(*page, field_.widget.object, value);
            writingField_ = false;
            // Remembering the stored value keeps endFormFieldEditing from writing the same choice
            // a second time.
            if (change)
                field_.widget.value = change->after;
            reportFormChange(page, change);
        });
        editor = combo;
        break;
    }
    case PdfFormFieldKind::listBox: {
        auto *list = new QListWidget(viewport());
        list->addItems(widget.options);
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(widget.multiSelect ? QAbstractItemView::MultiSelection
                                                  : QAbstractItemView::SingleSelection);
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(widget.value.contains(widget.exportValues.value(row)));
        editor = list;
        break;
    }
    // A plain widget stands in for other kinds; editorValue returns the stored value for it, so it
    // never causes a write.
    default:
        editor = new QWidget(viewport());
        break;
    }
    editor->setObjectName(QStringLiteral("formFieldEditor"));
    editor->setAccessibleName(widget.name);
    // The page stays white in any theme: the editor looks like the field, with the focus ring.
    const QColor ring = palette().color(QPalette::Highlight);
    // The last rule removes the border only from a line edit inside the editor, as in an editable
    // combo, which would otherwise show two rings. A text field's line edit is the named widget
    // itself and keeps its ring.
    editor->setStyleSheet(QStringLiteral("#formFieldEditor, #formFieldEditor QAbstractItemView, #formFieldEditor QLineEdit {"
                                         " background: white; color: %1; border: 2px solid %2; border-radius: 2px;"
                                         " selection-background-color: %2; selection-color: white; }"
                                         "#formFieldEditor QLineEdit { border: none; }")
                              .arg(widget.textColor.name(), ring.name()));
    // An editable combo's inner line edit receives keys and focus events directly, so it needs the
    // filter as well.
    editor->installEventFilter(this);
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    return editor;
}

void PdfView::releaseFieldEditor(QWidget *editor)
{
    if (!editor)
        return;
    // The filters come off before hiding, since hiding a focused widget sends FocusOut, which must
    // not come back into eventFilter.
    editor->removeEventFilter(this);
    for (QWidget *part : editor->findChildren<QWidget *>())
        part->removeEventFilter(this);
    editor->hide();
    // Deletion is deferred because this can run inside the editor's own key or focus event.
    editor->deleteLater();
}

void PdfView::placeFieldEditor()
{
    QWidget *editor = field_.editor;
    const std::shared_ptr<PdfPage> page = field_.page.lock();
    if (!editor || !page)
        return;
    // Recomputed from the page bounds each time, so calling this again after the layout or the
    // field moves is enough to realign the editor.
    const QRectF rect = convertRectFromPage(field_.widget.bounds, *page);
    const double scale = layout_.params().scale;
    double size = field_.widget.fontSize;
    // With no size given, multi-line fields and lists use 12, while others take at most 70% of
    // their height. A field 14 high gets 9.8, which at scale 1.5 is 14.7, rounded to 15 pixels.
    // The result never falls below 6 pixels.
    if (size <= 0)
        size = field_.widget.multiline || field_.widget.kind == PdfFormFieldKind::listBox
            ? kAutoFontSize
            : std::min(kAutoFontSize, field_.widget.bounds.height() * 0.7);
    QFont font = editor->font();
    font.setPixelSize(std::max(6, int(std::lround(size * scale))));
    editor->setFont(font);
    editor->setGeometry(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PdfView::endFormFieldEditing()
{
    if (!field_.widget.object)
        return;
    // field_ is cleared before anything else happens, so focus events and page notifications
    // raised by the steps below find no focused field and cannot end it twice.
    const FieldFocus ending = field_;
    field_ = {};
    viewport()->update();
    QWidget *editor = ending.editor;
    if (!editor)
        return;
    // Both the value and the keyboard state must be read while the editor is still visible, as
    // releasing it moves the focus. The view takes the keyboard back only if the editor had it, so
    // focus the user has moved elsewhere stays there.
    const QStringList value = editorValue(editor, ending.widget);
    const bool hadKeyboard = partOf(editor, QApplication::focusWidget());
    releaseFieldEditor(editor);
    if (hadKeyboard)
        setFocus(Qt::OtherFocusReason);
    const std::shared_ptr<PdfPage> page = ending.page.lock();
    // An untouched field is neither written nor reported. If the page is already gone, the typed
    // value is dropped.
    if (!page || value == ending.widget.value)
        return;
    writingField_ = true;
    std::optional<PdfFormChange> change;
    if (ending.widget.kind == PdfFormFieldKind::text)
        change = setPdfFormText(*page, ending.widget.object, value.value(0));
    else
        change = choosePdfFormValues(*page, ending.widget.object, value);
    writingField_ = false;
    reportFormChange(page, change);
}

void PdfView::toggleFocusedField()
{
    // The weak page pointer may have expired, in which case nothing is toggled.
    const std::shared_ptr<PdfPage> page = field_.page.lock();
    if (!page || !isButtonKind(field_.widget.kind))
        return;
    writingField_ = true;
    const std::optional<PdfFormChange> change = togglePdfFormWidget(*page, field_.widget.object);
    writingField_ = false;
    // The toggle alters the stored value, so the focused copy is refreshed from the page's list by
    // object number.
    for (const PdfFormWidget &widget : formWidgetsOf(page))
        if (widget.object == field_.widget.object)
            field_.widget = widget;
    reportFormChange(page, change);
}

void PdfView::reportFormChange(const std::shared_ptr<PdfPage> &page, const std::optional<PdfFormChange> &change)
{
    // An empty change means that nothing was written, so no signal goes out.
    if (change)
        emit formFieldChanged(page, *change);
}

void PdfView::moveFieldFocus(bool next)
{
    // Page and object number are saved first because endFormFieldEditing clears field_. Holding
    // the shared pointer also keeps the page alive through the move.
    const std::shared_ptr<PdfPage> page = field_.page.lock();
    const int current = field_.widget.object;
    endFormFieldEditing();
    if (!page)
        return;
    // These are copies, since focusing a field can invalidate the cached list.
    std::vector<PdfFormWidget> fillable;
    for (const PdfFormWidget &widget : formWidgetsOf(page))
        if (widget.isFillable())
            fillable.push_back(widget);
    if (fillable.empty())
        return;
    const auto at = std::find_if(fillable.begin(), fillable.end(),
                                 [current](const PdfFormWidget &widget) { return widget.object == current; });
    const int count = int(fillable.size());
    // If the current field is no longer in the list, the start lies just outside it, so Tab goes
    // to the first field and Shift+Tab to the last.
    int index = at == fillable.end() ? (next ? -1 : count) : int(at - fillable.begin());
    // Wraps within this page; adding count keeps the remainder from going negative. With three
    // fields, forward from 2 gives 0, and back from 0 gives (-1 + 3) % 3 = 2.
    index = ((index + (next ? 1 : -1)) % count + count) % count;
    focusFormField(page, fillable[size_t(index)], std::nullopt);
    goToRect(fillable[size_t(index)].bounds, page);
}

bool PdfView::focusNextPrevChild(bool next)
{
    // Qt passes Tab from a child widget up to its parent, so this handles Tab both in an editor
    // and on a focused button. Without a focused field the normal focus chain applies.
    if (hasFormFieldFocus()) {
        moveFieldFocus(next);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool PdfView::fieldKeyPress(QKeyEvent *event)
{
    // Only a focused button is handled here; when there is an editor, its keys go through
    // eventFilter.
    if (!hasFormFieldFocus() || field_.editor)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        toggleFocusedField();
        return true;
    case Qt::Key_Escape:
        endFormFieldEditing();
        return true;
    default:
        return false;
    }
}

bool PdfView::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *editor = field_.editor;
    const bool ours = editor && partOf(editor, qobject_cast<QWidget *>(watched));
    if (!ours)
        return QAbstractScrollArea::eventFilter(watched, event);
    auto leaves = [&](const QKeyEvent *key) {
        if (key->key() == Qt::Key_Escape)
            return true;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The test is on the outer editor, so Enter finishes a single-line text field or a list
        // but still makes a new line in multi-line text and stays with a combo box. Esc finishes
        // any of them, and it writes the value just as Enter does.
        return enter && (qobject_cast<QLineEdit *>(editor) || qobject_cast<QListWidget *>(editor));
    };
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Esc and Enter belong to the field, not to the window's shortcuts.
        if (leaves(static_cast<QKeyEvent *>(event)))
            event->accept();
        return false;
    case QEvent::KeyPress:
        if (leaves(static_cast<QKeyEvent *>(event))) {
            endFormFieldEditing();
            // The event stops here because the editor is already hidden and waiting for deletion.
            return true;
        }
        return false;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A pop-up list of the editor or another window taking the keyboard for a while
        // leaves the field as it is.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        // Focus may only have moved between parts of the same editor, such as a combo box and its
        // line edit.
        if (partOf(editor, QApplication::focusWidget()))
            return false;
        endFormFieldEditing();
        // The widget still gets its own FocusOut, which works because its deletion is deferred.
        return false;
    }
    default:
        return false;
    }
}

void PdfView::noteFieldPageChanged(const PdfPage *page)
{
    // The cached list is dropped even for our own writes, so the next lookup reads the new values.
    // Only the focus handling below is skipped for them.
    formWidgets_.erase(page);
    if (writingField_ || !hasFormFieldFocus() || field_.page.lock().get() != page)
        return;
    // Changed from elsewhere (an undo, an edit of the page): the editor would write a stale
    // value back, so the field lets go of the keyboard without writing.
    const std::shared_ptr<PdfPage> shown = field_.page.lock();
    for (const PdfFormWidget &widget : formWidgetsOf(shown)) {
        // If the field still exists with the value it had, the change was elsewhere on the page.
        // Only the copy and the position are renewed, and text typed so far stays in the editor.
        if (widget.object == field_.widget.object && widget.value == field_.widget.value) {
            field_.widget = widget;
            placeFieldEditor();
            return;
        }
    }
    // As in endFormFieldEditing, field_ is cleared before the editor is released, so the resulting
    // focus change cannot write the old text.
    const FieldFocus dropped = field_;
    field_ = {};
    if (dropped.editor) {
        const bool hadKeyboard = partOf(dropped.editor, QApplication::focusWidget());
        releaseFieldEditor(dropped.editor);
        if (hadKeyboard)
            setFocus(Qt::OtherFocusReason);
    }
    viewport()->update();
}

void PdfView::paintFieldFocus(QPainter &painter, int index)
{
    const std::shared_ptr<PdfPage> page = field_.page.lock();
    // An editor draws its own ring through its style sheet, so only focused buttons are outlined
    // here, and only while their own page is being painted.
    if (!hasFormFieldFocus() || field_.editor || !page || pageObject(index) != page)
        return;
    const QRectF rect = convertRectFromPage(field_.widget.bounds, *page).adjusted(-2, -2, 2, 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, 2, 2);
    painter.restore();
}

} // namespace qmd
