#pragma once
// Follows which registered window the user works in and offers that window's workspace to
// the commands, passing the workspace's change notices on so that command titles and
// enabled states follow it. Windows that are not registered (dialogs, panels) never become
// the source: while one of them is active the last active workspace stays. Main thread only.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace qmd {

class AppState;
enum class ActiveSheet;

class ActiveWindowRouter : public QObject {
    Q_OBJECT
public:
    // Watches window activation and closing for the whole application.
    ActiveWindowRouter();
    ~ActiveWindowRouter() override;

    const std::shared_ptr<AppState> &state() const { return state_; }

    // What menu commands do with the active workspace; all of them do nothing without one.
    void perform(const std::function<void(AppState &)> &operation) const;
    void showSheet(ActiveSheet sheet) const;
    // The flag's value in the active workspace, else `fallback`.
    bool flagValue(bool (AppState::*flag)() const, bool fallback) const;
    // Sets the flag through its setter, which also stores it where it persists.
    void setFlag(void (AppState::*setter)(bool), bool value) const;

    // A window became active (`willClose` false) or is about to close.
    void handleWindowNotification(QWidget *window, bool willClose);
    // Picks the active workspace again: the active window's, else the last active one.
    void refresh();

signals:
    // The active workspace changed, or it announced a change (one main-queue turn later).
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<AppState> state_;
    QMetaObject::Connection forward_;
};

} // namespace qmd
