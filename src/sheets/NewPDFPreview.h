#pragma once
// The preview column of the "Create PDF" sheet: one page drawn exactly as the new document's
// pages are, fitted into the column or at actual size (one page point per screen pixel,
// each side at most 4000) in a scroll view, and a line naming the page size in inches and
// points. Every change of the configuration draws the page anew; nothing is cached. Main
// thread only.

#include "workspace/NewPDFConfiguration.h"

#include <QImage>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace qmd {

// Points as inches with at most two decimals, trailing zeros dropped: 612 gives "8.5".
QString formatInches(double points);
// "A4 • 8.27 × 11.69 in (595 × 842 pt)".
QString pageDescription(const NewPDFConfiguration &configuration);
// Why the configuration has no preview page: too dense a pattern, or no valid size.
QString missingPageText(const NewPDFConfiguration &configuration);

class NewPDFPreview : public QWidget {
    Q_OBJECT
public:
    // The longer side of the fitted thumbnail and the cap on each actual-size side.
    static constexpr int kFittedSide = 480;
    static constexpr int kActualSideCap = 4000;

    explicit NewPDFPreview(QWidget *parent = nullptr);

    void setConfiguration(const NewPDFConfiguration &configuration);
    bool showActualSize() const { return showActualSize_; }
    void setShowActualSize(bool actual);

    // The image on screen (null when there is no page) and the text shown instead of it.
    QImage image() const { return image_; }
    QString missingText() const;
    QString description() const;
    QAbstractButton *pageButton() const { return pageButton_; }
    QAbstractButton *actualSizeButton() const { return actualButton_; }

signals:
    void showActualSizeChanged(bool actual);

private:
    void refresh();

    NewPDFConfiguration configuration_;
    bool showActualSize_ = false;
    QImage image_;
    QAbstractButton *pageButton_ = nullptr;
    QAbstractButton *actualButton_ = nullptr;
    QWidget *fitted_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QLabel *actual_ = nullptr;
    QStackedLayout *modes_ = nullptr;
    QLabel *description_ = nullptr;
};

} // namespace qmd
