#pragma once
// The Search tab of the right-hand panel: a field over the active document's text, the
// position among the matches with Previous and Next, and the first 300 matches listed by
// page. It keeps no search state of its own: the text, the matches and the current match
// are the workspace's, and every action is a search operation of the tools, which search
// off the main thread after a pause in typing. Main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qmd {

class AppState;
class PdfSelection;
class UxIconButton;

// At most this many matches are listed; Previous and Next still reach all of them.
inline constexpr int kListedSearchResults = 300;

// One listed match: its page label and its text; the current one on a soft accent.
class SearchResultRow : public QAbstractButton {
    Q_OBJECT
public:
    SearchResultRow(const QString &pageLabel, const QString &snippet, QWidget *parent = nullptr);
    QString pageLabel() const { return pageLabel_; }
    void setPageLabel(const QString &label);
    // The label as painted: shortened with an ellipsis only when it cannot fit its box.
    QString shownPageLabel() const;
    QString snippet() const { return text(); }
    bool isCurrent() const { return current_; }
    void setCurrent(bool value);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect snippetRect(const QRect &face) const;
    QString pageLabel_;
    bool current_ = false;
};

class SearchPanelView : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanelView(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QAbstractButton *clearButton() const { return clear_; }
    UxIconButton *previousButton() const { return previous_; }
    UxIconButton *nextButton() const { return next_; }
    QString statusText() const;
    // The status line as shown; its accessible name is its text.
    QWidget *statusLine() const { return status_; }
    std::vector<SearchResultRow *> resultRows() const { return rows_; }

    // 1 + the index of the first page of the match in the active document; 0 when the match
    // lies on no page, there is no document or the document does not hold the page.
    static int pageNumber(const AppState &state, const PdfSelection &match);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followText();
    void followResults();
    void followIndex();
    void followDocument();
    void relabelRows();
    void focusField();
    void clearRows();

    std::shared_ptr<AppState> appState_;
    QLineEdit *field_ = nullptr;
    QAbstractButton *clear_ = nullptr;
    QWidget *status_ = nullptr;
    UxIconButton *previous_ = nullptr;
    UxIconButton *next_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *list_ = nullptr;
    QVBoxLayout *listLayout_ = nullptr;
    std::vector<SearchResultRow *> rows_;
    std::vector<QMetaObject::Connection> documentConnections_;
};

} // namespace qmd
