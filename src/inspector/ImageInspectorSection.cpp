/*
 * Builds the controls for the selected picture and carries its edits both ways between the
 * workspace and the canvas. Workspace signals lead to syncSliders and refresh, which write the
 * current edits into the controls. Buttons and the quality menu go out through applyChange, which
 * swaps the annotation on the canvas. A slider drag takes its own path: beginSlider opens a live
 * edit, sliderMoved feeds it and endSlider commits it, falling back to applyChange when no live
 * edit was opened. The members opacity_ and angle_ carry the slider values between those steps,
 * and settingSlider_ marks moves made by code so they are not taken for the user's.
 */
#include "inspector/ImageInspectorSection.h"

#include "canvas/ImageHandles.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/MarkupPDFView.h"
#include "inspector/RoleLabel.h"
#include "theme/Compat.h"
#include "theme/SymbolImage.h"
#include "workspace/AppState.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// The sliders move on fine whole steps: thousandths of full opacity, tenths of a degree.
constexpr double kOpacitySteps = 1000;
constexpr double kAngleSteps = 10;
// A crop edge counts from this fraction on.
constexpr double kCropShown = 0.0005;

const QString kOpacityAction = QStringLiteral("Image Opacity");
// Shared by the angle slider and the quarter-turn buttons, so both record a rotation under the
// same name.
const QString kRotateAction = QStringLiteral("Rotate Image");

// The parent layout owns the result. Widgets added to it later become children of the widget the
// parent layout is installed on.
QVBoxLayout *group(QVBoxLayout *parent, int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

// The button is made without a parent; adding it to a layout installed on body_ hands it over.
QPushButton *smallButton(const QString &title, const QString &help = {})
{
    auto *button = new QPushButton(title);
    button->setFont(Theme::systemFont(11, QFont::Normal));
    button->setAccessibleName(title);
    if (!help.isEmpty())
        button->setToolTip(help);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The pixmap is fixed to the text colour and pixel ratio of this moment, so it has to be painted
// again when the palette changes.
void paintSymbolIcon(QToolButton *button, const QString &symbol)
{
    button->setIcon(QIcon(symbolPixmap(symbol, 16, Theme::textPrimary.resolve(button), button->devicePixelRatioF())));
}

QToolButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    paintSymbolIcon(button, symbol);
    button->setIconSize({16, 16});
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

// Two-column grid of the flip and crop buttons, 6 points apart.
QGridLayout *buttonGrid(QVBoxLayout *parent)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    parent->addLayout(grid);
    return grid;
}

// One side above the threshold is enough: a leftover of 0.0004 on each side reads as uncropped,
// while 0.001 on one side alone counts.
bool hasCrop(const ImageEdits &edits)
{
    return edits.cropLeft > kCropShown || edits.cropTop > kCropShown || edits.cropRight > kCropShown
           || edits.cropBottom > kCropShown;
}

} // namespace

// Takes a copy and leaves the other fields alone. A quarter turn from 170 gives 260, which becomes
// -100; an opacity of 0 becomes 0.05, so a picture cannot vanish completely.
ImageEdits ImageInspectorSection::normalized(ImageEdits edits)
{
    edits.rotation = edits.normalizedRotation();
    edits.opacity = std::clamp(edits.opacity, 0.05, 1.0);
    return edits;
}

