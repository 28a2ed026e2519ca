#pragma once
// The style bar of an inline text box: a floating row over the canvas with the size stepper
// (6 to 96 points), bold and italic toggles, the alignment segments, the colour well, and the
// Discard and Done buttons. It edits the box's InlineTextBoxState and reflects every change
// of it. A line at its end tells the user when the text cannot be saved as typed. The canvas
// sits below the theme, so the bar paints its few glyphs itself in the palette's colours.

#include <QPointer>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QColorDialog;
class QLabel;
class QSpinBox;
class QToolButton;

namespace qmd {

class InlineTextBoxState;

class InlineTextToolbar : public QWidget {
    Q_OBJECT
public:
    InlineTextToolbar(InlineTextBoxState &state, QWidget *parent = nullptr);

    // Called by the Done and Discard buttons; unset callbacks do nothing.
    std::function<void()> onDone;
    std::function<void()> onCancel;

    // Shows (non-empty) or hides the message line.
    void setMessage(const QString &message);
    QString message() const;

    QSpinBox *sizeStepper() const { return sizeStepper_; }
    QToolButton *boldToggle() const { return bold_; }
    QToolButton *italicToggle() const { return italic_; }
    QToolButton *alignmentButton(int index) const;
    QToolButton *colorWell() const { return colorWell_; }
    QToolButton *discardButton() const { return discard_; }
    QToolButton *doneButton() const { return done_; }
    // The colour panel while it is open.
    QColorDialog *colorPanel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void reflectState();
    void paintIcons();
    void openColorPanel();

    InlineTextBoxState &state_;
    QSpinBox *sizeStepper_ = nullptr;
    QToolButton *bold_ = nullptr;
    QToolButton *italic_ = nullptr;
    QButtonGroup *alignment_ = nullptr;
    QToolButton *colorWell_ = nullptr;
    QToolButton *discard_ = nullptr;
    QToolButton *done_ = nullptr;
    QLabel *message_ = nullptr;
    QPointer<QColorDialog> colorPanel_;
};

} // namespace qmd
