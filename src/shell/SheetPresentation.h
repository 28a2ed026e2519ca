#pragma once
// How a document window presents its sheets: one window-modal dialog at a time, made
// afresh for every presentation and deleted when it goes away. Each kind of request (the
// workspace's active sheet, later the new-document flag) has its own presentation; when
// the sheet goes away by its own buttons, Esc or the window closing, the presentation
// calls back so the request can be cleared. Main thread only.

#include "workspace/ActiveSheet.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>


class QWidget;

namespace qmd {

class AppState;

class SheetPresentation : public QObject {
    Q_OBJECT
public:
    // `dismissed` runs when a presented sheet goes away by itself.
    SheetPresentation(QWidget *window, std::function<void()> dismissed);
    ~SheetPresentation() override;

    // Shows `sheet` in place of the one shown (which goes without a callback); null shows
    // nothing.
    void present(QDialog *sheet);
    // Takes the shown sheet away without a callback: the request was already cleared.
    void dismiss();
    QDialog *sheet() const { return sheet_; }

private:
    void sheetFinished(QDialog *sheet);

    QWidget *window_;
    std::function<void()> dismissed_;
    QPointer<QDialog> sheet_;
};

// The sheet for an active-sheet value, reading the window's workspace; null for a sheet
// this build does not have.
QDialog *sheetContent(ActiveSheet sheet, AppState &appState, QWidget *window);

// The "Create PDF" sheet, fresh with its defaults, reading the window's workspace.
QDialog *newPDFSheetContent(AppState &appState, QWidget *window);

// Asks for the welcome sheet unless it was shown before.
void checkWelcome(AppState &appState);

} // namespace qmd
