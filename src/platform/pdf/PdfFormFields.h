#pragma once
// Filling in a page's form fields: what each widget of the page is (kind, place, flags,
// options, value) and the changes a person makes to it. Every change writes the field's value
// and makes the appearance of each of its widgets again, on every page that shows one, so that
// other readers draw what was filled in. Widgets of the same full name are one field: a value
// given to one reaches them all (also when a producer wrote them as separate dictionaries).
//
// Scripts of the file (keystroke, format, validate and calculate actions, button actions) are
// never run: a value is written as it is given.
//
// Values are opaque lists of strings, to be handed back to restorePdfFormValue: the text of a
// text field, the selected values of a choice field, the state name of a button field.
//
// Main thread only; pages without a document are fine.

#include "platform/pdf/PdfTypes.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qmd {

class PdfPage;

enum class PdfFormFieldKind { text, checkBox, radioButton, comboBox, listBox, pushButton, signature, unknown };

struct PdfFormWidget {
    int object = 0; // the widget annotation's object number in the page's document
    PdfFormFieldKind kind = PdfFormFieldKind::unknown;
    QString name;   // the field's full name
    Rect bounds;    // page space
    bool readOnly = false;
    bool multiline = false;
    int maxLength = 0;        // text: 0 is no limit
    bool editable = false;    // combo box that also takes typed text
    bool multiSelect = false; // list box
    bool on = false;          // check box, radio button: this widget shows its "on" state
    QStringList options;      // choices: the texts shown, in order
    QStringList exportValues; // choices: the value each option stores (its text when it has none)
    QStringList value;        // the field's value (see above)
    double fontSize = 0;      // from the default appearance; 0 fits the text to the field
    QColor textColor = Qt::black;

    // Fields a person can change: not read only, and neither a push button nor a signature.
    bool isFillable() const;
    // The text to show: a text field's value, or the texts of a choice field's selected options.
    QString displayText() const;
};

// The page's visible widgets in the order of its /Annots.
std::vector<PdfFormWidget> pdfFormWidgets(const PdfPage &page);

// A change to a field: its full name, and its value before and after.
struct PdfFormChange {
    QString field;
    QStringList before;
    QStringList after;
};

// Each writes the new value of the widget's field (nothing for a widget that is not fillable or
// not of that kind) and returns the change, none when nothing changed. Text longer than the
// field's maximum length is cut to it.
std::optional<PdfFormChange> setPdfFormText(PdfPage &page, int widget, const QString &text);
// A check box turns on or off; a radio button turns on and the others of its field off (or
// off, when the field allows none on).
std::optional<PdfFormChange> togglePdfFormWidget(PdfPage &page, int widget);
// The options chosen by their export values: one for a combo box or a single-choice list (a
// combo box that takes typed text takes any text), any number for a multiple-choice list.
std::optional<PdfFormChange> choosePdfFormValues(PdfPage &page, int widget, const QStringList &values);

// Puts back a value of the named field that one of the calls above returned (undo and redo),
// through a widget of the field on the page. False when the page has none.
bool restorePdfFormValue(PdfPage &page, const QString &field, const QStringList &value);

} // namespace qmd
