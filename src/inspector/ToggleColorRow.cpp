/*
 * Keeps one on/off value in step across the stored flag, the check box and the look of the colour
 * well. Clicks and colour picks leave as signals, and new values come in through setOn and
 * setColor.
 */
#include "inspector/ToggleColorRow.h"

#include "inspector/ColorWellButton.h"
#include "inspector/RoleLabel.h"
#include "theme/Theme.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace qmd {

ToggleColorRow::ToggleColorRow(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent), toggle_(new QCheckBox(this)), title_(new RoleLabel(title, Theme::bodyFont(), Theme::textPrimary, this)),
      well_(new ColorWellButton(title + QStringLiteral(" color"), QSize(28, 28), false, this)), dim_(new QGraphicsOpacityEffect(well_))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    toggle_->setAccessibleName(title);
    row->addWidget(toggle_);
    row->addWidget(title_);
    row->addStretch(1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    row->addWidget(well_);
    well_->setGraphicsEffect(dim_);
    setOn(false);
    // The check box has already flipped when clicked arrives, so it goes back to on_ before the
    // signal leaves. With on_ false, a click delivers true, the box returns to unchecked and
    // toggled(true) is emitted. setChecked emits no clicked, so this cannot loop.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool checked) {
        toggle_->setChecked(on_);
        emit toggled(checked);
    });
    connect(well_, &ColorWellButton::colorPicked, this, &ToggleColorRow::colorPicked);
}

void ToggleColorRow::setOn(bool on)
{
    on_ = on;
    toggle_->setChecked(on);
    well_->setEnabled(on);
    dim_->setOpacity(on ? 1.0 : 0.4);
}

QColor ToggleColorRow::color() const
{
    return well_->color();
}

void ToggleColorRow::setColor(const QColor &color)
{
    well_->setColor(color);
}

} // namespace qmd
