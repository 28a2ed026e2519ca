/*
 * Turns page sizes into rows and pixel rectangles, then answers hit tests and fit questions from
 * them. Changes to the sizes only mark the derived data stale; update() rebuilds what is stale,
 * stacks the rows and sets the document size and centring offset that the queries share. Between a
 * change and the next update(), page rectangles and hit tests come back empty or -1 and the fit
 * scale is 1, so stale rows are not matched against new sizes.
 */
#include "platform/pdf/PdfViewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qmd {

namespace {

bool isTwoUp(PdfDisplayMode mode)
{
    return mode == PdfDisplayMode::TwoUp || mode == PdfDisplayMode::TwoUpContinuous;
}

// Pages of a row, worked out from the page count alone.
struct RowSpan {
    int first = 0;
    int count = 0;
};

int rowsFor(int pages, bool twoUp, bool book)
{
    if (pages <= 0)
        return 0;
    if (!twoUp)
        return pages;
    if (book)
        return 1 + pages / 2;   // page 0 alone, then pairs (1,2), (3,4), ...
    // Rounds up so that an odd last page gets a row: 5 pages make 3 rows.
    return (pages + 1) / 2;
}

RowSpan spanOf(int row, int pages, bool twoUp, bool book)
{
    if (!twoUp)
        return {row, 1};
    int first = 0;
    // Row 0 takes one page, so later rows start one page earlier than plain pairs: row 2 starts at
    // page 3, not 4.
    if (book)
        first = row == 0 ? 0 : 2 * row - 1;
    else
        first = 2 * row;
    int count = (book && row == 0) ? 1 : 2;
    // Trims a last row that has no second page: 4 pages as a book give row 2 first = 3 and count =
    // min(2, 1) = 1.
    count = std::min(count, pages - first);
    return {first, count};
}

// Gap between a point and a rect, 0 inside.
double distance(const QRectF &r, QPointF p)
{
    // At most one outer term is positive, the overshoot on that side: x = 25 against 10 to 20
    // gives max(-15, 0, 5) = 5.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

bool overlaps(const QRectF &a, const QRectF &b)
{
    // Strict comparisons: rects that merely share an edge do not overlap.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Whole pixels up, forgiving the rounding noise of sums of doubles.
double wholeUp(double v)
{
    // A sum such as 100.0000001 stays 100 instead of growing the document to 101.
    return std::ceil(v - 1e-6);
}

} // namespace

void PdfViewLayout::setPageSizes(std::vector<QSizeF> sizes)
{
    sizes_ = std::move(sizes);
    sizesChanged();
}

void PdfViewLayout::insertPage(int index, QSizeF size)
{
    // An index past the end appends and a negative one inserts at the front, unlike removal and
    // resizing, which ignore a bad index.
    index = std::clamp(index, 0, pageCount());
    sizes_.insert(sizes_.begin() + index, size);
    sizesChanged();
}

void PdfViewLayout::removePage(int index)
{
    if (index < 0 || index >= pageCount())
        return;
    sizes_.erase(sizes_.begin() + index);
    sizesChanged();
}

void PdfViewLayout::setPageSize(int index, QSizeF size)
{
    if (index < 0 || index >= pageCount())
        return;
    sizes_[size_t(index)] = size;
    sizesChanged();
}

void PdfViewLayout::sizesChanged()
{
    // Sizes arriving one by one are looked over once, at the next update.
    rowsDirty_ = true;
    oneSizeDirty_ = true;
}

bool PdfViewLayout::isContinuous() const
{
    return params_.mode == PdfDisplayMode::SinglePageContinuous
        || params_.mode == PdfDisplayMode::TwoUpContinuous;
}

// Pairs pages by twoUpRows_ and bookRows_, so update() stores both before calling. Tops and
// heights restart at 0 and are filled in by update() afterwards.
void PdfViewLayout::buildRows()
{
    const int n = pageCount();
    const int count = rowsFor(n, twoUpRows_, bookRows_);
    rows_.assign(size_t(count), Row{});
    rowOfPage_.assign(size_t(n), 0);
    for (int r = 0; r < count; ++r) {
        const RowSpan span = spanOf(r, n, twoUpRows_, bookRows_);
        rows_[size_t(r)].first = span.first;
        rows_[size_t(r)].count = span.count;
        for (int i = 0; i < span.count; ++i)
            rowOfPage_[size_t(span.first + i)] = r;
    }
    rowsDirty_ = false;
}

double PdfViewLayout::rowHeightPoints(int row) const
{
    // front() needs at least one page, which holds because callers pass only rows that exist.
    if (oneSize_)
        return sizes_.front().height();
    const Row &r = rows_[size_t(row)];
    double h = 0;
    for (int i = 0; i < r.count; ++i)
        h = std::max(h, sizes_[size_t(r.first + i)].height());
    return h;
}

double PdfViewLayout::columnPoints(bool currentRowOnly) const
{
    double widest = 0;
    // oneSize_ is also true for an empty list, hence the second test.
    if (oneSize_ && !sizes_.empty()) {
        widest = sizes_.front().width();
    } else if (currentRowOnly && !rows_.empty()) {
        const Row &r = rows_[size_t(params_.currentRow)];
        for (int i = 0; i < r.count; ++i)
            widest = std::max(widest, sizes_[size_t(r.first + i)].width());
    } else {
        for (const QSizeF &s : sizes_)
            widest = std::max(widest, s.width());
    }
    // Twice the widest page rather than the sum of a pair, so the spine can stay centred: widths
    // 600 and 400 need 1200.
    return twoUpRows_ ? 2 * widest : widest;
}

void PdfViewLayout::update(const PdfViewLayoutParams &params)
{
    const bool twoUp = isTwoUp(params.mode);
    const bool book = twoUp && params.asBook;
    if (oneSizeDirty_) {
        // Exactly the same (QSizeF's == forgives small differences).
        oneSize_ = std::all_of(sizes_.begin(), sizes_.end(), [&](const QSizeF &s) {
            // The comparison must be exact, because the first page's size then stands for every
            // page in row heights and column widths.
            return s.width() == sizes_.front().width() && s.height() == sizes_.front().height();
        });
        oneSizeDirty_ = false;
    }
    // Changes of scale, viewport or current row keep the rows; only new sizes or a different
    // pairing regroup the pages.
    if (rowsDirty_ || twoUp != twoUpRows_ || book != bookRows_) {
        twoUpRows_ = twoUp;
        bookRows_ = book;
        buildRows();
    }
    // Stored before the geometry below, since gap(), isContinuous() and columnPoints() read
    // params_. The row is clamped only when rows exist, as std::clamp needs an upper bound not
    // below the lower.
    params_ = params;
    params_.currentRow = rows_.empty() ? 0 : std::clamp(params.currentRow, 0, rowCount() - 1);

    const double s = params_.scale;
    const double m = gap();
    const double spine = twoUpRows_ ? m : 0;
    double height = 2 * m;
    if (isContinuous()) {
        // Heights 100 and 200 with a gap of 8 give tops 8 and 116 and end at y = 324, the bottom
        // margin included.
        double y = m;
        for (int r = 0; r < rowCount(); ++r) {
            Row &row = rows_[size_t(r)];
            row.top = y;
            row.height = rowHeightPoints(r) * s;
            y += row.height + m;
        }
        if (!rows_.empty())
            height = y;
    } else {
        for (int r = 0; r < rowCount(); ++r) {
            rows_[size_t(r)].top = m;
            // Hidden rows get a height too, because pageRect() can be asked about their pages.
            rows_[size_t(r)].height = rowHeightPoints(r) * s;
        }
        if (!rows_.empty())
            height += rows_[size_t(params_.currentRow)].height;
    }
    const double width = rows_.empty() ? 2 * m : columnPoints(!isContinuous()) * s + spine + 2 * m;
    content_ = QSizeF(width, height);
    // The viewport is rounded down so that filling it never exceeds it: content 480.2 in a
    // viewport of 500.6 gives 500, and an offset of 9.9.
    document_ = QSizeF(std::max(wholeUp(width), std::floor(params_.viewport.width())),
                       std::max(wholeUp(height), std::floor(params_.viewport.height())));
    offset_ = QPointF((document_.width() - width) / 2, (document_.height() - height) / 2);
}

int PdfViewLayout::rowOfPage(int page) const
{
    if (page < 0 || page >= int(rowOfPage_.size()))
        return -1;
    return rowOfPage_[size_t(page)];
}

int PdfViewLayout::slot(int page) const
{
    if (!twoUpRows_)
        return 0;
    const Row &row = rows_[size_t(rowOfPage(page))];
    if (row.count == 2)
        return page == row.first ? 0 : 1;
    // A page alone in its row goes right only as a book's first page; a leftover last page stays
    // left.
    return (bookRows_ && row.first == 0) ? 1 : 0;
}

bool PdfViewLayout::shown(int row) const
{
    return isContinuous() || row == params_.currentRow;
}

double PdfViewLayout::rowTop(int row) const
{
    if (isContinuous())
        return offset_.y() + rows_[size_t(row)].top;
    // Every row stands where the current one does; a shorter one is centred in the same way
    // the current one is when it does not fill the viewport.
    const double m = gap();
    // Repeats the sizing and centring of update() for this row's height: h = 284, gap 8 and
    // viewport 500 give (500 - 300) / 2 + 8 = 108.
    const double h = rows_[size_t(row)].height;
    const double doc = std::max(wholeUp(h + 2 * m), std::floor(params_.viewport.height()));
    return (doc - (h + 2 * m)) / 2 + m;
}

QRectF PdfViewLayout::pageRect(int page) const
{
    if (page < 0 || page >= pageCount() || rowsDirty_)
        return {};
    const int r = rowOfPage(page);
    const double s = params_.scale;
    const double w = sizes_[size_t(page)].width() * s;
    const double h = sizes_[size_t(page)].height() * s;
    // A page shorter than its row is centred vertically in it.
    const double y = rowTop(r) + (rows_[size_t(r)].height - h) / 2;
    const double spine = document_.width() / 2;
    double x = spine - w / 2;
    // Each page keeps half a gap from the spine: in a document 1000 wide with gap 8, a left page
    // 300 wide starts at 196 and a right one at 504.
    if (twoUpRows_)
        x = slot(page) == 0 ? spine - gap() / 2 - w : spine + gap() / 2;
    return QRectF(x, y, w, h);
}

std::vector<int> PdfViewLayout::pagesIn(const QRectF &rect) const
{
    std::vector<int> result;
    if (rows_.empty() || rowsDirty_)
        return result;
    auto addRow = [&](int r) {
        const Row &row = rows_[size_t(r)];
        for (int i = 0; i < row.count; ++i) {
            if (overlaps(pageRect(row.first + i), rect))
                result.push_back(row.first + i);
        }
    };
    if (!isContinuous()) {
        addRow(params_.currentRow);
        return result;
    }
    // Rows are stacked top-down: find the first one reaching below the rect's top.
    const auto first = std::partition_point(rows_.begin(), rows_.end(), [&](const Row &row) {
        // A row ending exactly at the rect's top is skipped, in line with overlaps(). The binary
        // search relies on row bottoms growing downwards.
        return offset_.y() + row.top + row.height <= rect.top();
    });
    for (auto it = first; it != rows_.end() && offset_.y() + it->top < rect.bottom(); ++it)
        addRow(int(it - rows_.begin()));
    return result;
}

int PdfViewLayout::pageAt(QPointF point, bool nearest) const
{
    if (rows_.empty() || rowsDirty_)
        return -1;
    std::vector<int> candidates;
    if (isContinuous()) {
        const auto it = std::partition_point(rows_.begin(), rows_.end(), [&](const Row &row) {
            // Strict, so a point on a row's bottom edge still belongs to that row.
            return offset_.y() + row.top + row.height < point.y();
        });
        const int r = int(it - rows_.begin());
        // The neighbours count as well: in a gap, or beside a short page, the closest page may be
        // in the row above. Below the last row r equals rowCount(), and r - 1 still reaches that
        // row.
        for (int c = r - 1; c <= r + 1; ++c) {
            if (c >= 0 && c < rowCount())
                candidates.push_back(c);
        }
    } else {
        candidates.push_back(params_.currentRow);
    }
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int r : candidates) {
        const Row &row = rows_[size_t(r)];
        for (int i = 0; i < row.count; ++i) {
            const double d = distance(pageRect(row.first + i), point);
            // On a tie the earlier page wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = row.first + i;
            }
        }
    }
    if (best >= 0 && (bestDistance == 0 || nearest))
        return best;
    return -1;
}

double PdfViewLayout::sizeToFitScale(QSizeF available) const
{
    if (rows_.empty() || rowsDirty_)
        return 1;
    const double m = gap();
    const double spine = twoUpRows_ ? m : 0;
    const double columns = columnPoints(!isContinuous());
    if (columns <= 0)
        return 1;
    // Gaps are fixed pixels that do not scale, so they come off before dividing: 1224 across for
    // two columns of 600 gives (1224 - 16 - 8) / 1200 = 1.
    double s = (available.width() - 2 * m - spine) / columns;
    // The shown row of a paged layout, or the one a continuous layout is asked to fit whole.
    const int row = isContinuous() ? params_.wholeRow : params_.currentRow;
    // The default wholeRow of -1 fails this test, leaving a continuous layout fitted by width
    // alone.
    if (row >= 0 && row < rowCount()) {
        const double h = rowHeightPoints(row);
        if (h > 0)
            s = std::min(s, (available.height() - 2 * m) / h);
    }
    return s;
}

} // namespace qmd
