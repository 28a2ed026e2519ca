#pragma once
// The row of grouped controls over the page canvas: the Select tool, zooming with its preset
// menu, fitting the page, page navigation, undo and redo named after their steps, and the
// toggles of the pages panel and the inspector. It keeps no state: labels and enabled
// states follow the workspace and the shown document. When the window is too narrow for it,
// the compact variant drops the Fit group and draws the groups closer. Main thread only.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace qmd {

class AppState;
class PDFTabDocument;
class PdfDocument;
class UxIconButton;

class ViewerToolbarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomStep = 10;

    ViewerToolbarView(std::shared_ptr<AppState> appState, std::shared_ptr<PDFTabDocument> tab,
                      std::vector<int> zoomPresets, QWidget *parent = nullptr);
    ~ViewerToolbarView() override;

    UxIconButton *button(const QString &symbol) const;
    QToolButton *zoomMenuButton() const { return zoomMenu_; }
    QLabel *pageLabel() const { return pageLabel_; }
    bool isCompact() const { return compact_; }
    void setCompact(bool compact);

    // Zoom in (+1) or out (-1) by the zoom step from the document's percentage.
    void zoomBy(int direction);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *group(const std::vector<QWidget *> &items);
    void follow();
    void fitVariant();
    void tintTexts();

    std::shared_ptr<AppState> appState_;
    std::shared_ptr<PDFTabDocument> tab_;
    std::vector<int> zoomPresets_;
    QHBoxLayout *row_ = nullptr;
    std::vector<UxIconButton *> buttons_;
    QToolButton *zoomMenu_ = nullptr;
    QLabel *pageLabel_ = nullptr;
    QWidget *fitGroup_ = nullptr;
    bool compact_ = false;
    std::vector<QMetaObject::Connection> connections_;
    // The document whose page count the label shows, followed when its count is found wrong.
    QPointer<PdfDocument> counted_;
    QMetaObject::Connection reread_;
};

} // namespace qmd
