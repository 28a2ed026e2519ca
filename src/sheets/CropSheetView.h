#pragma once
// The "Crop Pages" sheet: how much to trim from each edge in a unit of the user's choice,
// and whether for the current page or all pages. "Crop" converts the trims to points and
// hands them to the workspace's crop; a refusal is shown in red and the sheet stays open
// with what was entered, success closes it. Main thread only.

#include "sheets/SheetDialog.h"
#include "workspace/NewPDFConfiguration.h"

#include <optional>

class QComboBox;

namespace qmd {

class AppState;
class DecimalField;
class SegmentedPicker;
class UxPrimaryButtonStyle;

class CropSheetView : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 470;

    CropSheetView(AppState &appState, QWidget *parent = nullptr);

    NewPDFConfiguration::SizeUnit unit() const { return unit_; }
    double top() const { return top_; }
    double bottom() const { return bottom_; }
    double left() const { return left_; }
    double right() const { return right_; }
    bool allPages() const { return allPages_; }

    QComboBox *unitPicker() const { return unitPicker_; }
    DecimalField *trimField(int edge) const { return fields_[edge]; } // top, bottom, left, right
    SegmentedPicker *scopePicker() const { return scopePicker_; }
    UxPrimaryButtonStyle *cropButton() const { return crop_; }

    // The "Crop" button.
    void apply();

private:
    AppState &appState_;
    NewPDFConfiguration::SizeUnit unit_ = NewPDFConfiguration::SizeUnit::inches;
    double top_ = 0;
    double bottom_ = 0;
    double left_ = 0;
    double right_ = 0;
    bool allPages_ = true;
    QComboBox *unitPicker_ = nullptr;
    DecimalField *fields_[4] = {};
    SegmentedPicker *scopePicker_ = nullptr;
    UxPrimaryButtonStyle *crop_ = nullptr;
};

} // namespace qmd
