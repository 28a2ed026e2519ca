/*
 * Arranges a window's content around one AppState and follows its signals: tool sidebar, optional
 * pages panel, document column and optional inspector in a row, with a busy overlay above them.
 * followActiveTab() switches the document column between the start screen and the toolbar, notices
 * and canvas of a tab, while followSidePanels() adds and removes the panels. Both compare the
 * state with the widgets that exist, so repeated calls are harmless. Sheets requested in the state
 * are shown through two SheetPresentation objects, whose callbacks clear the request again.
 */
#include "shell/ContentView.h"

#include "canvas/PDFKitRepresentedView.h"
#include "inspector/InspectorView.h"
#include "panels/SearchPanelView.h"
#include "panels/SidebarView.h"
#include "panels/ThumbnailPanelView.h"
#include "shell/DocumentBarView.h"
#include "shell/EditingNotices.h"
#include "shell/HomeView.h"
#include "shell/SheetPresentation.h"
#include "shell/ViewerToolbarView.h"
#include "theme/CardStyles.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "tools/OutputCopies.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qmd {

// ---------------------------------------------------------------------------------------
// Busy overlay

BusyOverlay::BusyOverlay(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto *inner = new QWidget;
    auto *stack = new QVBoxLayout(inner);
    stack->setSpacing(12);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *progress = new QProgressBar(inner);
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    stack->addWidget(progress, 0, Qt::AlignHCenter);
    text_ = new QLabel(inner);
    text_->setFont(Theme::systemFont(13, QFont::Normal));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    // A fixed width lets the card grow to every wrapped line of a long message.
    text_->setFixedWidth(240);
    stack->addWidget(text_, 0, Qt::AlignHCenter);
    cancel_ = new UxSecondaryButtonStyle(QStringLiteral("Cancel"), Theme::textPrimary, inner);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setFixedWidth(120);
    // Stays hidden until setCancel() receives an action.
    cancel_->hide();
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        // Runs a copy, because the action may lead to setCancel() replacing cancelAction_ while it
        // is still running.
        if (const auto cancel = cancelAction_)
            cancel();
    });
    stack->addWidget(cancel_, 0, Qt::AlignHCenter);
    card_ = roundedCardModifier(inner, 14, 24, this);
    auto *shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.18f));
    shadow->setBlurRadius(16 * 2);
    shadow->setOffset(0, 4);
    card_->setGraphicsEffect(shadow);
    layout->addWidget(card_);
    // The indicator and the message read as one element.
    setAccessibleName(QString());
    hide();
}

void BusyOverlay::setMessage(const QString &message)
{
    text_->setText(message);
    setAccessibleName(message);
}

QString BusyOverlay::message() const
{
    return text_->text();
}

void BusyOverlay::setCancel(std::function<void()> cancel)
{
    cancelAction_ = std::move(cancel);
    // An empty function converts to false, so setCancel({}) hides the button.
    cancel_->setVisible(bool(cancelAction_));
}

QAbstractButton *BusyOverlay::cancelButton() const
{
    return cancel_;
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.28f));
}

// ---------------------------------------------------------------------------------------
// Content

ContentView::ContentView(std::shared_ptr<AppState> appState, QWidget *window)
    : QWidget(window), appState_(std::move(appState)), chrome_(window)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = row_ = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row);
    // The tool sidebar is always the first column; the pages panel and the inspector take
    // their places in this row when they exist; the document column has layout priority.
    sidebar_ = new SidebarView(appState_, this);
    row->addWidget(sidebar_);
    auto *column = new QWidget(this);
    documentColumn_ = new QVBoxLayout(column);
    documentColumn_->setContentsMargins(0, 0, 0, 0);
    documentColumn_->setSpacing(0);
    documentBar_ = new DocumentBarView(appState_, column);
    documentColumn_->addWidget(documentBar_);
    row->addWidget(column, 1);

    busy_ = new BusyOverlay(this);
    // The callback clears the request in AppState only; presentedSheet_ is brought up to date in
    // presentActiveSheet().
    activeSheetPresentation_ = new SheetPresentation(window, [this] { appState_->setActiveSheet(std::nullopt); });
    connect(appState_.get(), &AppState::activeSheetChanged, this, &ContentView::presentActiveSheet);
    newPDFPresentation_ = new SheetPresentation(window, [this] { appState_->setIsShowingNewPDFSheet(false); });
    connect(appState_.get(), &AppState::isShowingNewPDFSheetChanged, this, &ContentView::presentNewPDFSheet);
    connect(appState_.get(), &AppState::openTabsChanged, this, &ContentView::followActiveTab);
    connect(appState_.get(), &AppState::activeTabIDChanged, this, &ContentView::followActiveTab);
    connect(appState_.get(), &AppState::busyMessageChanged, this, &ContentView::showBusyMessage);
    // The panels need an active tab as well as their own flag, so the tab signals are connected
    // too.
    for (auto signal : {&AppState::showThumbnailsPanelChanged, &AppState::showInspectorPanelChanged,
                        &AppState::openTabsChanged, &AppState::activeTabIDChanged})
        connect(appState_.get(), signal, this, &ContentView::followSidePanels);
    // Signals tell only of later changes, so the present state is applied by hand. busy_ must
    // exist by now, as the first two calls raise it.
    followActiveTab();
    followSidePanels();
    showBusyMessage();
}

