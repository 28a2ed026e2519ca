/*
 * Shows one dialog at a time for a window and tells two endings apart: a sheet that finishes by
 * itself leads to the dismissed callback, one taken away by code does not. Both endings clear
 * sheet_ first and delete the dialog later from the event loop. The free functions create the
 * dialogs to present, or request the welcome sheet through the workspace.
 */
#include "shell/SheetPresentation.h"

#include "sheets/CropSheetView.h"
#include "sheets/DecorationSheetView.h"
#include "sheets/NewPDFSheetView.h"
#include "sheets/SignatureSheetView.h"
#include "sheets/WelcomeSheetView.h"
#include "workspace/AppState.h"

#include <QDialog>

namespace qmd {

SheetPresentation::SheetPresentation(QWidget *window, std::function<void()> dismissed)
    : QObject(window), window_(window), dismissed_(std::move(dismissed))
{
}

SheetPresentation::~SheetPresentation()
{
    dismiss();
}

void SheetPresentation::present(QDialog *sheet)
{
    // Runs before the null check, so present(nullptr) just clears the window. The dialog passed in
    // must be a new one, as the one shown is marked for deletion here.
    dismiss();
    if (!sheet)
        return;
    sheet_ = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] { sheetFinished(sheet); });
    sheet->open();
}

void SheetPresentation::dismiss()
{
    QDialog *sheet = sheet_;
    sheet_ = nullptr;
    if (!sheet)
        return;
    // Closing a visible dialog emits finished; without this disconnect, a removal by code would
    // reach sheetFinished().
    disconnect(sheet, nullptr, this, nullptr);
    sheet->close();
    sheet->deleteLater();
}

void SheetPresentation::sheetFinished(QDialog *sheet)
{
    if (sheet != sheet_)
        return;
    // Cleared before the callback, so that the callback can present another sheet or call
    // dismiss() without touching the finished one.
    sheet_ = nullptr;
    sheet->deleteLater();
    if (dismissed_)
        dismissed_();
}

QDialog *sheetContent(ActiveSheet sheet, AppState &appState, QWidget *window)
{
    using Kind = DecorationOptions::Kind;
    switch (sheet) {
    case ActiveSheet::welcome: return new WelcomeSheetView(window);
    case ActiveSheet::watermark: return new DecorationSheetView(appState, Kind::watermark, {}, window);
    case ActiveSheet::headerFooter: return new DecorationSheetView(appState, Kind::headerFooter, {}, window);
    case ActiveSheet::pageNumbers: return new DecorationSheetView(appState, Kind::pageNumbers, {}, window);
    case ActiveSheet::crop: return new CropSheetView(appState, window);
    case ActiveSheet::signature: return new SignatureSheetView(appState, window);
    }
    // Reached only by a value outside the cases above; present() accepts the null.
    return nullptr;
}

QDialog *newPDFSheetContent(AppState &appState, QWidget *window)
{
    return new NewPDFSheetView(appState, window);
}

void checkWelcome(AppState &appState)
{
    // Only requests the sheet by setting the workspace's active sheet; no dialog is created here.
    if (!WelcomeSheetView::didShowWelcome())
        appState.setActiveSheet(ActiveSheet::welcome);
}

} // namespace qmd
