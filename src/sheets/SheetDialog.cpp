#include "sheets/SheetDialog.h"

#include "panels/ThemedText.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

SheetDialog::SheetDialog(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    stack_ = new QVBoxLayout(this);
    stack_->setSizeConstraint(QLayout::SetDefaultConstraint);
    setStackMetrics(20, 12);
}

void SheetDialog::setStackMetrics(int padding, int spacing)
{
    stack_->setContentsMargins(padding, padding, padding, padding);
    stack_->setSpacing(spacing);
}

void SheetDialog::addTitle(const QString &title)
{
    setWindowTitle(title);
    auto *text = new ThemedText(title, Theme::systemFont(13, QFont::Bold), Theme::textPrimary, false, this);
    text->setAccessibleName(title);
    stack_->addWidget(text);
}

void SheetDialog::addErrorLine()
{
    errorLine_ = new ThemedText(QString(), Theme::captionFont(), Theme::danger, true, this);
    errorLine_->hide();
    stack_->addWidget(errorLine_);
}

QString SheetDialog::errorText() const
{
    return errorLine_ && !errorLine_->isHidden() ? errorLine_->text() : QString();
}

void SheetDialog::showError(const QString &message)
{
    // A new line rather than a new text: ThemedText keeps its text for its life.
    const int index = stack_->indexOf(errorLine_);
    auto *line = new ThemedText(message, Theme::captionFont(), Theme::danger, true, this);
    line->setAccessibleName(message);
    stack_->insertWidget(index, line);
    stack_->removeWidget(errorLine_);
    delete errorLine_;
    errorLine_ = line;
    // A column does not pass the height-for-width question on: the message gets the height
    // its wrapped lines need across the sheet, so none is cut off.
    const QMargins padding = stack_->contentsMargins();
    line->setFixedHeight(line->heightForWidth(std::max(1, width() - padding.left() - padding.right())));
    line->show();
}

UxPrimaryButtonStyle *SheetDialog::addButtonRow(const QString &confirmTitle, const QString &cancelTitle)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    if (!cancelTitle.isEmpty()) {
        cancel_ = new QPushButton(cancelTitle, this);
        cancel_->setAutoDefault(false);
        cancel_->setMinimumWidth(64);
        connect(cancel_, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
        row->addWidget(cancel_);
    }
    auto *confirm = new UxPrimaryButtonStyle(confirmTitle, this);
    confirm->setAccessibleName(confirmTitle);
    row->addWidget(confirm);
    stack_->addLayout(row);
    defaultButton_ = confirm;
    return confirm;
}

void SheetDialog::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter comes with the keypad modifier.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (isReturn && plain && defaultButton_ && defaultButton_->isEnabled()) {
        defaultButton_->click();
        return;
    }
    // Esc rejects; QDialog's own Return handling looks only for push buttons.
    if (isReturn)
        return;
    QDialog::keyPressEvent(event);
}

void SheetDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panelBackground.resolve(this));
}

} // namespace qmd
