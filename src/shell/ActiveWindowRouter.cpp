/*
 * Watches application events to learn which registered window is in use, and keeps that window's
 * AppState as the target of commands. An activation is noted in WindowRegistry at once, but
 * refresh() picks the state on a later main-queue turn. When the pick differs, refresh() emits
 * changed() and moves the forwarding connection to the new state, so listeners need to connect
 * only to the router.
 */
#include "shell/ActiveWindowRouter.h"

#include "platform/dispatch/MainQueue.h"
#include "shell/WindowManagement.h"
#include "workspace/AppState.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qmd {

ActiveWindowRouter::ActiveWindowRouter()
{
    qApp->installEventFilter(this);
}

ActiveWindowRouter::~ActiveWindowRouter()
{
    // qApp is null once the application object is gone, and then there is no filter to remove.
    if (qApp)
        qApp->removeEventFilter(this);
    QObject::disconnect(forward_);
}

bool ActiveWindowRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate || type == QEvent::Close) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Qt sends WindowActivate to the child widgets of a window too; only the window itself
        // counts here.
        if (widget && widget->isWindow())
            handleWindowNotification(widget, type == QEvent::Close);
    }
    return QObject::eventFilter(watched, event);
}

void ActiveWindowRouter::handleWindowNotification(QWidget *window, bool willClose)
{
    if (window && !willClose) {
        if (const auto state = WindowRegistry::shared().state(window))
            WindowRegistry::shared().setLastActiveState(state);
    }
    // After the toolkit has finished the change, e.g. once a closing window stopped being
    // the active one.
    MainQueue::async([self = QPointer<ActiveWindowRouter>(this)] {
        // The router may be destroyed before the queued turn runs.
        if (self)
            self->refresh();
    });
}

void ActiveWindowRouter::perform(const std::function<void(AppState &)> &operation) const
{
    if (state_)
        operation(*state_);
}

void ActiveWindowRouter::showSheet(ActiveSheet sheet) const
{
    if (state_)
        state_->setActiveSheet(sheet);
}

bool ActiveWindowRouter::flagValue(bool (AppState::*flag)() const, bool fallback) const
{
    // std::shared_ptr has no ->* operator, hence get().
    return state_ ? (state_.get()->*flag)() : fallback;
}

void ActiveWindowRouter::setFlag(void (AppState::*setter)(bool), bool value) const
{
    if (state_)
        (state_.get()->*setter)(value);
}

void ActiveWindowRouter::refresh()
{
    const WindowRegistry &registry = WindowRegistry::shared();
    std::shared_ptr<AppState> candidate = registry.state(QApplication::activeWindow());
    if (!candidate)
        candidate = registry.lastActiveState();
    if (candidate == state_)
        return;
    state_ = candidate;
    emit changed();
    // Without this the state left behind would go on triggering changed().
    QObject::disconnect(forward_);
    forward_ = {};
    if (state_) {
        forward_ = connect(state_.get(), &AppState::changed, this, [self = QPointer<ActiveWindowRouter>(this)] {
            MainQueue::async([self] {
                if (self)
                    emit self->changed();
            });
        });
    }
}

} // namespace qmd
