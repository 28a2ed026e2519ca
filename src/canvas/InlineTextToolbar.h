#pragma once
// The style bar of an inline text box: a floating row over the canvas with the size stepper
// (6 to 96 points), bold and italic toggles, the alignment segments, the colour well, and the
// Discard and Done buttons. It edits the box's InlineTextBoxState and reflects every change
// of it. A line at its end tells the user when the text cannot be saved as typed.

#include "canvas/StyleBar.h"

class QLabel;
class QSpinBox;

namespace qmd {

class InlineTextBoxState;

class InlineTextToolbar : public StyleBar {
    Q_OBJECT
public:
    InlineTextToolbar(InlineTextBoxState &state, QWidget *parent = nullptr);

    // Shows (non-empty) or hides the message line.
    void setMessage(const QString &message);
    QString message() const;

    QSpinBox *sizeStepper() const { return sizeStepper_; }

protected:
    SharedStyle sharedStyle() const override;
    void writeBold(bool bold) override;
    void writeItalic(bool italic) override;
    void writeAlignment(PdfTextAlignment alignment) override;
    void writeColor(const QColor &color) override;
    void reflectState() override;

private:
    InlineTextBoxState &state_;
    QSpinBox *sizeStepper_ = nullptr;
    QLabel *message_ = nullptr;
};

} // namespace qmd
