#pragma once
// The pages panel, the narrow column left of the page canvas: the heading "Pages", a
// Pages/Outline picker while the active document has an outline, and the page thumbnails
// or the outline list. It is 176 wide, lies on the panel background and has a divider on
// its right edge. The outline is flattened again only when the document's outline or
// page list changes, not at every change of the workspace. Main thread only.

#include "panels/OutlineRow.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QStackedWidget;

namespace qmd {

class AppState;
class OutlineList;
class PageList;
class PDFTabDocument;
class PdfOutline;

class ThumbnailPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 176;

    explicit ThumbnailPanelView(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);
    ~ThumbnailPanelView() override;

    bool showOutline() const { return showOutline_; }
    void setShowOutline(bool value);

    // Null while there is no active document.
    PageList *pageList() const;
    OutlineList *outlineList() const { return outlineList_; }
    // Present only while the outline has rows.
    QWidget *picker() const { return picker_; }
    QAbstractButton *segment(bool outline) const;
    const std::vector<OutlineRow> &outlineRows() const;
    // How often the outline has been flattened since the panel was made.
    int outlineWalks() const { return outlineWalks_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followActiveTab();
    void rebuildOutline();
    void outlineMayHaveChanged();
    void showContent();

    std::shared_ptr<AppState> appState_;
    std::shared_ptr<PDFTabDocument> tab_;
    bool showOutline_ = false;
    QWidget *picker_ = nullptr;
    QAbstractButton *pagesSegment_ = nullptr;
    QAbstractButton *outlineSegment_ = nullptr;
    QStackedWidget *content_ = nullptr;
    QWidget *empty_ = nullptr;
    QPointer<PageList> pageList_;
    OutlineList *outlineList_ = nullptr;
    std::shared_ptr<PdfOutline> walkedRoot_;
    int outlineWalks_ = 0;
    std::vector<QMetaObject::Connection> tabConnections_;
};

} // namespace qmd
