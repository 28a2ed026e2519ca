/*
 * Builds the dialog's widgets once, then lets the caller drive the label and bar through
 * setProgress(), while a dismissal goes to reject(), which calls the caller's action and leaves
 * the closing to it.
 */
#include "tools/ReplaceProgressSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

ReplaceProgressSheet::ReplaceProgressSheet(const QString &heading, std::function<void()> cancel, QWidget *parent)
    : QDialog(parent), cancelAction_(std::move(cancel))
{
    setWindowTitle(QStringLiteral("Find and Replace"));
    setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    auto *title = new QLabel(heading);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    column->addWidget(title);
    detail_ = new QLabel;
    detail_->setAccessibleName(QStringLiteral("Progress"));
    column->addWidget(detail_);
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    bar_->setAccessibleName(heading);
    column->addWidget(bar_);
    column->addSpacing(4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default, so without this Enter could press Cancel and stop
    // the run.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &ReplaceProgressSheet::reject);
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);
    cancel_ = cancelButton;
    setFixedWidth(360);
}

void ReplaceProgressSheet::setProgress(const QString &detail, int value, int maximum)
{
    detail_->setText(detail);
    // A range of 0 to 0 would turn the bar into a busy indicator, and setValue() ignores values
    // outside the range, hence both limits: 5 of 0 shows as 1 of 1.
    bar_->setRange(0, std::max(1, maximum));
    bar_->setValue(std::clamp(value, 0, std::max(1, maximum)));
}

QString ReplaceProgressSheet::detail() const
{
    return detail_->text();
}

// Calls a local copy, since deleting the sheet inside the action would destroy cancelAction_ while
// it runs; touch no member afterwards. QDialog::reject() isn't called, so with an empty action the
// sheet stays open.
void ReplaceProgressSheet::reject()
{
    // The run's owner closes the sheet as it stops; the action may end this sheet too.
    if (const std::function<void()> cancel = cancelAction_)
        cancel();
}

} // namespace qmd
