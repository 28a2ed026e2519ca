#pragma once
// Where a PdfView places its pages, computed from page sizes alone (no page is rendered or
// parsed for it). Coordinates are those of the document view: pixels at the current scale,
// origin top-left, y down. A page is laid out as displayed: its rotation already applied to
// the size handed in.

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace qmd {

// The raw values are the ones the menus store (0...3).
enum class PdfDisplayMode {
    SinglePage = 0,
    SinglePageContinuous = 1,
    TwoUp = 2,
    TwoUpContinuous = 3,
};

struct PdfViewLayoutParams {
    PdfDisplayMode mode = PdfDisplayMode::SinglePageContinuous;
    bool asBook = false;      // two-up: the first page stands alone on the right
    bool pageBreaks = true;   // gaps between and around pages
    double scale = 1;         // view pixels per point
    QSizeF viewport;          // the visible area; the document view is never smaller
    int currentRow = 0;       // the row shown by the non-continuous modes
    int wholeRow = -1;        // continuous modes: a row that size-to-fit also fits in height
};

class PdfViewLayout {
public:
    // Gap between pages and around the document when page breaks are shown, in view pixels
    // whatever the scale, so pages stay apart when zoomed out.
    static constexpr double kPageBreakGap = 8;

    // Displayed page sizes in points (rotation applied).
    void setPageSizes(std::vector<QSizeF> sizes);
    void insertPage(int index, QSizeF size);
    void removePage(int index);
    void setPageSize(int index, QSizeF size);
    int pageCount() const { return int(sizes_.size()); }
    QSizeF pageSize(int index) const { return sizes_[size_t(index)]; }

    // Places the pages; every query below answers for the last update.
    void update(const PdfViewLayoutParams &params);
    const PdfViewLayoutParams &params() const { return params_; }
    bool isContinuous() const;
    double gap() const { return params_.pageBreaks ? kPageBreakGap : 0; }

    // Rows: one page, or two side by side in the two-up modes.
    int rowCount() const { return int(rows_.size()); }
    int rowOfPage(int page) const;
    int firstPageOfRow(int row) const { return rows_[size_t(row)].first; }
    int pagesInRow(int row) const { return rows_[size_t(row)].count; }

    // Size of what is laid out, margins included, before widening to the viewport.
    QSizeF contentSize() const { return content_; }
    // The document view: the content, at least as large as the viewport, whole pixels.
    QSizeF documentSize() const { return document_; }
    // Where the page is in the document view. In the non-continuous modes a page of another
    // row is placed where it would be if its row were shown.
    QRectF pageRect(int page) const;
    // Pages shown that overlap the rect (document view coordinates), in row order.
    std::vector<int> pagesIn(const QRectF &rect) const;
    // The page shown under the point, or with `nearest` the closest page shown; -1 for none.
    int pageAt(QPointF point, bool nearest) const;

    // The scale at which the content fits `available`: the widest row across (continuous
    // modes) or the whole current row (non-continuous modes). 1 without pages.
    double sizeToFitScale(QSizeF available) const;

private:
    struct Row {
        int first = 0;
        int count = 1;
        double top = 0;       // content coordinates, continuous modes
        double height = 0;    // pixels
    };

    void sizesChanged();
    void buildRows();
    bool shown(int row) const;
    // Slot of a page within its row: 0 single or left, 1 right.
    int slot(int page) const;
    // Width in points the page columns need: widest page (single) or twice the widest (two-up).
    double columnPoints(bool currentRowOnly) const;
    double rowHeightPoints(int row) const;
    double rowTop(int row) const;   // document view coordinates

    std::vector<QSizeF> sizes_;
    // Every page has the same size (the usual case): rows and columns take it without a look
    // at each page.
    bool oneSize_ = true;
    bool oneSizeDirty_ = false;
    std::vector<Row> rows_;
    std::vector<int> rowOfPage_;
    bool rowsDirty_ = true;
    bool twoUpRows_ = false;
    bool bookRows_ = false;
    PdfViewLayoutParams params_;
    QSizeF content_;
    QSizeF document_;
    QPointF offset_;   // content origin in the document view (centring)
};

} // namespace qmd