// The pages panel and the inspector are made anew each time they are included; the
// inspector builds the search panel for its Search tab with the factory given here.
void ContentView::followSidePanels()
{
    const bool withDocument = appState_->activeTab() != nullptr;
    const bool pages = withDocument && appState_->showThumbnailsPanel();
    if (pages && !pagesPanel_) {
        pagesPanel_ = new ThumbnailPanelView(appState_, this);
        // The sidebar is at index 0, so the pages panel goes in at 1 and the document column moves
        // to 2.
        row_->insertWidget(row_->indexOf(sidebar_) + 1, pagesPanel_);
        pagesPanel_->show();
    } else if (!pages && pagesPanel_) {
        // Deleting a widget also takes it out of its layout, so row_ needs no separate call.
        delete pagesPanel_;
        pagesPanel_ = nullptr;
    }
    const bool inspector = withDocument && appState_->showInspectorPanel();
    if (inspector && !inspector_) {
        const std::shared_ptr<AppState> state = appState_;
        // The factory keeps its own shared reference to the state and notes the panel it makes in
        // searchPanel_.
        inspector_ = new InspectorView(
            appState_, [this, state](QWidget *parent) { return searchPanel_ = new SearchPanelView(state, parent); },
            this);
        // Added at the end, so the inspector is the last column.
        row_->addWidget(inspector_);
        inspector_->show();
    } else if (!inspector && inspector_) {
        delete inspector_;
        inspector_ = nullptr;
    }
    // A newly made child is stacked above its older siblings and would cover the overlay while
    // work is running.
    busy_->raise();
}

ContentView::~ContentView()
{
    // Left to QObject, the connection would last until the base destructor, after chrome_ is
    // already gone, and a notice from the tab would reach refreshChrome() too late.
    QObject::disconnect(tabConnection_);
}

void ContentView::followActiveTab()
{
    const std::shared_ptr<PDFTabDocument> tab = appState_->activeTab();
    // The same tab alone is not enough: on the first call both are null, but home_ is missing too,
    // so the start screen is still built. When the tab list and the active tab change together,
    // the second call ends here.
    if (tab == shownTab_ && (tab ? documentArea_ != nullptr : home_ != nullptr))
        return;
    shownTab_ = tab;
    // Only the shown tab may refresh the window's chrome, so the previous one is cut off before
    // the new one is connected.
    QObject::disconnect(tabConnection_);
    if (tab) {
        if (home_) {
            documentColumn_->removeWidget(home_);
            delete home_;
            home_ = nullptr;
        }
        // The toolbar shows the document it was made for: a new document gets a new one.
        dropViewerToolbar();
        viewerToolbar_ = new ViewerToolbarView(appState_, tab, {50, 75, 100, 125, 150, 200}, this);
        // The document bar is at index 0, so the toolbar goes in at 1, above the notices and
        // canvas that may already be there.
        documentColumn_->insertWidget(documentColumn_->indexOf(documentBar_) + 1, viewerToolbar_);
        viewerToolbar_->show();
        if (documentArea_) {
            // From one document to another, the canvas and the notices stay and only the tab is
            // exchanged.
            documentArea_->setTab(tab);
        } else {
            // The notices and the hint strip stack between the viewer toolbar and the canvas.
            notices_ = new EditingNotices(appState_, this);
            documentColumn_->addWidget(notices_);
            notices_->show();
            documentArea_ = new PDFKitRepresentedView(tab, appState_, this);
            documentColumn_->addWidget(documentArea_, 1);
            documentArea_->show();
        }
        tabConnection_ = connect(tab.get(), &PDFTabDocument::changed, this, &ContentView::refreshChrome);
    } else {
        dropViewerToolbar();
        if (documentArea_) {
            // The canvas and the notices are made and removed together, so checking documentArea_
            // is enough for both.
            documentColumn_->removeWidget(documentArea_);
            delete documentArea_;
            documentArea_ = nullptr;
            documentColumn_->removeWidget(notices_);
            delete notices_;
            notices_ = nullptr;
        }
        if (!home_) {
            home_ = new HomeView(appState_, this);
            documentColumn_->addWidget(home_, 1);
            home_->show();
        }
    }
    busy_->raise();
    refreshChrome();
}

