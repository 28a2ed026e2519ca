#pragma once
// The pages mode of the pages panel: one thumbnail per page of a document with its page
// number below, the current page marked (badge, accent border and caption), a click on a
// thumbnail going to its page, and the list scrolling to centre the current page whenever
// it changes (not when the list appears). Only the thumbnails in view are drawn; their
// pictures come from the shared thumbnail cache, white until they arrive. The layout is
// computed from the pages' stored geometry, so no page object is made for a page that
// never scrolls into view; past the first pages of a long document it is read a slice at a
// time after the list appears, those pages standing in with the first page's shape. With keyboard focus the arrow keys, Home and End go to a page,
// and the current thumbnail carries a focus ring; assistive tools see one list item per
// page ("Page N"), the current one selected. Main thread only.

#include <QAbstractScrollArea>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace qmd {

class AppState;
class PDFTabDocument;

class PageList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kSidePadding = 18;
    static constexpr int kItemSpacing = 16;
    static constexpr int kPlaceholderHeight = 160;

    PageList(std::shared_ptr<AppState> appState, std::shared_ptr<PDFTabDocument> tab, QWidget *parent = nullptr);
    ~PageList() override;

    const std::shared_ptr<PDFTabDocument> &tab() const { return tab_; }
    int count() const { return int(items_.size()); }
    // The face (the clickable picture with its border) and the caption of a thumbnail, in
    // viewport coordinates.
    QRect faceRect(int index) const;
    QRect captionRect(int index) const;
    // The thumbnail under a viewport point; -1 when none.
    int indexAt(QPoint point) const;
    // Lays the thumbnails out again from the document's pages.
    void relayout();

    // The page a key leads to from `current` among `count` pages; nullopt for other keys.
    static std::optional<int> pageForKey(int key, int current, int count);
    void goToPage(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Item {
        int top = 0;      // of the face, in content coordinates
        int height = 0;   // of the face
    };

    int faceHeight(int index) const;
    void placeItems();
    void readMoreGeometry();
    int contentHeight() const;
    int captionHeight() const;
    void scrollToCentre(int index);
    void updateScrollRange();

    std::shared_ptr<AppState> appState_;
    std::shared_ptr<PDFTabDocument> tab_;
    std::vector<Item> items_;
    int readThrough_ = 0; // pages whose own geometry sizes their items; the rest stand in
    QTimer *geometryTimer_ = nullptr;
    QVariantAnimation *scroll_ = nullptr;
};

} // namespace qmd
