#pragma once
// The start screen of a window without a document: the logo, a greeting, the button that
// opens a PDF, and the most recent files (the first six of the workspace's recent list),
// each reopened with one click after the save prompt. It keeps no state of its own: the
// recent card follows the workspace's list. "New PDF…" asks the window for the "Create PDF"
// sheet. Main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace qmd {

class AppState;
class CardFrame;

// One recent file: its icon and its name on one line; the whole row takes clicks.
class RecentRow : public QAbstractButton {
    Q_OBJECT
public:
    RecentRow(const QString &path, QWidget *parent = nullptr);
    const QString &path() const { return path_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString path_;
};

class HomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecentRows = 6;

    explicit HomeView(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);

    // Opens the file as AppState::openChosenFile does (a window already showing it comes forward).
    static void openRecentDocument(AppState &state, const QString &path);

    // The recent rows shown, in order (for tests and accessibility).
    QList<RecentRow *> recentRows() const;
    QAbstractButton *openButton() const { return openButton_; }
    QAbstractButton *newPDFButton() const { return newPDFButton_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildRecents();
    void applyColors();

    std::shared_ptr<AppState> appState_;
    QLabel *heading_ = nullptr;
    QLabel *subheading_ = nullptr;
    QAbstractButton *openButton_ = nullptr;
    QAbstractButton *newPDFButton_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    CardFrame *recentCard_ = nullptr;
};

} // namespace qmd
