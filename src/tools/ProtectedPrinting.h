#pragma once
// Printing the active document through the system's print dialog. With "Watermark When
// Printing" on, what is printed is not the open document but a protected copy whose pages
// carry the protection text, diagonal and faint, as real page text, so it prints on every
// page. The document itself is never changed. Main thread only.

#include "engine/PDFiumStampItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;

namespace qmd {

class AppState;
class PdfDocument;
class PdfPage;

// The protection text's copies on one page: Helvetica Bold, grey, faint, turned 30 degrees,
// sized to the page (0.05 of its shorter side, 14 to 40 points) and tiled over it; a turned
// page is covered from a square on its longer side. Empty for a blank text or a page not
// larger than 20 points each way.
QList<PDFiumStampItem> protectionItems(const PdfPage &page, const QString &text);

// A copy of the document with the protection text tiled over every page large enough to
// carry it; null when the engine is missing, the text cannot be written in the standard
// fonts, no page is large enough, or the copy does not come out whole.
std::shared_ptr<PdfDocument> makeProtectedPrintCopy(const PdfDocument &document, const QString &text);

// The "Print…" command: the canvas's document as it is, or the protected copy when prints
// are protected and the protection text is not blank.
void print(AppState &state);

// "Set Watermark Text…": asks for a new protection text until it is valid or cancelled.
void editProtectionText(AppState &state);

// The print settings shared by every print of this run of the program.
QPrinter &sharedPrinter();

// Draws each page of the printer's page range onto its own sheet: turned when that fits the
// sheet better, shrunk to fit but never enlarged, centred. False when not every page of the
// range reached the printer (the printer refused, or a page could not be drawn); the print
// command then says so.
bool printPages(const PdfDocument &document, QPrinter &printer);

// When set, stands in for the print dialog: it receives the shared printer, may change its
// settings, and returns whether to print. Pass {} to clear.
using PrintDialogResponder = std::function<bool(QPrinter &)>;
void setPrintDialogResponderForTesting(PrintDialogResponder responder);

} // namespace qmd
