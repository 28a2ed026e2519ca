/*
 * Ties a document window to its workspace from creation to close. The constructor creates the
 * workspace and builds the content on it, the first show takes a waiting file, and a close is
 * accepted when quitting is already confirmed or the save prompt agrees.
 */
#include "shell/DocumentWindow.h"

#include "shell/ContentView.h"
#include "shell/WindowManagement.h"
#include "theme/FocusRing.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"

#include <QCloseEvent>

namespace qmd {

namespace {
// One flag for all windows of the process, not one for each.
bool quitConfirmedFlag = false;
} // namespace

void DocumentWindow::setQuitConfirmed(bool confirmed)
{
    quitConfirmedFlag = confirmed;
}

bool DocumentWindow::quitConfirmed()
{
    return quitConfirmedFlag;
}

DocumentWindow::DocumentWindow(QWidget *parent) : QMainWindow(parent), appState_(AppState::create())
{
    // An accepted close also deletes the window, so windows must be created on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The window's tint: selections, focus rings and default controls in the accent colour.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, Theme::accent.resolve(tinted));
    setPalette(tinted);
    FocusRing::install();
    content_ = new ContentView(appState_, this);
    setCentralWidget(content_);
}

DocumentWindow::~DocumentWindow()
{
    // The content's views refer to the workspace; they go before it.
    delete takeCentralWidget();
}

void DocumentWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs at every show, while the waiting file is taken only at the first.
    WindowRegistry::shared().registerWindow(this, appState_);
    if (!appeared_) {
        appeared_ = true;
        openPendingURL();
    }
}

void DocumentWindow::openPendingURL()
{
    const QString path = WindowRegistry::shared().takePendingURL();
    if (path.isEmpty())
        return;
    appState_->openChosenFile(path);
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
    if (quitConfirmed() || confirmWindowClose(this))
        event->accept();
    else
        event->ignore();
}

} // namespace qmd