// One of its buttons may be running: it goes on a later turn.
void ContentView::dropViewerToolbar()
{
    if (!viewerToolbar_)
        return;
    // Taken out of the layout and hidden at once: deletion comes later, and until then the old
    // toolbar would show beside its replacement.
    documentColumn_->removeWidget(viewerToolbar_);
    viewerToolbar_->hide();
    viewerToolbar_->deleteLater();
    viewerToolbar_ = nullptr;
}

void ContentView::refreshChrome()
{
    if (shownTab_)
        chrome_.showDocument(*shownTab_);
    else
        chrome_.showStartScreen();
}

QDialog *ContentView::activeSheetDialog() const
{
    return activeSheetPresentation_->sheet();
}

// A new value replaces the shown sheet; none takes it away; the same value leaves it.
void ContentView::presentActiveSheet()
{
    const std::optional<ActiveSheet> requested = appState_->activeSheet();
    // The same request is ignored only while its sheet is still up; if the sheet is gone, it is
    // presented again. With no request before or now there is nothing to do.
    if (requested == presentedSheet_ && (!requested || activeSheetPresentation_->sheet()))
        return;
    // Stored before the presentation is touched, so a nested call caused by it compares against
    // the current request.
    presentedSheet_ = requested;
    if (!requested) {
        activeSheetPresentation_->dismiss();
        return;
    }
    QDialog *sheet = sheetContent(*requested, *appState_, window());
    activeSheetPresentation_->present(sheet);
    if (!sheet) {
        // Nothing to show for it: the request is over.
        presentedSheet_.reset();
        // presentedSheet_ is already empty here, so the call this change sets off finds both sides
        // empty and returns at once.
        appState_->setActiveSheet(std::nullopt);
    }
}

QDialog *ContentView::newPDFSheetDialog() const
{
    return newPDFPresentation_->sheet();
}

void ContentView::presentNewPDFSheet()
{
    if (!appState_->isShowingNewPDFSheet()) {
        newPDFPresentation_->dismiss();
        return;
    }
    // A sheet that is already up is left alone, with whatever was entered in it.
    if (!newPDFPresentation_->sheet())
        newPDFPresentation_->present(newPDFSheetContent(*appState_, window()));
}

void ContentView::showBusyMessage()
{
    const std::optional<QString> &message = appState_->busyMessage();
    if (message) {
        // The cancel action is set anew with each message, the empty one included, so a button
        // left from an earlier copy does not linger.
        busy_->setMessage(*message);
        // A copy being written can be stopped; other long work runs to its end.
        if (isCopyRunning(*appState_))
            busy_->setCancel([state = appState_.get()] { cancelCopy(*state); });
        else
            busy_->setCancel({});
        // The overlay is in no layout; its geometry is set by hand here and again in
        // resizeEvent().
        busy_->setGeometry(rect());
        busy_->raise();
        busy_->show();
    } else {
        busy_->hide();
    }
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come each time the window is shown again; the steps below belong to the first
    // one.
    if (appeared_)
        return;
    appeared_ = true;
    // resizeEvent() reports no width before the first show, so the starting width is passed on
    // here.
    appState_->updateAvailableWidth(width());
    appState_->refreshRecents();
    checkWelcome(*appState_);
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    busy_->setGeometry(rect());
    // Only a new width matters: going from 1200 x 800 to 1200 x 900 reports nothing, to 1000 x 800
    // it does.
    if (appeared_ && event->size().width() != event->oldSize().width())
        appState_->updateAvailableWidth(width());
}

void ContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Resolved at each paint, so the background follows the theme without being stored.
    painter.fillRect(rect(), Theme::panelBackground.resolve(this));
}

} // namespace qmd
