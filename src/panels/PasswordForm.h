#pragma once
// The protected copy form: a window-modal sheet that asks for the password needed to open
// a copy (and an optional one needed to edit it) and has the workspace write that copy.
// Its fields are the sidebar's two password values; the sidebar empties them whenever the
// form closes. Main thread only.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qmd {

class SidebarView;
class UxPrimaryButtonStyle;

class PasswordForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    PasswordForm(SidebarView &sidebar, QWidget *parent = nullptr);

    QLineEdit *userField() const { return userField_; }
    QLineEdit *ownerField() const { return ownerField_; }
    QPushButton *cancelButton() const { return cancel_; }
    UxPrimaryButtonStyle *saveButton() const { return save_; }

    // Empties both fields.
    void clearFields();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void saveProtectedCopy();

    SidebarView &sidebar_;
    QLineEdit *userField_;
    QLineEdit *ownerField_;
    QPushButton *cancel_;
    UxPrimaryButtonStyle *save_;
};

} // namespace qmd
