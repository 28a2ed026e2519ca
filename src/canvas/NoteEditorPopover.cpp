/*
 * Opens a small pop-up over a note, lets its text be edited and turns the outcome into a change of
 * the annotation plus an undo step. Done, Delete and commit() all hide the pop-up, and its Hide
 * event leads through eventFilter to popoverDidClose, where the outcome is decided. The committed_
 * flag lets that method act once, however many paths reach it. Steps are registered with the
 * history of the delegate's tab and hold the note themselves, so they outlive the editor.
 */
#include "canvas/NoteEditorPopover.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/MarkupPDFView.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace qmd {

namespace {

// The desktop's medium date: the long date without the weekday, the month abbreviated.
QString mediumDateFormat(const QLocale &locale)
{
    // An English long format "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMM d, yyyy". The
    // pattern takes the comma or full stop and the spaces after the weekday with it.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// Frames are given from the bottom-left corner of the content, as the desktop lays them out.
QRect fromBottom(int x, int y, int width, int height)
{
    // Qt counts y from the top, so the value is flipped: the text field at 70 with height 132 gets
    // a top of 214 - 70 - 132 = 12.
    return QRect(x, NoteEditorPopover::kHeight - y - height, width, height);
}

} // namespace

void MarkupPDFView::openNoteEditor(const std::shared_ptr<PdfAnnotation> &note, const std::shared_ptr<PdfPage> &page,
                                   bool isNew)
{
    noteEditor_ = new NoteEditorPopover(*this, note, page, isNew);
    noteEditor_->show();
}

// The host is the QObject parent and so owns the editor. The pop-up widget has no parent, which is
// why the destructor has to delete it.
NoteEditorPopover::NoteEditorPopover(MarkupPDFView &host, std::shared_ptr<PdfAnnotation> note,
                                     std::shared_ptr<PdfPage> page, bool isNew)
    : QObject(&host), note_(std::move(note)), page_(std::move(page)), host_(&host), isNew_(isNew)
{
    oldText_ = note_->contents();
    popover_ = new QWidget(nullptr, Qt::Popup);
    // Closing must only hide the widget, because popoverDidClose still reads the text field
    // afterwards.
    popover_->setAttribute(Qt::WA_DeleteOnClose, false);
    popover_->setFixedSize(kWidth, kHeight);
    popover_->setAccessibleName(QStringLiteral("Note"));

    textView_ = new QPlainTextEdit(popover_);
    textView_->setGeometry(fromBottom(12, 70, 276, 132));
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textView_->setAccessibleName(QStringLiteral("Note text"));
    QFont textFont = textView_->font();
    textFont.setPixelSize(13);
    textView_->setFont(textFont);
    textView_->setPlainText(oldText_);
    // The filter sees key presses before the text field does, so Ctrl+Return can close the editor
    // instead of reaching the text.
    textView_->installEventFilter(this);

    auto *done = new QPushButton(QStringLiteral("Done"), popover_);
    done->setGeometry(fromBottom(216, 14, 72, 28));
    connect(done, &QPushButton::clicked, this, &NoteEditorPopover::doneClicked);
    auto *remove = new QPushButton(QStringLiteral("Delete"), popover_);
    remove->setGeometry(fromBottom(12, 14, 72, 28));
    connect(remove, &QPushButton::clicked, this, &NoteEditorPopover::deleteClicked);

    auto *byline = byline_ = new QLabel(popover_);
    // Its own line over the buttons, as wide as the text: between them a date was cut short.
    byline->setGeometry(fromBottom(12, 50, 276, 14));
    QFont small = byline->font();
    small.setPixelSize(10);
    byline->setFont(small);
    // The secondary text colour of whichever look is current, also after a switch.
    byline->setForegroundRole(QPalette::PlaceholderText);
    const QString line = authorAndDateLine(note_->userName(), note_->modificationDate());
    // A line wider than the label is cut with an ellipsis; the tooltip keeps it whole.
    byline->setText(QFontMetrics(small).elidedText(line, Qt::ElideRight, byline->width()));
    byline->setToolTip(line);

    QWidget::setTabOrder(textView_, remove);
    QWidget::setTabOrder(remove, done);
    popover_->installEventFilter(this);
}

NoteEditorPopover::~NoteEditorPopover()
{
    // Deleting a visible pop-up hides it, and that event would come back through eventFilter. With
    // the flag set first, destruction commits nothing.
    committed_ = true;
    delete popover_;
}

QString NoteEditorPopover::authorAndDateLine(const QString &author, const QDateTime &date, const QLocale &locale)
{
    QString line = author;
    if (date.isValid()) {
        if (!line.isEmpty())
            line += QStringLiteral(" · ");
        line += locale.toString(date.date(), mediumDateFormat(locale)) + QLatin1Char(' ')
            + locale.toString(date.time(), QLocale::ShortFormat);
    }
    return line;
}

void NoteEditorPopover::show()
{
    if (!host_)
        return;
    const std::shared_ptr<PdfPage> live = livePage(page_);
    const QRectF anchor = host_->convertRectFromPage(note_->bounds(), *live);
    // Above the note (its top edge preferred), kept on the screen.
    QPoint origin = host_->viewport()->mapToGlobal(QPoint(int(anchor.center().x()) - kWidth / 2, int(anchor.top()) - kHeight));
    if (const QScreen *screen = host_->screen()) {
        const QRect available = screen->availableGeometry();
        // Without room above the note, the pop-up goes below it, its top at the note's bottom
        // edge.
        if (origin.y() < available.top())
            origin.setY(host_->viewport()->mapToGlobal(anchor.bottomLeft().toPoint()).y());
        // On a screen spanning 0 to 1919, x is held between 0 and 1619. The inner max keeps the
        // upper bound from falling below the lower one on a screen narrower than the pop-up, for
        // which std::clamp is undefined.
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - kWidth)));
    }
    popover_->move(origin);
    popover_->show();
    popover_->activateWindow();
    textView_->setFocus(Qt::PopupFocusReason);
}

