#pragma once
// One document window: it owns its workspace, registers itself with the window registry
// when it comes on screen, takes the oldest file waiting for a window, and sends its close
// button through the save prompt. Main thread only.

#include <QMainWindow>

#include <memory>

namespace qmd {

class AppState;
class ContentView;

class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1060;
    static constexpr int kMinimumHeight = 680;

    explicit DocumentWindow(QWidget *parent = nullptr);
    ~DocumentWindow() override;

    const std::shared_ptr<AppState> &appState() const { return appState_; }
    ContentView *content() const { return content_; }

    // Takes the oldest file waiting for a window, if any, after the save prompt.
    void openPendingURL();

    // While set, windows close without asking: quitting has already asked every window.
    static void setQuitConfirmed(bool confirmed);
    static bool quitConfirmed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::shared_ptr<AppState> appState_;
    ContentView *content_ = nullptr;
    bool appeared_ = false;
};

} // namespace qmd
