#pragma once
// The one way the inspector changes a text box: a new "FreeText" annotation that carries the
// old one's words, font, colours and alignment plus the change, swapped for the old one on its
// page as one "Format Text" step. A change that leaves the box as it was records nothing.

#include "platform/pdf/PdfAnnotation.h"
#include "workspace/FontFamilyList.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace qmd {

class AppState;
class MarkupPDFView;
class PdfPage;

struct TextBoxChange {
    std::optional<StandardFontFamily> family;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<double> size;
    std::optional<QColor> fontColor;
    std::optional<QString> contents;
    std::optional<QColor> fill; // the box's colour; a clear colour for no fill
    std::optional<PdfTextAlignment> alignment;
};

// The text box selected on the window's canvas, with its page; nothing unless the active PDF
// view is the page canvas with its coordinator and the selection is a text box on a page.
struct TextBoxTarget {
    std::shared_ptr<PdfAnnotation> annotation;
    std::shared_ptr<PdfPage> page;
};
std::optional<TextBoxTarget> selectedTextBox(const AppState &state);
// The box a new change is for: the selected one, once the window's other waiting changes
// (all but `except`'s) have landed. A waiting change replaces the box it is for, so a change
// made for the box it replaces would find that box gone and be dropped.
std::optional<TextBoxTarget> textBoxForNewChange(AppState &state, const QObject *except = nullptr);

// The replacement the change gives for the box.
std::shared_ptr<PdfAnnotation> formattedTextBox(const PdfAnnotation &box, const TextBoxChange &change);

// Replaces the box with its formatted copy on the window's canvas. The box need not be
// selected any more, but it must still be on its page: an edit made for a box that has gone
// (deleted, undone, already replaced) is dropped. True when a step was recorded or the box was
// replaced.
bool formatTextBox(const AppState &state, const TextBoxTarget &target, const TextBoxChange &change);

} // namespace qmd
