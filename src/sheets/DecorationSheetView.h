#pragma once
// One sheet for the three page decorations (a watermark, a header and footer, page
// numbers): it edits its own copy of the decoration settings, shows the sections of its
// kind and the pages section, and "Add to Document" hands the settings to the workspace's
// decoration tool under the kind's step name. A refusal is shown in red with every value
// kept; success closes the sheet. Hidden controls keep their values. Main thread only.

#include "sheets/SheetDialog.h"
#include "tools/DecorationOptions.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace qmd {

class AppState;
class ColorWell;
class GroupedForm;
class SegmentedPicker;
class Stepper;
class UxPrimaryButtonStyle;

class DecorationSheetView : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 470;

    DecorationSheetView(AppState &appState, DecorationOptions::Kind kind, DecorationOptions options = {},
                        QWidget *parent = nullptr);

    static QString title(DecorationOptions::Kind kind);
    static QString actionName(DecorationOptions::Kind kind);
    static int sheetHeight(DecorationOptions::Kind kind);

    DecorationOptions::Kind kind() const { return kind_; }
    const DecorationOptions &options() const { return options_; }
    GroupedForm *form() const { return form_; }
    UxPrimaryButtonStyle *addButton() const { return add_; }

    // Controls, null when the kind has none of them.
    QLineEdit *watermarkTextField() const { return watermarkText_; }
    Stepper *watermarkSizeStepper() const { return watermarkSize_; }
    QSlider *opacitySlider() const { return opacity_; }
    QString opacityLabel() const;
    Stepper *angleStepper() const { return angle_; }
    QCheckBox *repeatToggle() const { return repeats_; }
    QPushButton *presetButton() const { return preset_; }
    QLineEdit *headerFooterField(int index) const { return headerFooter_[index]; } // header L C R, footer L C R
    Stepper *textSizeStepper() const { return textSize_; }
    Stepper *marginStepper() const { return margin_; }
    QComboBox *formatPicker() const { return format_; }
    QWidget *batesPrefixRow() const { return batesPrefixRow_; }
    QLineEdit *batesPrefixField() const { return batesPrefix_; }
    Stepper *batesDigitsStepper() const { return batesDigits_; }
    QComboBox *positionPicker() const { return position_; }
    Stepper *startStepper() const { return start_; }
    SegmentedPicker *scopePicker() const { return scope_; }
    QWidget *rangeRow() const { return rangeRow_; }
    QLineEdit *rangeField() const { return range_; }

    // "Add to Document".
    void add();
    // The protection preset: the protection text repeated small and faint across the page.
    void applyProtectionPreset();

private:
    void buildWatermarkSection();
    void buildHeaderFooterSections();
    void buildStyleRows(QWidget *section);
    void buildPageNumberSection();
    void buildScopeSection();
    QLineEdit *addTextField(QWidget *section, const QString &label, QString DecorationOptions::*field);
    void refreshVisibility();

    AppState &appState_;
    const DecorationOptions::Kind kind_;
    DecorationOptions options_;
    GroupedForm *form_ = nullptr;
    UxPrimaryButtonStyle *add_ = nullptr;
    QLineEdit *watermarkText_ = nullptr;
    Stepper *watermarkSize_ = nullptr;
    QSlider *opacity_ = nullptr;
    QLabel *opacityText_ = nullptr;
    Stepper *angle_ = nullptr;
    ColorWell *watermarkColor_ = nullptr;
    QCheckBox *repeats_ = nullptr;
    QPushButton *preset_ = nullptr;
    QLineEdit *headerFooter_[6] = {};
    Stepper *textSize_ = nullptr;
    Stepper *margin_ = nullptr;
    QComboBox *format_ = nullptr;
    QWidget *batesPrefixRow_ = nullptr;
    QLineEdit *batesPrefix_ = nullptr;
    Stepper *batesDigits_ = nullptr;
    QComboBox *position_ = nullptr;
    Stepper *start_ = nullptr;
    SegmentedPicker *scope_ = nullptr;
    QWidget *rangeRow_ = nullptr;
    QLineEdit *range_ = nullptr;
};

} // namespace qmd
