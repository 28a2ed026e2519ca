#pragma once
// The "Fill & Sign" sheet: a signature drawn on a pad, typed in the script face or picked from
// the kept ones becomes a picture that "Place Signature" keeps (when asked) and hands to the
// workspace's signature placement, then the sheet closes; with no document or no page to place
// it on, the sheet stays open and says so. Deleting a kept signature can be
// taken back with "Undo Delete" while the sheet is open. Main thread only.

#include "sheets/SavedSignatures.h"
#include "sheets/SheetDialog.h"
#include "sheets/SignatureImages.h"

#include <array>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qmd {

class AppState;
class SegmentedPicker;
class SignaturePad;
class SignaturePreview;
class UxPrimaryButtonStyle;

class SignatureSheetView : public SheetDialog {
    Q_OBJECT
public:
    enum class Mode { draw, typed, saved };
    static constexpr std::array<Mode, 3> allModes = {Mode::draw, Mode::typed, Mode::saved};
    static QString rawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(const QString &raw);

    static constexpr int kWidth = 460;
    static constexpr int kPaneWidth = 420;
    static constexpr int kPaneHeight = 160;

    explicit SignatureSheetView(AppState &appState, QWidget *parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const SignatureStrokeList &strokes() const { return strokes_; }
    bool drawing() const { return drawing_; }
    QString typedName() const { return typedName_; }
    bool keepForLater() const { return keepForLater_; }
    const std::vector<SavedSignature> &saved() const { return saved_; }
    std::optional<QUuid> selectedSavedID() const { return selectedSavedID_; }

    void extendStroke(QPointF location);
    void endStroke();
    void clearStrokes();
    void selectSavedSignature(const SavedSignature &entry);
    void deleteSavedSignature(const SavedSignature &entry);
    // Puts the last deleted signature back where it was, in the sheet and in the store.
    void undoDelete();
    bool canPlace() const;
    void placeSignature();

    SegmentedPicker *modePicker() const { return modePicker_; }
    SignaturePad *pad() const { return pad_; }
    QLineEdit *nameField() const { return nameField_; }
    SignaturePreview *preview() const { return preview_; }
    QCheckBox *keepBox() const { return keepBox_; }
    QPushButton *clearButton() const { return clear_; }
    QPushButton *undoDeleteButton() const { return undoDelete_; }
    UxPrimaryButtonStyle *placeButton() const { return place_; }
    // The tiles of the Saved pane, in list order, and their delete buttons.
    std::vector<QWidget *> savedTiles() const;
    QToolButton *deleteButton(int tile) const;
    QWidget *savedEmptyMessage() const { return savedEmpty_; }

private:
    void preselectSavedSignature();
    void rebuildSavedTiles();
    void refresh();

    AppState &appState_;
    Mode mode_ = Mode::draw;
    SignatureStrokeList strokes_;
    bool drawing_ = false;
    QString typedName_;
    bool keepForLater_ = true;
    std::vector<SavedSignature> saved_;
    std::optional<QUuid> selectedSavedID_;
    // Deleted entries with the place they held, the latest last.
    std::vector<std::pair<size_t, SavedSignature>> deleted_;
    // The picture this sheet last kept, so that pressing again after a refusal keeps no copy.
    std::optional<QByteArray> keptPNG_;

    SegmentedPicker *modePicker_ = nullptr;
    QStackedWidget *panes_ = nullptr;
    SignaturePad *pad_ = nullptr;
    QLineEdit *nameField_ = nullptr;
    SignaturePreview *preview_ = nullptr;
    QStackedWidget *savedPane_ = nullptr;
    QWidget *savedEmpty_ = nullptr;
    QWidget *tileGrid_ = nullptr;
    std::vector<QWidget *> tiles_;
    QCheckBox *keepBox_ = nullptr;
    QPushButton *clear_ = nullptr;
    QPushButton *undoDelete_ = nullptr;
    UxPrimaryButtonStyle *place_ = nullptr;
};

// The drawing pad: a white card with black ink in both appearances; mouse, touchpad and pen
// drags report every location to the sheet.
class SignaturePad : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePad(SignatureSheetView &sheet, QWidget *parent = nullptr);
    void setStrokes(const SignatureStrokeList &strokes);
    bool showsHint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

private:
    SignatureSheetView &sheet_;
    SignatureStrokes *ink_;
    bool hint_ = true;
};

// The typed name on the white card, in the script face, shrunk to fit one line.
class SignaturePreview : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePreview(QWidget *parent = nullptr);
    void setName(const QString &name);
    // What the card shows: the name as typed, or "Preview" while it is empty.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name_;
};

} // namespace qmd
