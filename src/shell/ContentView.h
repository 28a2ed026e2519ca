#pragma once
// The whole content of a document window: from left to right the tool sidebar, the pages
// panel, the document column and the inspector; the document column shows the open
// document (viewer toolbar, notices, hint strip and page canvas) or the start screen. It
// reports the window's width to the workspace, which decides the layout mode and the side
// panels, follows the active document without transition, keeps the window's title bar in
// step, and blocks the window under a busy card while a long operation runs.
//
// It presents the sheet the workspace's active sheet asks for and, once on screen, asks
// for the welcome sheet on a first run.
//
// Panels, bars and sheets that are not built yet are absent: their places stay
// empty and the document column takes the room. Main thread only.

#include "panels/SearchPanelView.h"
#include "shell/WindowChrome.h"
#include "workspace/ActiveSheet.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qmd {

class AppState;
class DocumentBarView;
class EditingNotices;
class HomeView;
class InspectorView;
class PDFKitRepresentedView;
class PDFTabDocument;
class SheetPresentation;
class SidebarView;
class ThumbnailPanelView;
class ViewerToolbarView;

// The dimming layer and the busy card over the whole window content; it takes every click.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;
    // Work that can be stopped shows a "Cancel" button on the card that runs `cancel`;
    // without it the button is hidden.
    void setCancel(std::function<void()> cancel);
    QAbstractButton *cancelButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *card_ = nullptr;
    QLabel *text_ = nullptr;
    QAbstractButton *cancel_ = nullptr;
    std::function<void()> cancelAction_;
};

class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(std::shared_ptr<AppState> appState, QWidget *window);
    ~ContentView() override;

    // The document area's canvas host while a document is shown, else null.
    PDFKitRepresentedView *documentArea() const { return documentArea_; }
    HomeView *homeView() const { return home_; }
    DocumentBarView *documentBar() const { return documentBar_; }
    // The toolbar over the canvas while a document is shown, else null.
    ViewerToolbarView *viewerToolbar() const { return viewerToolbar_; }
    SidebarView *sidebar() const { return sidebar_; }
    // The notices and hint strip over the canvas while a document is shown, else null.
    EditingNotices *notices() const { return notices_; }
    // The sheet the workspace's active sheet presents, if any.
    QDialog *activeSheetDialog() const;
    // Present while the workspace shows them with a document open.
    ThumbnailPanelView *pagesPanel() const { return pagesPanel_; }
    InspectorView *inspector() const { return inspector_; }
    // The inspector's Search tab while it is shown.
    SearchPanelView *searchPanel() const { return searchPanel_; }
    // The "Create PDF" sheet while the workspace asks for it, else null.
    QDialog *newPDFSheetDialog() const;
    BusyOverlay *busyOverlay() const { return busy_; }
    const WindowConfigurator &chrome() const { return chrome_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followActiveTab();
    void dropViewerToolbar();
    void showBusyMessage();
    void refreshChrome();
    void presentActiveSheet();
    void followSidePanels();
    void presentNewPDFSheet();

    std::shared_ptr<AppState> appState_;
    WindowConfigurator chrome_;
    SidebarView *sidebar_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    ThumbnailPanelView *pagesPanel_ = nullptr;
    InspectorView *inspector_ = nullptr;
    QPointer<SearchPanelView> searchPanel_;
    QVBoxLayout *documentColumn_ = nullptr;
    PDFKitRepresentedView *documentArea_ = nullptr;
    EditingNotices *notices_ = nullptr;
    DocumentBarView *documentBar_ = nullptr;
    ViewerToolbarView *viewerToolbar_ = nullptr;
    SheetPresentation *activeSheetPresentation_ = nullptr;
    std::optional<ActiveSheet> presentedSheet_;
    SheetPresentation *newPDFPresentation_ = nullptr;
    QWidget *documentStack_ = nullptr;
    HomeView *home_ = nullptr;
    BusyOverlay *busy_ = nullptr;
    std::shared_ptr<PDFTabDocument> shownTab_;
    QMetaObject::Connection tabConnection_;
    bool appeared_ = false;
};

} // namespace qmd
