#pragma once
// The "Create PDF" sheet: paper size (a preset in an orientation, or a custom size in a
// unit), page count, background, page style with its spacing and margins, composed beside a
// live preview of one page. Nothing reaches the workspace until "Create PDF", which hands
// the configuration to the workspace's new-document operation and closes the sheet, whatever
// that operation decides. Every presentation starts from the defaults. Main thread only.

#include "sheets/SheetDialog.h"
#include "workspace/NewPDFConfiguration.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace qmd {

class AppState;
class ColorWell;
class DecimalField;
class NewPDFPreview;
class Stepper;
class UxPrimaryButtonStyle;
class UxSecondaryButtonStyle;

class NewPDFSheetView : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 660;

    explicit NewPDFSheetView(AppState &appState, QWidget *parent = nullptr);

    // What a fresh sheet and "Reset to Default" start from.
    static NewPDFConfiguration defaultConfiguration();
    // "A4 (8.27 × 11.69 in)", or "Custom size".
    static QString pageSizeTitle(NewPDFConfiguration::PageSizePreset preset);
    static QString marginTitle(NewPDFConfiguration::MarginPreset preset);

    const NewPDFConfiguration &configuration() const { return configuration_; }
    QColor customBackgroundColor() const { return customBackgroundColor_; }

    // "Create PDF" and "Reset to Default".
    void create();
    void reset();

    QComboBox *pageSizeMenu() const { return pageSizeMenu_; }
    QWidget *customSizeRow() const { return customSizeRow_; }
    QLineEdit *widthField() const { return widthField_; }
    QLineEdit *heightField() const { return heightField_; }
    QComboBox *unitPicker() const { return unitPicker_; }
    QToolButton *orientationButton(NewPDFConfiguration::Orientation orientation) const;
    QLineEdit *pageCountField() const { return pageCountField_; }
    QToolButton *fewerPagesButton() const { return fewerPages_; }
    QToolButton *morePagesButton() const { return morePages_; }
    QWidget *pageCountNote() const { return pageCountNote_; }
    QToolButton *backgroundButton(int choice) const { return backgroundButtons_[choice]; } // white, black, custom
    QWidget *customColorRow() const { return customColorRow_; }
    ColorWell *colorWell() const { return colorWell_; }
    QToolButton *styleButton(NewPDFConfiguration::BackgroundStyle style) const;
    // The spacing stepper of the chosen style; null for plain.
    Stepper *spacingStepper() const;
    // The red line under the style that says the pattern is too dense; hidden otherwise.
    QLabel *densityNote() const { return densityNote_; }
    QComboBox *marginMenu() const { return marginMenu_; }
    QWidget *customMarginFields() const { return customMarginFields_; }
    QScrollArea *optionScroll() const { return optionScroll_; }
    DecimalField *marginField(int edge) const { return marginFields_[edge]; } // top, bottom, left, right
    NewPDFPreview *preview() const { return preview_; }
    QToolButton *closeButton() const { return close_; }
    UxSecondaryButtonStyle *resetButton() const { return reset_; }
    UxPrimaryButtonStyle *createButton() const { return create_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Runs `apply` now and again on every palette change while `owner` lives, for colours the
    // sheet draws into icons and palettes itself, so a switch between light and dark reaches
    // them.
    void followAppearance(QWidget *owner, std::function<void()> apply);
    void showOptions();
    QWidget *buildOptions();
    QWidget *pageSizeSection();
    QWidget *orientationSection();
    QWidget *pagesSection();
    QWidget *backgroundSection();
    QWidget *styleSection();
    QWidget *marginsSection();
    void setOrientation(NewPDFConfiguration::Orientation orientation);
    void setUnit(NewPDFConfiguration::SizeUnit unit);
    void setPageCount(int count);
    void setBackgroundChoice(int choice);
    // Shows the state: values in the controls, the rows that depend on it and the preview.
    void refresh();

    AppState &appState_;
    NewPDFConfiguration configuration_ = defaultConfiguration();
    QColor customBackgroundColor_ = Qt::white;

    QScrollArea *optionScroll_ = nullptr;
    QComboBox *pageSizeMenu_ = nullptr;
    QWidget *customSizeRow_ = nullptr;
    QLineEdit *widthField_ = nullptr;
    QLineEdit *heightField_ = nullptr;
    QComboBox *unitPicker_ = nullptr;
    QToolButton *orientationButtons_[2] = {};
    QLineEdit *pageCountField_ = nullptr;
    QToolButton *fewerPages_ = nullptr;
    QToolButton *morePages_ = nullptr;
    QWidget *pageCountNote_ = nullptr;
    QToolButton *backgroundButtons_[3] = {};
    QWidget *customColorRow_ = nullptr;
    ColorWell *colorWell_ = nullptr;
    QToolButton *styleButtons_[4] = {};
    Stepper *spacingSteppers_[4] = {}; // by style; none for plain
    QLabel *densityNote_ = nullptr;
    QComboBox *marginMenu_ = nullptr;
    QWidget *customMarginFields_ = nullptr;
    DecimalField *marginFields_[4] = {};
    NewPDFPreview *preview_ = nullptr;
    QToolButton *close_ = nullptr;
    UxSecondaryButtonStyle *reset_ = nullptr;
    UxPrimaryButtonStyle *create_ = nullptr;
    struct Appearance {
        QPointer<QWidget> owner;
        std::function<void()> apply;
    };
    std::vector<Appearance> appearance_;
};

} // namespace qmd
