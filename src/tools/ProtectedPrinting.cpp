#include "tools/ProtectedPrinting.h"

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumStampItem.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "tools/DecorationOptions.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/ShowAlert.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <map>

namespace qmd {

namespace {

constexpr double kProtectionDegrees = 30;
constexpr double kProtectionAlpha = 0.22;
constexpr int kMaxProtectionLength = 30;
// Pages are drawn as pictures; finer than this adds size, not sharpness, on paper.
constexpr double kMaxPrintDotsPerInch = 300;

PrintDialogResponder &printDialogResponder()
{
    static PrintDialogResponder responder;
    return responder;
}

// White space off both ends, line breaks kept.
QString trimmedKeepingLineBreaks(const QString &text)
{
    const auto trimmable = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    qsizetype start = 0, end = text.size();
    while (start < end && trimmable(text[start]))
        ++start;
    while (end > start && trimmable(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Shows the print dialog (or its stand-in) on the shared printer and prints on "Print".
void runPrintOperation(const PdfDocument &document, QWidget *parent)
{
    QPrinter &printer = sharedPrinter();
    // The shared printer may still hold the page range of the last print; 0 to 0 clears it.
    printer.setFromTo(0, 0);
    bool accepted = false;
    if (printDialogResponder()) {
        accepted = printDialogResponder()(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, document.pageCount());
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (accepted && !printPages(document, printer))
        showAlert(QStringLiteral("Can't Print"),
                  QStringLiteral("Some or all of the pages couldn't be sent to the printer. Check the printer and "
                                 "where it prints to, then try again."));
}

} // namespace

QList<PDFiumStampItem> protectionItems(const PdfPage &page, const QString &text)
{
    QList<PDFiumStampItem> items;
    const QString trimmed = trimmedKeepingLineBreaks(text);
    Rect box = page.bounds(PdfDisplayBox::Crop).standardized();
    // A turned page is covered from a square on its longer edge, so the copies reach all of it.
    if (page.rotation() != 0) {
        // The square grows from the box's minimum corner: a crop box of 400 by 600 becomes 600 by
        // 600.
        const double side = std::max(box.width(), box.height());
        box = Rect(box.minX(), box.minY(), side, side);
    }
    if (trimmed.isEmpty())
        return items;
    // A box of 612 by 792 gives 0.05 * 612 = 30.6 points; a shorter side of 200 gives 10, raised
    // to 14, and one of 1000 gives 50, cut to 40. On a turned page the box is already the square,
    // so the longer edge sets the size.
    const double fontSize = std::clamp(0.05 * std::min(box.width(), box.height()), 14.0, 40.0);
    for (const Point &centre : tiledCentres(box, helveticaBoldWidth(trimmed, fontSize), fontSize, kProtectionDegrees))
        items << helveticaItem(trimmed, fontSize, true, QColor::fromRgbF(0.3, 0.3, 0.3), kProtectionAlpha,
                               PDFiumStampItem::Centered{centre, kProtectionDegrees});
    return items;
}

std::shared_ptr<PdfDocument> makeProtectedPrintCopy(const PdfDocument &document, const QString &text)
{
    if (!PDFiumLibrary::shared().functions() || !isWinAnsiText(text))
        return nullptr;
    const std::optional<QByteArray> bytes = document.dataRepresentation();
    if (!bytes)
        return nullptr;
    std::map<int, QList<PDFiumStampItem>> itemsByPage;
    for (int index = 0; index < document.pageCount(); ++index) {
        if (const std::shared_ptr<PdfPage> page = document.page(index)) {
            QList<PDFiumStampItem> items = protectionItems(*page, text);
            if (!items.isEmpty())
                itemsByPage[index] = std::move(items);
        }
    }
    if (itemsByPage.empty())
        return nullptr;
    const std::optional<QByteArray> stamped = PDFiumDocument::stampPages(*bytes, itemsByPage);
    const std::shared_ptr<PdfDocument> copy = stamped ? PdfDocument::fromData(*stamped).document : nullptr;
    // A copy with a different page count is refused, since printing it would drop or add pages
    // unnoticed.
    return copy && copy->pageCount() == document.pageCount() ? copy : nullptr;
}

void print(AppState &state)
{
    endLiveEdits(state);
    PdfView *view = state.activePDFView();
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!view || !tab || !view->document())
        return;
    QWidget *parent = view->window();
    const QString text = trimmedKeepingLineBreaks(state.protectionText());
    if (!state.protectPrints() || text.isEmpty()) {
        runPrintOperation(*view->document(), parent);
        return;
    }
    const std::shared_ptr<PdfDocument> copy =
        tab->pdfDocument() ? makeProtectedPrintCopy(*tab->pdfDocument(), text) : nullptr;
    if (copy && copy->pageCount() > 0) {
        runPrintOperation(*copy, parent);
        return;
    }
    showAlert(QStringLiteral("Can't Print With the Watermark"),
              QStringLiteral("The protection watermark couldn't be added, so printing was stopped. Use Protection ▸ "
                             "Set Watermark Text… to check the text (Western European characters only), or turn off "
                             "\"Watermark When Printing\" in the Protection menu to print without it."));
}

void editProtectionText(AppState &state)
{
    AlertRequest request;
    request.messageText = QStringLiteral("Watermark text");
    request.informativeText = QStringLiteral("This text is repeated across every page on screen (so screenshots "
                                             "contain it) and on everything printed from Quill Mark Desk.");
    request.style = AlertStyle::informational;
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel")};
    request.accessories = {AlertAccessory::textField(state.protectionText(), {}, 240)};
    for (;;) {
        const AlertResponse response = Alert::run(request);
        if (response.button != 0)
            return;
        const QString text = trimmedKeepingLineBreaks(response.text(0));
        // The length counts whole code points, not the UTF-16 units of QString, and line breaks
        // kept in the text count too.
        const qsizetype length = text.toUcs4().size();
        if (length >= 1 && length <= kMaxProtectionLength && isWinAnsiText(text)) {
            state.setProtectionText(text);
            return;
        }
        beep();
        request.informativeText = QStringLiteral("Use 1–30 characters (letters, numbers and common punctuation).");
        // The dialog comes back with the text as it was typed, so it can be corrected and need not
        // be typed again.
        request.accessories[0].text = response.text(0);
    }
}

QPrinter &sharedPrinter()
{
    // The printer is made on the first call. The pointer is not reset when the post routine
    // deletes it, so nothing may call this once the application object is gone.
    static QPrinter *printer = [] {
        auto *made = new QPrinter(QPrinter::HighResolution);
        // Kept for the whole run; let go with the application object, before the print
        // system's own teardown.
        qAddPostRoutine([] { delete &sharedPrinter(); });
        return made;
    }();
    return *printer;
}

bool printPages(const PdfDocument &document, QPrinter &printer)
{
    const int count = document.pageCount();
    int first = 0, last = count - 1;
    // The dialog counts from 1, the loop from 0: pages 3 to 5 become 2 to 4. An end of 0 means up
    // to the last page, and an end past the document is cut to it.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(count - 1, printer.toPage() > 0 ? printer.toPage() - 1 : count - 1);
    }
    if (first > last)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double deviceDpi = printer.resolution();
    const double renderDpi = std::min(deviceDpi, kMaxPrintDotsPerInch);
    // A page left out is a failed print, reported like one the printer refused.
    bool complete = true;
    for (int index = first; index <= last; ++index) {
        // begin has already started the first sheet, so a new one is asked for only from the
        // second page on.
        if (index > first && !printer.newPage()) {
            complete = false;
            break;
        }
        const std::shared_ptr<PdfPage> page = document.page(index);
        if (!page) {
            complete = false;
            continue;
        }
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        const bool sideways = page->rotation() % 180 != 0;
        // The page as shown, in points.
        double width = sideways ? crop.height() : crop.width();
        double height = sideways ? crop.width() : crop.height();
        if (!(width > 0 && height > 0))
            continue;
        const QRectF area = printer.pageRect(QPrinter::DevicePixel);
        const double areaWidth = area.width() * 72.0 / deviceDpi, areaHeight = area.height() * 72.0 / deviceDpi;
        // The page is turned when it is wide and the sheet is not, or the other way round; a
        // square page is left as it is.
        const bool turn = (width > height) != (areaWidth > areaHeight) && width != height;
        // The fit is worked out on the sides as they will lie on the sheet. A page of 792 by 612
        // on an area of 576 by 756 points is turned, so 612 meets 576 and 792 meets 756: the scale
        // is min(1, 0.941, 0.955) = 0.941.
        const double fitWidth = turn ? height : width, fitHeight = turn ? width : height;
        const double scale = std::min({1.0, areaWidth / fitWidth, areaHeight / fitHeight});

        // At 300 dots per inch that page becomes 3106 by 2400 pixels. The size is the one before
        // turning, as the painter does the turn. The floor of 1 keeps a very thin page from asking
        // for an empty image.
        const QSize pixels(std::max(1, int(std::lround(width * scale * renderDpi / 72.0))),
                           std::max(1, int(std::lround(height * scale * renderDpi / 72.0))));
        const QImage image = page->render(PdfRenderOptions::atPixelSize(pixels));
        if (image.isNull()) {
            complete = false;
            continue;
        }
        // The picture is placed by device size, not by its pixel count: at 600 dots per inch 0.941
        // * 600 / 72 is about 7.84 device pixels per point, so the 612 points fill the area's
        // width of 4800.
        const double toDevice = scale * deviceDpi / 72.0;
        const QSizeF drawn(width * toDevice, height * toDevice);
        painter.save();
        // Centre of the printable area (painter coordinates start at its corner).
        painter.translate(area.width() / 2, area.height() / 2);
        if (turn)
            painter.rotate(90);
        painter.drawImage(QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()), image);
        painter.restore();
    }
    // end stands first so that the job is finished even when a page was left out.
    return painter.end() && complete;
}

void setPrintDialogResponderForTesting(PrintDialogResponder responder)
{
    printDialogResponder() = std::move(responder);
}

} // namespace qmd
