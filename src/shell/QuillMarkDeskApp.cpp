#include "shell/QuillMarkDeskApp.h"

#include "editing/ComponentEditingController.h"
#include "platform/dispatch/MainQueue.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/DocumentWindow.h"
#include "shell/HomeView.h"
#include "shell/MenuBuilder.h"
#include "shell/SingleInstance.h"
#include "shell/WindowManagement.h"
#include "theme/BrandLogoView.h"
#include "workspace/AppState.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>

namespace qmd {

void AppDelegate::openURLs(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFileInfo(path).suffix().toLower() == QStringLiteral("pdf"))
            WindowRegistry::shared().open(path);
    }
}

bool AppDelegate::applicationShouldTerminate()
{
    return WindowRegistry::shared().confirmTermination();
}

void AppDelegate::terminate()
{
    if (!applicationShouldTerminate())
        return;
    DocumentWindow::setQuitConfirmed(true);
    QApplication::closeAllWindows();
    QApplication::quit();
}

bool AppDelegate::sessionCommitData(bool allowsInteraction)
{
    // A new question: what was agreed for an earlier logout no longer counts.
    sessionAgreed_ = false;
    if (!allowsInteraction)
        return true;
    sessionAgreed_ = applicationShouldTerminate();
    return sessionAgreed_;
}

void AppDelegate::quitRequested()
{
    if (sessionAgreed_)
        DocumentWindow::setQuitConfirmed(true);
}

QuillMarkDeskApp::QuillMarkDeskApp() : router_(std::make_unique<ActiveWindowRouter>())
{
    // Logging out asks like quitting; a cancel there keeps the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        const bool agreed = delegate_.sessionCommitData(manager.allowsInteraction());
        manager.release();
        if (!agreed)
            manager.cancel();
    });
    // The quit request reaches the application before it closes the windows.
    qApp->installEventFilter(this);
}

bool QuillMarkDeskApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit)
        delegate_.quitRequested();
    return QObject::eventFilter(watched, event);
}

QuillMarkDeskApp::~QuillMarkDeskApp()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

DocumentWindow *QuillMarkDeskApp::openNewWindow()
{
    auto *window = new DocumentWindow;
    window->setMenuBar(makeMenuBar(*router_, [this] { delegate_.terminate(); }, window));
    window->show();
    return window;
}

DocumentWindow *QuillMarkDeskApp::start(const QStringList &files)
{
    ComponentEditingController::install();
    WindowRegistry::shared().setNewWindowRequester([this] { return openNewWindow() != nullptr; });
    DocumentWindow *first = openNewWindow();
    delegate_.openURLs(files);
    return first;
}

void QuillMarkDeskApp::receiveHandedFiles(const QStringList &paths)
{
    delegate_.openURLs(paths);
    const auto live = WindowRegistry::shared().liveEntries();
    // A launch without files while no document window is open shows one, as a first launch does.
    if (paths.isEmpty() && live.empty()) {
        WindowRegistry::shared().requestNewWindow();
        return;
    }
    if (paths.isEmpty()) {
        const auto last = WindowRegistry::shared().lastActiveState();
        for (const auto &[window, state] : live) {
            if (state == last) {
                window->raise();
                window->activateWindow();
            }
        }
        return;
    }
    for (const auto &[window, state] : live) {
        const auto tab = state->activeTab();
        if (tab && tab->fileURL() == paths.last()) {
            window->raise();
            window->activateWindow();
        }
    }
}

int runQuillMarkDesk(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quillmarkdesk"));
    QApplication::setApplicationName(QStringLiteral("quillmarkdesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quill Mark Desk"));
    QApplication::setDesktopFileName(QStringLiteral("quillmarkdesk"));
    // The first picture Qt reads has it load every picture format plugin installed, with their
    // libraries, before trying its own PNG reader. A worker does that below; the icon, not
    // needed for the first window, waits rather than wait for the worker.
    QTimer::singleShot(kAfterFirstPagesMs, &app,
                       [] { QApplication::setWindowIcon(QIcon(QPixmap::fromImage(BrandLogoView::logoImage()))); });

    // The desktop passes the files to open as arguments.
    QStringList files = QApplication::arguments().mid(1);
    for (QString &file : files)
        file = QFileInfo(file).absoluteFilePath();

    SingleInstance instance;
    if (!instance.claim(files))
        return 0;
    // The menu bar's own icons are such pictures.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });

    QuillMarkDeskApp application;
    instance.setReceiver([&application](const QStringList &handed) { application.receiveHandedFiles(handed); });
    application.start(files);
    return app.exec();
}

} // namespace qmd
