#include "theme/FocusRing.h"

#include "theme/Theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

namespace qmd {

// Watches the application's focus events and moves the one ring to the focused control's
// window.
class FocusRingFollower : public QObject {
public:
    static FocusRingFollower *instance;

    FocusRingFollower() : QObject(qApp) { qApp->installEventFilter(this); }

    FocusRing *shown() const { return ring_ && ring_->isVisible() ? ring_.data() : nullptr; }

    // A ring on its way out: while its window part goes it is no ring any more, and the
    // events that part still sends must not be taken for the ring's.
    void forget(const FocusRing *ring)
    {
        if (ring_ == ring)
            ring_ = nullptr;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || watched == ring_)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
                byKeyboard_ = true;
            else if (reason == Qt::MouseFocusReason)
                byKeyboard_ = false;
            follow(widget);
            break;
        }
        case QEvent::FocusOut:
            if (ring_ && ring_->target() == widget)
                ring_->hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // The control or one of its containers moved, scrolled or went away.
            if (ring_ && ring_->isVisible() && ring_->target()
                && (widget == ring_->target() || widget->isAncestorOf(ring_->target())))
                ring_->reposition();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool showsRing(const QWidget *widget)
    {
        return widget->focusPolicy() != Qt::NoFocus && !widget->isWindow() && !qobject_cast<const QMenu *>(widget)
               && !qobject_cast<const QMenuBar *>(widget);
    }

    void follow(QWidget *widget)
    {
        if (!byKeyboard_ || !showsRing(widget)) {
            if (ring_)
                ring_->hide();
            return;
        }
        QWidget *window = widget->window();
        if (!ring_)
            ring_ = new FocusRing(window);
        else if (ring_->parentWidget() != window)
            ring_->setParent(window);
        ring_->surround(widget);
    }

    QPointer<FocusRing> ring_;
    bool byKeyboard_ = false;
};

FocusRingFollower *FocusRingFollower::instance = nullptr;

void FocusRing::install()
{
    if (!FocusRingFollower::instance)
        FocusRingFollower::instance = new FocusRingFollower;
}

FocusRing *FocusRing::shown()
{
    return FocusRingFollower::instance ? FocusRingFollower::instance->shown() : nullptr;
}

FocusRing::FocusRing(QWidget *window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("qmd.focusRing"));
}

FocusRing::~FocusRing()
{
    if (FocusRingFollower::instance)
        FocusRingFollower::instance->forget(this);
}

void FocusRing::surround(QWidget *target)
{
    target_ = target;
    reposition();
}

void FocusRing::reposition()
{
    QWidget *window = parentWidget();
    if (!target_ || !window || target_->window() != window || !target_->isVisible()) {
        hide();
        return;
    }
    // Only around the part of the control on screen: a control scrolled half out of its
    // panel gets no ring over the panel's neighbours.
    const QRect visible = target_->visibleRegion().boundingRect();
    if (visible.isEmpty()) {
        hide();
        return;
    }
    const int grow = kGap + kWidth;
    const QRect inWindow(target_->mapTo(window, visible.topLeft()), visible.size());
    setGeometry(inWindow.adjusted(-grow, -grow, grow, grow));
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Theme::accent.resolve(target_ ? target_.data() : this);
    painter.setPen(QPen(colour, kWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal half = kWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 5, 5);
}

} // namespace qmd
