#pragma once
// The picture adjustments of a picture stamp selected on the canvas: opacity and rotation
// (sliders previewed live on the canvas and recorded once on release, and quarter turns),
// flips, crop mode and resetting the crop, the quality stored in the PDF and a reset of every
// edit. Each change replaces the picture with a copy carrying the new edits, as one named
// step; a change that leaves the edits as they are records nothing.

#include "workspace/ImageEdits.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace qmd {

class AppState;
class RoleLabel;

class ImageInspectorSection : public QWidget {
    Q_OBJECT
public:
    explicit ImageInspectorSection(std::shared_ptr<AppState> state, QWidget *parent = nullptr);

    // `rotation` into (-180, 180] and `opacity` into 0.05...1.
    static ImageEdits normalized(ImageEdits edits);
    // Replaces the selected picture with one whose edits are `change` applied to its own,
    // under the action name; nothing without the canvas, a selected picture or a difference.
    void applyChange(const std::function<void(ImageEdits &)> &change, const QString &actionName);

    double opacity() const { return opacity_; }
    double angle() const { return angle_; }
    bool liveActive() const { return liveActive_; }

    QWidget *body() const { return body_; }
    QLabel *opacityLabel() const { return opacityLabel_; }
    QSlider *opacitySlider() const { return opacitySlider_; }
    QLabel *angleLabel() const { return angleLabel_; }
    QSlider *angleSlider() const { return angleSlider_; }
    QToolButton *rotateLeftButton() const { return rotateLeft_; }
    QToolButton *rotateRightButton() const { return rotateRight_; }
    QPushButton *flipHorizontalButton() const { return flipH_; }
    QPushButton *flipVerticalButton() const { return flipV_; }
    QPushButton *cropButton() const { return crop_; }
    QPushButton *resetCropButton() const { return resetCrop_; }
    QLabel *cropHint() const;
    QComboBox *qualityMenu() const { return quality_; }
    QLabel *bytesLabel() const { return bytes_; }
    QPushButton *resetImageButton() const { return resetImage_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void syncSliders();
    void setOpacityState(double value);
    void setAngleState(double value);
    void sliderMoved(bool isOpacity, int value);
    void beginSlider();
    void endSlider(bool isOpacity);

    std::shared_ptr<AppState> state_;
    double opacity_ = 1.0;
    double angle_ = 0;
    bool liveActive_ = false;
    bool settingSlider_ = false;
    QWidget *body_;
    QLabel *opacityLabel_;
    QSlider *opacitySlider_;
    QLabel *angleLabel_;
    QSlider *angleSlider_;
    QToolButton *rotateLeft_;
    QToolButton *rotateRight_;
    QPushButton *flipH_;
    QPushButton *flipV_;
    QPushButton *crop_;
    QPushButton *resetCrop_;
    RoleLabel *cropHint_;
    QComboBox *quality_;
    QLabel *bytes_;
    QPushButton *resetImage_;
};

} // namespace qmd
