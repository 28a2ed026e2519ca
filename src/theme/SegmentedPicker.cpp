#include "theme/SegmentedPicker.h"

#include "theme/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace qmd {

SegmentedPicker::SegmentedPicker(const QString &label, const QStringList &titles, int selected, QWidget *parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new QToolButton(this);
        segment->setText(titles[i]);
        segment->setAccessibleName(titles[i]);
        segment->setCheckable(true);
        segment->setFont(Theme::systemFont(12, QFont::Normal));
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    group_->setExclusive(true);
    setSelected(selected);
    restyle();
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::selectedChanged);
}

int SegmentedPicker::selected() const
{
    return group_->checkedId();
}

void SegmentedPicker::setSelected(int index)
{
    if (QAbstractButton *button = group_->button(index))
        button->setChecked(true);
}

void SegmentedPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// The chosen segment in the accent colour, the others on the well colour, in the look of
// the widget's own palette.
void SegmentedPicker::restyle()
{
    const QString sheet = QStringLiteral(
        "QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 3px 8px; }"
        "QToolButton:checked { background: %4; color: white; border-color: %4; }");
    // Each segment takes the style, not the picker: a style sheet on the picker would pin
    // its palette, and it would stop following the appearance of the window around it.
    const QString styled = sheet.arg(Theme::surfacePressed.resolve(this).name(), Theme::textPrimary.resolve(this).name(),
                                     Theme::border.resolve(this).name(), Theme::accent.resolve(this).name());
    for (QAbstractButton *segment : group_->buttons())
        segment->setStyleSheet(styled);
}

QToolButton *SegmentedPicker::segment(int index) const
{
    return qobject_cast<QToolButton *>(group_->button(index));
}

} // namespace qmd
