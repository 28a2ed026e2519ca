#pragma once
// The sheet that shows how far a long Replace All has come: a heading, where the run is
// ("Replacing line 12 of 340…"), a bar filling over the whole run and a "Cancel" button.
// Window-modal over the document's window, so the window repaints and can be moved while
// nothing in it changes the document under the run. Cancel, Escape and closing the sheet all
// run the cancel action. Drawn like the program's alerts, in the application's palette.
// Main thread only.

#include <QDialog>

#include <functional>

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace qmd {

class ReplaceProgressSheet : public QDialog {
public:
    ReplaceProgressSheet(const QString &heading, std::function<void()> cancel, QWidget *parent = nullptr);

    // `detail` under the heading; the bar at `value` of `maximum`.
    void setProgress(const QString &detail, int value, int maximum);

    QString detail() const;
    const QProgressBar &bar() const { return *bar_; }
    QAbstractButton *cancelButton() const { return cancel_; }

    void reject() override;

private:
    QLabel *detail_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QAbstractButton *cancel_ = nullptr;
    std::function<void()> cancelAction_;
};

} // namespace qmd