// The signals are connected after the ranges are set, because setRange moves the opacity slider
// from 0 up to its minimum and that move must not count as an edit.
ImageInspectorSection::ImageInspectorSection(std::shared_ptr<AppState> state, QWidget *parent)
    : QWidget(parent), state_(std::move(state)), body_(new QWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls sit in body_ so that refresh can hide them without touching the visibility of
    // the section itself.
    outer->addWidget(body_);
    auto *stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    const QFont small = Theme::systemFont(11, QFont::Normal);
    const QFont smaller = Theme::systemFont(10, QFont::Normal);

    // 1. Opacity.
    QVBoxLayout *opacityGroup = group(stack, 4);
    opacityLabel_ = new RoleLabel(QString(), small, Theme::textPrimary, body_);
    opacityGroup->addWidget(opacityLabel_);
    opacitySlider_ = new QSlider(Qt::Horizontal, body_);
    // Positions run from 50 to 1000. The lower end matches the clamp in normalized, so the slider
    // cannot ask for an opacity that would be altered afterwards.
    opacitySlider_->setRange(int(0.05 * kOpacitySteps), int(kOpacitySteps));
    opacitySlider_->setAccessibleName(QStringLiteral("Opacity"));
    opacityGroup->addWidget(opacitySlider_);

    // 2. Rotation.
    QVBoxLayout *rotationGroup = group(stack, 6);
    auto *rotationRow = new QHBoxLayout;
    angleLabel_ = new RoleLabel(QString(), small, Theme::textPrimary, body_);
    rotationRow->addWidget(angleLabel_);
    rotationRow->addStretch(1);
    rotateLeft_ = symbolButton(QStringLiteral("rotate.left"), QStringLiteral("Rotate 90° counter-clockwise"), body_);
    rotateRight_ = symbolButton(QStringLiteral("rotate.right"), QStringLiteral("Rotate 90° clockwise"), body_);
    rotationRow->addWidget(rotateLeft_);
    rotationRow->addWidget(rotateRight_);
    rotationGroup->addLayout(rotationRow);
    angleSlider_ = new QSlider(Qt::Horizontal, body_);
    // Positions run from -1800 to 1800; 453 stands for 45.3°.
    angleSlider_->setRange(int(-180 * kAngleSteps), int(180 * kAngleSteps));
    angleSlider_->setAccessibleName(QStringLiteral("Rotation"));
    rotationGroup->addWidget(angleSlider_);

    // 3. Flips.
    QGridLayout *flips = buttonGrid(stack);
    flipH_ = smallButton(QStringLiteral("Flip ↔"), QStringLiteral("Flip horizontally"));
    flipV_ = smallButton(QStringLiteral("Flip ↕"), QStringLiteral("Flip vertically"));
    flips->addWidget(flipH_, 0, 0);
    flips->addWidget(flipV_, 0, 1);

    // 4. Crop.
    QVBoxLayout *cropGroup = group(stack, 6);
    QGridLayout *cropButtons = buttonGrid(cropGroup);
    crop_ = smallButton(QStringLiteral("Crop"));
    resetCrop_ = smallButton(QStringLiteral("Reset"));
    cropButtons->addWidget(crop_, 0, 0);
    cropButtons->addWidget(resetCrop_, 0, 1);
    cropHint_ = new RoleLabel(QString(), smaller, Theme::textSecondary, body_);
    cropHint_->setWraps(true);
    cropGroup->addWidget(cropHint_);

    // 5. Quality.
    QVBoxLayout *qualityGroup = group(stack, 6);
    qualityGroup->addWidget(new RoleLabel(QStringLiteral("Quality in the PDF"), small, Theme::textPrimary, body_));
    quality_ = new QComboBox(body_);
    quality_->setAccessibleName(QStringLiteral("Quality in the PDF"));
    // Each item carries its enum value as data, so the order of the menu does not have to match
    // the order of the enum.
    for (const auto &[quality, title] : {std::pair{ImageQuality::compact, "Smallest"}, {ImageQuality::balanced, "Balanced"},
                                         {ImageQuality::sharp, "Sharp"}, {ImageQuality::original, "Original"}})
        quality_->addItem(QString::fromLatin1(title), int(quality));
    quality_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    qualityGroup->addWidget(quality_);
    bytes_ = new RoleLabel(QString(), smaller, Theme::textSecondary, body_);
    qualityGroup->addWidget(bytes_);

    // 6. Reset.
    resetImage_ = smallButton(QStringLiteral("Reset Image"));
    resetImage_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addWidget(resetImage_, 0, Qt::AlignLeading);
    outer->addStretch(1);

    connect(opacitySlider_, &QSlider::sliderPressed, this, &ImageInspectorSection::beginSlider);
    connect(angleSlider_, &QSlider::sliderPressed, this, &ImageInspectorSection::beginSlider);
    connect(opacitySlider_, &QSlider::sliderReleased, this, [this] { endSlider(true); });
    connect(angleSlider_, &QSlider::sliderReleased, this, [this] { endSlider(false); });
    // valueChanged also reports steps from the keyboard and the wheel, which do not press the
    // handle; sliderMoved deals with those separately.
    connect(opacitySlider_, &QSlider::valueChanged, this, [this](int value) { sliderMoved(true, value); });
    connect(angleSlider_, &QSlider::valueChanged, this, [this](int value) { sliderMoved(false, value); });
    // The turn may leave the half-open range here, since applyChange normalizes the result.
    connect(rotateLeft_, &QToolButton::clicked, this,
            [this] { applyChange([](ImageEdits &e) { e.rotation -= 90; }, kRotateAction); });
    connect(rotateRight_, &QToolButton::clicked, this,
            [this] { applyChange([](ImageEdits &e) { e.rotation += 90; }, kRotateAction); });
    connect(flipH_, &QPushButton::clicked, this,
            [this] { applyChange([](ImageEdits &e) { e.flipH = !e.flipH; }, QStringLiteral("Flip Image")); });
    connect(flipV_, &QPushButton::clicked, this,
            [this] { applyChange([](ImageEdits &e) { e.flipV = !e.flipV; }, QStringLiteral("Flip Image")); });
    // Only the workspace flag is switched here; the button's title and tint follow when
    // isCroppingImageChanged calls refresh.
    connect(crop_, &QPushButton::clicked, this, [this] { state_->setIsCroppingImage(!state_->isCroppingImage()); });
    connect(resetCrop_, &QPushButton::clicked, this, [this] {
        applyChange([](ImageEdits &e) { e.cropLeft = e.cropTop = e.cropRight = e.cropBottom = 0; },
                    QStringLiteral("Reset Crop"));
    });
    // activated fires only for a choice by the user, and also when the same item is picked again,
    // which applyChange then drops as no difference.
    connect(quality_, &QComboBox::activated, this, [this](int index) {
        const auto quality = ImageQuality(quality_->itemData(index).toInt());
        applyChange([quality](ImageEdits &e) { e.quality = quality; }, QStringLiteral("Image Quality"));
    });
    connect(resetImage_, &QPushButton::clicked, this, [this] {
        // Crop mode ends before the picture is replaced. The default edits below cover every
        // field, so the quality goes back as well.
        state_->setIsCroppingImage(false);
        applyChange([](ImageEdits &e) { e = ImageEdits(); }, QStringLiteral("Reset Image"));
    });

    AppState *s = state_.get();
    onChangeCompat(s, &AppState::selectedImageEditsChanged, this, [s] { return s->selectedImageEdits(); },
                   [this](const std::optional<ImageEdits> &edits) {
                       if (edits)
                           syncSliders();
                   });
    // refresh reads the value behind each of these signals; anything new it comes to depend on
    // needs its signal here too.
    for (auto signal : {&AppState::selectedImageEditsChanged, &AppState::selectedObjectKindChanged,
                        &AppState::selectedImageBytesChanged, &AppState::isCroppingImageChanged})
        connect(s, signal, this, &ImageInspectorSection::refresh);
    // Signals report only later changes, so a section built while a picture is already selected is
    // filled in here.
    syncSliders();
    refresh();
}

