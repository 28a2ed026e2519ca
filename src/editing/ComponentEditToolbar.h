#pragma once
// The style bar over text edited in place: a floating row of the family picker, the size
// stepper (4 to 144 points), bold and italic toggles, the alignment segments, the colour well
// (opacity allowed), and the Discard and Apply buttons, with the state's note, when it has
// one, on a line of its own below. It writes the shared ComponentEditState and reflects every
// change of it; it owns nothing else. The editor places it from its natural size.

#include "canvas/StyleBar.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace qmd {

class ComponentEditState;

class ComponentEditToolbar : public StyleBar {
    Q_OBJECT
public:
    explicit ComponentEditToolbar(ComponentEditState &state, QWidget *parent = nullptr);

    QComboBox *familyPicker() const { return family_; }
    QSpinBox *sizeStepper() const { return sizeStepper_; }
    QToolButton *applyButton() const { return doneButton(); }
    QLabel *noteLine() const { return note_; }

protected:
    SharedStyle sharedStyle() const override;
    void writeBold(bool bold) override;
    void writeItalic(bool italic) override;
    void writeAlignment(PdfTextAlignment alignment) override;
    void writeColor(const QColor &color) override;
    void reflectState() override;

private:
    ComponentEditState &state_;
    QComboBox *family_ = nullptr;
    QSpinBox *sizeStepper_ = nullptr;
    QLabel *note_ = nullptr;
};

} // namespace qmd
