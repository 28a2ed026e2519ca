#pragma once
// What every sheet of a document window shares: a window-modal dialog on the panel
// background, made afresh for each presentation, with Esc as its cancel action and Return
// running its confirming button (also while a field has the focus), a headline, a red line
// for the message its operation returned and the bottom row of "Cancel" and the confirming
// button. Main thread only.

#include <QDialog>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace qmd {

class ThemedText;
class UxPrimaryButtonStyle;

class SheetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SheetDialog(QWidget *parent = nullptr);

    // Closes the sheet; the presenter then clears what asked for it.
    void dismiss() { reject(); }

    // The button Return runs; null: Return does nothing.
    QAbstractButton *defaultButton() const { return defaultButton_; }
    // The message line under the form, hidden while there is no message.
    ThemedText *errorLine() const { return errorLine_; }
    QString errorText() const;

protected:
    // The sheet's vertical stack, padded `padding` on all sides with `spacing` between items.
    QVBoxLayout *stack() const { return stack_; }
    void setStackMetrics(int padding, int spacing);
    // The headline at the top of the stack.
    void addTitle(const QString &title);
    // Adds the message line; `showError` fills it in later.
    void addErrorLine();
    void showError(const QString &message);
    // A row with a flexible spacer, then, when `cancelTitle` is not empty, "Cancel" (which
    // dismisses) and the confirming button, which becomes the default button.
    UxPrimaryButtonStyle *addButtonRow(const QString &confirmTitle, const QString &cancelTitle = QString());
    QPushButton *cancelButton() const { return cancel_; }

    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *stack_;
    ThemedText *errorLine_ = nullptr;
    QAbstractButton *defaultButton_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace qmd