// Defined here because the header only forward-declares RoleLabel, and turning it into a QLabel
// pointer needs the full type.
QLabel *ImageInspectorSection::cropHint() const
{
    return cropHint_;
}

void ImageInspectorSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The glyphs and the crop button's tint are drawn in the colours of the appearance.
    if (event->type() == QEvent::PaletteChange) {
        paintSymbolIcon(rotateLeft_, QStringLiteral("rotate.left"));
        paintSymbolIcon(rotateRight_, QStringLiteral("rotate.right"));
        // refresh sets a palette on the crop button alone, so it does not bring this event back to
        // the section.
        refresh();
    }
}

void ImageInspectorSection::setOpacityState(double value)
{
    opacity_ = value;
    // std::lround rounds halves away from zero.
    opacityLabel_->setText(QStringLiteral("Opacity: %1%").arg(std::lround(opacity_ * 100)));
}

void ImageInspectorSection::setAngleState(double value)
{
    angle_ = value;
    angleLabel_->setText(QStringLiteral("Rotate: %1°").arg(std::lround(angle_)));
}

void ImageInspectorSection::syncSliders()
{
    const std::optional<ImageEdits> &edits = state_->selectedImageEdits();
    if (!edits)
        return;
    // The labels are set directly because the guard below makes sliderMoved return before it
    // reaches them.
    setOpacityState(edits->opacity);
    setAngleState(edits->normalizedRotation());
    // setValue emits valueChanged at once. Without the flag, merely selecting a picture could
    // record a step: a stored 45.37° lands on position 454 and would be written back as 45.4°.
    settingSlider_ = true;
    opacitySlider_->setValue(int(std::lround(opacity_ * kOpacitySteps)));
    angleSlider_->setValue(int(std::lround(angle_ * kAngleSteps)));
    settingSlider_ = false;
}

