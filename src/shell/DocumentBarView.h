#pragma once
// The strip across the top of the document area: the open document as a tab (title,
// unsaved dot, close button), the New/Open menu with the recent files, and on the right
// find, share and save. It keeps no state beyond the share copies of its window; all it
// shows comes from the workspace and its document. Main thread only.

#include "shell/Sharing.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>

class QMenu;

namespace qmd {

class AppState;
class GlyphButton;
class MiddleElidedLabel;
class PDFTabDocument;
class UxIconButton;

// The tab of the open document.
class DocumentTab : public QWidget {
    Q_OBJECT
public:
    DocumentTab(std::shared_ptr<PDFTabDocument> tab, std::function<void()> onClose, QWidget *parent = nullptr);
    ~DocumentTab() override;

    MiddleElidedLabel *titleLabel() const { return title_; }
    QWidget *unsavedDot() const { return dot_; }
    GlyphButton *closeButton() const { return close_; }

private:
    void follow();

    std::shared_ptr<PDFTabDocument> tab_;
    MiddleElidedLabel *title_ = nullptr;
    QWidget *dot_ = nullptr;
    GlyphButton *close_ = nullptr;
    QMetaObject::Connection connection_;
};

class DocumentBarView : public QWidget {
    Q_OBJECT
public:
    explicit DocumentBarView(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);

    DocumentTab *documentTab() const { return tab_; }
    GlyphButton *newOrOpenButton() const { return newOrOpen_; }
    // Filled afresh each time it opens.
    QMenu *newOrOpenMenu() const { return newOrOpenMenu_; }
    UxIconButton *findButton() const { return find_; }
    GlyphButton *shareButton() const { return share_; }
    QMenu *shareMenu() const { return shareMenu_; }
    GlyphButton *saveButton() const { return save_; }
    ShareFiles &shareFiles() { return shareFiles_; }

    // The tab's close button: asks to save, then clears the search and the editing notices
    // and removes the document; the window goes back to its start screen.
    void closeActiveDocument();
    // Fills the New/Open menu from the workspace.
    void fillNewOrOpenMenu();
    // Runs one share command on the file to share, when there is one.
    void share(void (*command)(const QString &path));

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    std::shared_ptr<AppState> appState_;
    QWidget *left_ = nullptr;
    DocumentTab *tab_ = nullptr;
    std::shared_ptr<PDFTabDocument> shownTab_;
    GlyphButton *newOrOpen_ = nullptr;
    QMenu *newOrOpenMenu_ = nullptr;
    UxIconButton *find_ = nullptr;
    GlyphButton *share_ = nullptr;
    QMenu *shareMenu_ = nullptr;
    GlyphButton *save_ = nullptr;
    ShareFiles shareFiles_;
};

} // namespace qmd
