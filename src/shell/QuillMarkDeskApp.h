#pragma once
// The top of the program: the application object with its delegate and the active-window
// router, the first window, files given on the command line or handed over by a second
// launch, and quitting through the save prompts. Main thread only.

#include <QObject>
#include <QStringList>

#include <memory>

namespace qmd {

class ActiveWindowRouter;
class DocumentWindow;
class SingleInstance;

// What the desktop asks of the application: open files, may it quit.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Routes the PDF files of the list, one after another (later files see the effect of
    // earlier ones); other files are ignored without a message.
    void openURLs(const QStringList &paths);
    // Walks the windows with changed documents through the save prompt ("quit").
    bool applicationShouldTerminate();
    // Quits after every window agreed; a cancel keeps everything as it was.
    void terminate();

    // The session asks before logging out (or only checkpoints): the windows with changed
    // documents are asked as for quitting. An agreement lets the windows close without a
    // second question only when the application is then really told to quit; a logout that
    // is cancelled, or a checkpoint, leaves every later close asking as usual. False
    // when the user cancelled.
    bool sessionCommitData(bool allowsInteraction);
    // The application is told to quit (by the session or the desktop).
    void quitRequested();

private:
    bool sessionAgreed_ = false;
};

class QuillMarkDeskApp : public QObject {
    Q_OBJECT
public:
    QuillMarkDeskApp();
    ~QuillMarkDeskApp() override;

    AppDelegate &appDelegate() { return delegate_; }
    ActiveWindowRouter &router() { return *router_; }

    // Installs the pieces every window relies on (the in-place editor, the new-window
    // request), opens the first window, then routes `files`.
    DocumentWindow *start(const QStringList &files);
    // Files handed over by a second launch: routed like files sent by the desktop; the
    // window that shows the last of them comes to the front (without files, the last
    // active window does).
    void receiveHandedFiles(const QStringList &paths);
    // Opens a new window with a fresh workspace and its menu bar.
    DocumentWindow *openNewWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppDelegate delegate_;
    std::unique_ptr<ActiveWindowRouter> router_;
};

// The process entry: one running instance per user; a second launch hands its files over
// and returns 0 at once.
int runQuillMarkDesk(int argc, char **argv);

} // namespace qmd