void ImageInspectorSection::refresh()
{
    const std::optional<ImageEdits> &edits = state_->selectedImageEdits();
    const bool shown = edits && state_->selectedObjectKind() == EditorObjectKind::image;
    body_->setVisible(shown);
    if (!shown)
        return;
    const bool rotated = isRotated(*edits);
    const bool cropping = state_->isCroppingImage();
    crop_->setText(cropping ? QStringLiteral("Done") : QStringLiteral("Crop"));
    crop_->setAccessibleName(crop_->text());
    QPalette tint = crop_->palette();
    tint.setColor(QPalette::Button, cropping ? QColor(0xFF, 0x95, 0x00) : Theme::accent.resolve(this));
    tint.setColor(QPalette::ButtonText, Qt::white);
    crop_->setPalette(tint);
    // Cropping is offered only for an unrotated picture, and the hint below tells the user how to
    // get there.
    crop_->setEnabled(!rotated);
    resetCrop_->setVisible(hasCrop(*edits));
    cropHint_->setText(rotated ? QStringLiteral("Set rotation to 0° to crop.")
                       : cropping
                           ? QStringLiteral("Drag any edge or corner of the picture. Cropped parts are kept, so you "
                                            "can widen it again.")
                           : QStringLiteral("Drag a corner to resize, a side to stretch (Shift on a corner stretches "
                                            "too). Use Crop to trim."));
    {
        // Showing the stored quality is not a choice by the user, so the menu stays silent. A
        // quality missing from the menu gives index -1, which leaves it blank.
        const QSignalBlocker block(quality_);
        quality_->setCurrentIndex(quality_->findData(int(edits->quality)));
    }
    // SI units count in thousands, so 1500000 bytes read as 1.5 MB in an English locale.
    bytes_->setText(QStringLiteral("Adds about ")
                    + QLocale().formattedDataSize(state_->selectedImageBytes(), 1, QLocale::DataSizeSIFormat)
                    + QStringLiteral(" to the file"));
    resetImage_->setEnabled(*edits != ImageEdits());
}

// Starts from the edits of the annotation itself, not from the workspace's copy or the slider
// values, so fields that the change does not touch keep what the picture holds.
void ImageInspectorSection::applyChange(const std::function<void(ImageEdits &)> &change, const QString &actionName)
{
    auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView());
    if (!canvas)
        return;
    // The cast gives null both for an empty selection and for an annotation of another kind.
    const std::shared_ptr<ImageStampAnnotation> picture =
        std::dynamic_pointer_cast<ImageStampAnnotation>(canvas->selectedAnnotation());
    if (!picture)
        return;
    ImageEdits edits = picture->edits();
    change(edits);
    // Normalizing comes before the comparison, so a change that only leads back to the same
    // picture, such as a full turn, records nothing.
    edits = normalized(edits);
    if (edits == picture->edits())
        return;
    canvas->replaceAnnotationWithUndo(picture, picture->withEdits(edits), actionName);
}

void ImageInspectorSection::sliderMoved(bool isOpacity, int value)
{
    // Moves made by syncSliders stop here; labels and members are already up to date.
    if (settingSlider_)
        return;
    if (isOpacity)
        setOpacityState(value / kOpacitySteps);
    else
        setAngleState(value / kAngleSteps);
    auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView());
    // Without a live edit a drag changes only the label until the handle is released.
    if (liveActive_ && canvas) {
        if (isOpacity)
            canvas->updateLiveImageOpacity(opacity_);
        else
            canvas->updateLiveImageRotation(angle_);
    }
    // A step from the keyboard or a click on the track is a whole change of its own.
    if (!(isOpacity ? opacitySlider_ : angleSlider_)->isSliderDown())
        endSlider(isOpacity);
}

void ImageInspectorSection::beginSlider()
{
    auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView());
    // False when there is no canvas or it declines; endSlider then records the value through
    // applyChange instead.
    liveActive_ = canvas && canvas->beginLiveImageEdit();
}

void ImageInspectorSection::endSlider(bool isOpacity)
{
    const QString actionName = isOpacity ? kOpacityAction : kRotateAction;
    if (liveActive_) {
        // Cleared before the commit, so whatever the commit sets off finds no live edit open. It
        // is also cleared when the canvas has gone, in which case nothing is recorded.
        liveActive_ = false;
        if (auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView()))
            canvas->commitLiveImageEdit(actionName);
        // The commit has already recorded the change; going on would apply it a second time.
        return;
    }
    if (isOpacity) {
        const double value = opacity_;
        applyChange([value](ImageEdits &e) { e.opacity = value; }, actionName);
    } else {
        const double value = angle_;
        applyChange([value](ImageEdits &e) { e.rotation = value; }, actionName);
    }
}

} // namespace qmd