void NoteEditorPopover::doneClicked()
{
    popover_->close();
}

void NoteEditorPopover::commit()
{
    // Hiding commits; a pop-up that was not on screen commits all the same (once).
    popover_->hide();
    // If the pop-up was visible, hide() has already run this through the Hide event and the call
    // returns at once. If it was not, no event came and this call does the work.
    popoverDidClose();
}

void NoteEditorPopover::deleteClicked()
{
    // The flag has to be set before closing, since the Hide event makes popoverDidClose read it
    // during close().
    deleteRequested_ = true;
    popover_->close();
}

void NoteEditorPopover::abandon()
{
    // Set before hiding, so that the Hide event finds the editor already finished and leaves the
    // note and the history alone.
    committed_ = true;
    host_ = nullptr;
    popover_->hide();
}

bool NoteEditorPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == textView_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            doneClicked();
            return true;
        }
    }
    // Escape, a click elsewhere and the buttons all end in a Hide event, so this one place catches
    // each way of closing.
    if (watched == popover_ && event->type() == QEvent::Hide)
        popoverDidClose();
    return QObject::eventFilter(watched, event);
}

void NoteEditorPopover::setAnnotationContents(const std::shared_ptr<PdfAnnotation> &annotation, const QString &text)
{
    annotation->setContents(text);
}

// Decides between removing, adding and editing the note. A delete request wins over any typed
// text, and a new note holding only spaces counts as blank. An existing note whose text was
// cleared is not removed: it becomes an edit to empty text.
void NoteEditorPopover::popoverDidClose()
{
    if (committed_ || !host_)
        return;
    committed_ = true;
    MarkupPDFView *host = host_;
    const QString text = textView_->toPlainText();
    // The host's pointer is cleared only if it still names this editor, so that another one opened
    // meanwhile stays registered.
    if (host->noteEditor() == this)
        host->setNoteEditor(nullptr);
    // Deletion waits for the event loop, because this method may be running inside an event of the
    // pop-up that the destructor deletes.
    deleteLater();
    MarkupPDFViewDelegate *delegate = host->toolDelegate();
    if (!delegate)
        return;
    // Local copies let the history steps below capture the note and page by shared pointer,
    // without referring to the editor.
    const std::shared_ptr<PdfAnnotation> note = note_;
    const std::shared_ptr<PdfPage> page = page_;
    const std::shared_ptr<PDFTabDocument> tab = delegate->tab();
    if (deleteRequested_ || (isNew_ && text.trimmed().isEmpty())) {
        PDFHistoryController::removeAnnotation(page, note);
        host->addedAnnotations().erase(note);
        // A new note left blank goes without a step and leaves the document as it was.
        if (!isNew_) {
            if (tab) {
                tab->history().registerChange(
                    QStringLiteral("Delete Note"), [page, note] { PDFHistoryController::addAnnotation(page, note); },
                    [page, note] { PDFHistoryController::removeAnnotation(page, note); });
            }
            delegate->markDocumentEdited();
        }
    } else if (isNew_) {
        // The note is already on the page at this point, so only its text and date are filled in;
        // the redo half of the step is what adds it again.
        note->setContents(text);
        note->setModificationDate(QDateTime::currentDateTime());
        if (tab) {
            tab->history().registerChange(
                QStringLiteral("Add Note"), [page, note] { PDFHistoryController::removeAnnotation(page, note); },
                [page, note] { PDFHistoryController::addAnnotation(page, note); });
        }
        delegate->markDocumentEdited();
    } else if (text != oldText_) {
        // The date changes only with the text, inside the same step, so undo puts it back and
        // an untouched note is not changed behind the user's back.
        const QString oldText = oldText_;
        // Both dates are taken once and captured, so redo restores the time of the edit and not
        // the time of the redo.
        const QDateTime oldDate = note->modificationDate();
        const QDateTime newDate = QDateTime::currentDateTime();
        setAnnotationContents(note, text);
        note->setModificationDate(newDate);
        if (tab) {
            tab->history().registerChange(
                QStringLiteral("Edit Note"),
                [note, oldText, oldDate] {
                    setAnnotationContents(note, oldText);
                    note->setModificationDate(oldDate);
                },
                [note, text, newDate] {
                    setAnnotationContents(note, text);
                    note->setModificationDate(newDate);
                });
        }
        delegate->markDocumentEdited();
    }
    host->viewport()->update();
    // The report is queued, and the guarded pointer drops it if the delegate is gone by then.
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(delegate)] {
        if (delegate)
            delegate->commentsDidChange();
    });
}

} // namespace qmd
