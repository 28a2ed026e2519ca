#pragma once
// The style bar over text edited in place: a floating row of the family picker, the size
// stepper (4 to 144 points), bold and italic toggles, the alignment segments, the colour well
// (opacity allowed), and the Discard and Apply buttons, with the state's note, when it has
// one, on a line of its own below. It writes the shared ComponentEditState and reflects every
// change of it; it owns nothing else. The editor places it from its natural size.

#include <QPointer>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QColorDialog;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace qmd {

class ComponentEditState;

class ComponentEditToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ComponentEditToolbar(ComponentEditState &state, QWidget *parent = nullptr);

    // Run by the Apply and Discard buttons; unset callbacks do nothing.
    std::function<void()> onDone;
    std::function<void()> onCancel;

    QComboBox *familyPicker() const { return family_; }
    QSpinBox *sizeStepper() const { return sizeStepper_; }
    QToolButton *boldToggle() const { return bold_; }
    QToolButton *italicToggle() const { return italic_; }
    QToolButton *alignmentButton(int index) const;
    QToolButton *colorWell() const { return colorWell_; }
    QToolButton *discardButton() const { return discard_; }
    QToolButton *applyButton() const { return apply_; }
    QLabel *noteLine() const { return note_; }
    // The colour panel while it is open.
    QColorDialog *colorPanel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void reflectState();
    void paintIcons();
    void openColorPanel();

    ComponentEditState &state_;
    QComboBox *family_ = nullptr;
    QSpinBox *sizeStepper_ = nullptr;
    QToolButton *bold_ = nullptr;
    QToolButton *italic_ = nullptr;
    QButtonGroup *alignment_ = nullptr;
    QToolButton *colorWell_ = nullptr;
    QToolButton *discard_ = nullptr;
    QToolButton *apply_ = nullptr;
    QLabel *note_ = nullptr;
    QPointer<QColorDialog> colorPanel_;
};

} // namespace qmd
