#pragma once
// The sticky-note editor: a pop-up anchored at the note with its text, its author and date,
// "Done" (also Ctrl+Return) and "Delete". However it closes (a button, Escape, a click
// elsewhere) it commits once, as one named step: "Add Note" for a new note with text (a new
// note left blank goes without a trace), "Edit Note" when the text changed, "Delete Note".
// Belongs to the canvas that opened it and deletes itself after committing. Main thread only.

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qmd {

class MarkupPDFView;
class PdfAnnotation;
class PdfPage;

class NoteEditorPopover : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 214;

    NoteEditorPopover(MarkupPDFView &host, std::shared_ptr<PdfAnnotation> note, std::shared_ptr<PdfPage> page,
                      bool isNew);
    ~NoteEditorPopover() override;

    // Shows the pop-up at the note with the text field focused.
    void show();
    void doneClicked();
    // Closes the pop-up and commits its text now, as "Done" does.
    void commit();
    void deleteClicked();
    // The canvas is going away: close without committing.
    void abandon();

    QWidget *popover() const { return popover_; }
    QPlainTextEdit *textView() const { return textView_; }
    // The author and date line.
    QLabel *byline() const { return byline_; }
    const std::shared_ptr<PdfAnnotation> &note() const { return note_; }

    // Sets the note's text; the steps of "Edit Note" call it.
    static void setAnnotationContents(const std::shared_ptr<PdfAnnotation> &annotation, const QString &text);
    // "Author · date" in the locale's medium date and short time; the date alone without an
    // author, the author alone without a date.
    static QString authorAndDateLine(const QString &author, const QDateTime &date, const QLocale &locale = QLocale());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popoverDidClose();

    QWidget *popover_ = nullptr; // a top-level pop-up owned here
    QPlainTextEdit *textView_ = nullptr;
    QLabel *byline_ = nullptr;
    std::shared_ptr<PdfAnnotation> note_;
    std::shared_ptr<PdfPage> page_;
    QPointer<MarkupPDFView> host_;
    QString oldText_;
    bool isNew_ = false;
    bool deleteRequested_ = false;
    bool committed_ = false;
};

} // namespace qmd
