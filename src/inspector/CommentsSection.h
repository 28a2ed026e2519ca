#pragma once
// The sticky notes of the active document, one row per note with its page and the start
// of its text; a row shows the note's page. Read when first shown and again whenever the
// canvas reports a change of the notes: the first pages at once, a long document's others a
// slice at a time between other events. "Add Sticky Note" arms the canvas to place one.

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace qmd {

class AppState;
class UxSecondaryButtonStyle;

// At most this many notes are read and listed.
inline constexpr int kListedNotes = 500;

// One note: "Page n" over at most three lines of its text.
class NoteRowButton : public QAbstractButton {
    Q_OBJECT
public:
    NoteRowButton(int pageIndex, const QString &text, QWidget *parent = nullptr);
    QString pageLabel() const { return pageLabel_; }
    // The text as shown: "(empty note)" for none, cut after three lines with an ellipsis.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList lines(int width) const;
    QString pageLabel_;
};

class CommentsSection : public QWidget {
    Q_OBJECT
public:
    explicit CommentsSection(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);

    QList<NoteRowButton *> rows() const { return rows_; }
    // Shown while there are no notes.
    QWidget *emptyText() const { return empty_; }
    UxSecondaryButtonStyle *addButton() const { return add_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readNotes();
    // Reads the notes of the next pages, for at most `budgetMs`, and comes back for the rest.
    void readOn(int budgetMs);

    std::shared_ptr<AppState> appState_;
    QVBoxLayout *list_ = nullptr;
    QWidget *empty_ = nullptr;
    QList<NoteRowButton *> rows_;
    UxSecondaryButtonStyle *add_ = nullptr;
    bool read_ = false;
    int readTo_ = 0; // pages before this one are read
    QTimer readOnTimer_;
};

} // namespace qmd
