/*
 * Builds the dialog and copies each edit of its two fields into the sidebar, whose values are what
 * gets saved. Saving checks both passwords, hands them to the app state and then lowers the flag
 * that shows the form. Cancelling lowers the same flag, so neither button closes the dialog
 * directly.
 */
#include "panels/PasswordForm.h"

#include "panels/SidebarView.h"
#include "panels/ThemedText.h"
#include "platform/ui/Alert.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qmd {

namespace {

QLineEdit *secureField(const QString &placeholder, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    // The placeholder is the field's only label and disappears once text is entered; the
    // accessible name keeps it available.
    field->setAccessibleName(placeholder);
    return field;
}

// Made only of spaces (and other blanks): typed, but as easy to guess as none.
bool isOnlyBlanks(const QString &password)
{
    // Three spaces give true and " a " gives false. An empty string also gives false, which lets
    // the optional owner password be left out.
    return !password.isEmpty() && password.trimmed().isEmpty();
}

} // namespace

PasswordForm::PasswordForm(SidebarView &sidebar, QWidget *parent) : QDialog(parent), sidebar_(sidebar)
{
    setWindowTitle(QStringLiteral("Add Password"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    stack->addWidget(new ThemedText(QStringLiteral("Add Password"), Theme::systemFont(13, QFont::Bold),
                                    Theme::textPrimary, false, this));
    userField_ = secureField(QStringLiteral("User password (to open)"), sidebar.userPassword(), this);
    ownerField_ = secureField(QStringLiteral("Owner password (to edit, optional)"), sidebar.ownerPassword(), this);
    stack->addWidget(userField_);
    stack->addWidget(ownerField_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Return in a field triggers neither button.
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    // The style's 80-point minimum would push the row past the form's width.
    cancel_->setMinimumWidth(64);
    buttons->addWidget(cancel_);
    save_ = new UxPrimaryButtonStyle(QStringLiteral("Save Protected Copy\u2026"), this);
    save_->setAccessibleName(save_->text());
    buttons->addWidget(save_);
    stack->addLayout(buttons);

    // The fields were filled before the connections below exist, so the button's first state has
    // to be set by hand.
    save_->setEnabled(!sidebar.userPassword().isEmpty());
    connect(userField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        sidebar_.setUserPassword(text);
        save_->setEnabled(!text.isEmpty());
    });
    connect(ownerField_, &QLineEdit::textChanged, this,
            [this](const QString &text) { sidebar_.setOwnerPassword(text); });
    connect(cancel_, &QAbstractButton::clicked, this,
            [this] { sidebar_.setFlag(&AppState::setShowPasswordSheet, false); });
    connect(save_, &QAbstractButton::clicked, this, &PasswordForm::saveProtectedCopy);
}

void PasswordForm::clearFields()
{
    // Clearing a filled field emits textChanged, so the sidebar's value is emptied too, and an
    // empty user field disables the save button.
    userField_->clear();
    ownerField_->clear();
}

void PasswordForm::saveProtectedCopy()
{
    const QString user = sidebar_.userPassword();
    const QString owner = sidebar_.ownerPassword();
    if (user.isEmpty())
        return;
    if (isOnlyBlanks(user) || isOnlyBlanks(owner)) {
        Alert::showMessage(QStringLiteral("Choose Another Password"),
                           QStringLiteral("A password made only of spaces is too easy to guess. Type a password "
                                          "with letters, numbers or symbols."),
                           AlertStyle::warning, this);
        // The form stays open with both values kept, so the user can correct them.
        return;
    }
    sidebar_.appState().saveWithPassword(user, owner);
    // Reached only after the passwords have been handed over; the early returns above leave the
    // flag as it is.
    sidebar_.setFlag(&AppState::setShowPasswordSheet, false);
}

void PasswordForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.resolve(this));
}

} // namespace qmd
