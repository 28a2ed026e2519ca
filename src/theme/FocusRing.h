#pragma once
// The keyboard focus made visible: a ring in the accent colour around the control that has
// the focus, in every window and whatever the control paints itself. It shows once the
// focus moved by keyboard (Tab, Shift+Tab, a shortcut) and hides when a click moves it, as
// the pointer already says where the user is. Main thread only.

#include <QPointer>
#include <QWidget>

namespace qmd {

class FocusRing : public QWidget {
public:
    // Starts following the focus for the whole application; later calls do nothing.
    static void install();
    // The ring, while it shows; null otherwise.
    static FocusRing *shown();
    ~FocusRing() override;
    // The control the ring surrounds.
    QWidget *target() const { return target_; }

    static constexpr int kGap = 1;   // between the control's edge and the ring
    static constexpr int kWidth = 2; // the ring's line

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusRing(QWidget *window);
    friend class FocusRingFollower;
    void surround(QWidget *target);
    void reposition();

    QPointer<QWidget> target_;
};

} // namespace qmd
