/*
 * Works out page numbers and zoom percentages for the navigation commands and hands them to the
 * active tab, the canvas or the workspace. Page indexes count from 0 inside and from 1 in the
 * dialog. fitWidth ends in setZoomPercent, so its result is clamped and zoomed like a typed
 * percentage, while fitPage lets the canvas choose the scale and then stores what it reports.
 */
#include "tools/Navigation.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "workspace/AppState.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Room the canvas keeps beside the page for Fit Width.
constexpr double kFitWidthMargin = 40;

bool isTabOrSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

std::optional<int> readWholeNumber(const QString &text)
{
    // Trims only tabs and spaces at both ends: " +12 " gives 12, while "1 2" fails at the inner
    // space in the digit test.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTabOrSpace(text[start]))
        ++start;
    while (end > start && isTabOrSpace(text[end - 1]))
        --end;
    const QString trimmed = text.mid(start, end - start);
    // QString::toInt would also take white space inside and other bases; only digits with an
    // optional sign are a number here.
    qsizetype digits = 0;
    if (!trimmed.isEmpty() && (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')))
        digits = 1;
    // Covers empty text and a lone sign: "-" has digits == 1 and size 1.
    if (digits >= trimmed.size())
        return std::nullopt;
    for (qsizetype i = digits; i < trimmed.size(); ++i) {
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    // Digits alone can still be too large for an int; "99999999999" fails here and gives nothing.
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void nextPage(AppState &state)
{
    const auto tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const int last = tab->pdfDocument()->pageCount() - 1;
    // On the last of 10 pages the index is 9, and min(10, 9) goes to page 9 again.
    state.goToPage(std::min(tab->currentPageIndex() + 1, last));
}

void showGoToPageDialog(AppState &state)
{
    const auto tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const int count = tab->pdfDocument()->pageCount();
    AlertRequest request;
    request.messageText = QStringLiteral("Go to Page");
    request.informativeText = QStringLiteral("Enter a page number from 1 to %1.").arg(count);
    request.style = AlertStyle::informational;
    request.buttons = {QStringLiteral("Go"), QStringLiteral("Cancel")};
    request.accessories = {AlertAccessory::textField(QString::number(tab->currentPageIndex() + 1), {}, 200)};
    const AlertResponse response = Alert::run(request);
    if (response.button != 0)
        return;
    const std::optional<int> number = readWholeNumber(response.text(0));
    // Zero and negative numbers do read as numbers, so the range is checked here before the shift
    // to a 0-based index.
    if (number && *number > 0 && *number <= count)
        state.goToPage(*number - 1);
    else
        beep();
}

void setZoomPercent(AppState &state, int percent)
{
    const auto tab = state.activeTab();
    if (!tab)
        return;
    const int clamped = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
    // The percentage is stored even when there is no canvas to zoom; 150 reaches the canvas as the
    // factor 1.5.
    tab->setZoomPercent(clamped);
    if (PdfView *view = state.activePDFView())
        view->zoomAboutPoint(clamped / 100.0, QPointF(view->width() / 2.0, view->height() / 2.0));
}

void fitPage(AppState &state)
{
    PdfView *view = state.activePDFView();
    if (!view)
        return;
    // Must come before the scale is read, and the stored percentage is not clamped here.
    view->fitWholePage();
    // std::round rounds halves away from zero.
    if (const auto tab = state.activeTab())
        tab->setZoomPercent(int(std::round(view->scaleFactorForSizeToFit() * 100)));
}

void fitWidth(AppState &state)
{
    PdfView *view = state.activePDFView();
    if (!view || !view->document())
        return;
    std::shared_ptr<PdfPage> page = view->currentPage();
    if (!page)
        page = view->document()->page(0);
    if (!page)
        return;
    const Rect bounds = page->bounds(view->displayBox());
    // A page turned by 90 or 270 degrees shows its height across the canvas.
    const double pageWidth = page->rotation() % 180 != 0 ? bounds.height() : bounds.width();
    const PdfDisplayMode mode = state.displayMode();
    const int columns = mode == PdfDisplayMode::TwoUp || mode == PdfDisplayMode::TwoUpContinuous ? 2 : 1;
    const double room = view->width() - kFitWidthMargin;
    // With a canvas 1264 wide, room is 1224: a page 612 wide gives 200 percent, and two side by
    // side give 100. Rounding down keeps the pages from growing wider than the room.
    if (pageWidth > 0 && room > 0)
        setZoomPercent(state, int(std::floor(room / (pageWidth * columns) * 100)));
}

} // namespace qmd
