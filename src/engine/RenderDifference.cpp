/*
 * Renders a page's content before and after a rewrite and counts the pixels that differ. The old
 * page's crop box gives a Grid, both pages are drawn at its size through a small set of shared
 * render slots, and the pixel counting works on raw views into those slots. The views stay good
 * only until their slot is drawn over, so each comparison finishes before another render starts.
 * The slots are plain globals without a lock, which ties all of this to one thread. A rewrite that
 * has been installed can hand its pictures on by relabelling slots instead of drawing again.
 */
#include "engine/RenderDifference.h"

#include "platform/pdf/PdfPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qmd {

namespace {

constexpr double kFractionSide = 360;
constexpr double kWordTestSide = 1200;
constexpr double kMaxScale = 2;
constexpr int kMinSide = 8;
constexpr int kFractionThreshold = 49;   // this difference or more is a changed pixel
constexpr int kWordTestThreshold = 60;   // more than this is a changed pixel
constexpr double kDamagedShare = 0.3;
// In grid pixels, not points. In a smaller area a few changed pixels would already reach the
// damaged share.
constexpr double kMinExaminedArea = 24;
constexpr qsizetype kMaxReferences = 400;

// Infinite or NaN coordinates must be stopped here, because the pixel ranges made from them are
// later converted to int, which is undefined for such values.
bool isFinite(const Rect &r)
{
    return !r.isNull() && std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

// The sides are divisors in gridFor and pixelRange, so a flat or empty box must not get that far.
bool comparableBox(const Rect &box)
{
    return isFinite(box) && box.width() > 1 && box.height() > 1;
}

std::optional<RenderDifference::Grid> gridFor(const Rect &box, double side)
{
    if (!comparableBox(box))
        return std::nullopt;
    // A 600 × 800 box with side 360 gets scale 0.45 and a 270 × 360 grid. A 100 × 2 box is held at
    // scale 2, giving 200 × 4, and its height is then raised to 8, so the two axes can end up with
    // different scales.
    const double scale = std::min(side / std::max(box.width(), box.height()), kMaxScale);
    RenderDifference::Grid grid;
    grid.width = std::max(kMinSide, int(std::ceil(box.width() * scale)));
    grid.height = std::max(kMinSide, int(std::ceil(box.height() * scale)));
    grid.box = box;
    return grid;
}

// The largest difference among the first three channels; the fourth, alpha, is not looked at. (10,
// 20, 30) against (10, 80, 25) gives 60, which counts as changed for the fraction but not for the
// word test, whose limit must be exceeded.
int difference(const uchar *a, const uchar *b)
{
    return std::max({std::abs(int(a[0]) - int(b[0])), std::abs(int(a[1]) - int(b[1])),
                     std::abs(int(a[2]) - int(b[2]))});
}

bool holdsGrid(const QByteArray &bytes, const RenderDifference::Grid &grid)
{
    // Widened before multiplying so the product can't overflow an int. An empty view from
    // pixelView fails here, which ends the comparison without reading any pixels.
    return bytes.size() == qsizetype(grid.width) * grid.height * 4;
}

PdfRenderOptions contentOptions(int width, int height)
{
    // Page content only, as stored: annotations are left out through the render options,
    // so the page's own display of its annotations is never touched.
    PdfRenderOptions options = PdfRenderOptions::atPixelSize(QSize(width, height));
    options.withAnnotations = false;
    // pixelRange maps page rectangles to pixels with no turn, so the picture has to stay unrotated
    // as well.
    options.applyRotation = false;
    options.background = Qt::white;
    return options;
}

// The last pictures drawn, by the page snapshot they show. A snapshot never changes, so its
// picture at a size is made once: the "after" of one edit is the "before" of the next. The
// slots' memory is drawn over again, not given back and mapped afresh for every picture.
struct RenderSlot {
    // Weak, so a kept picture doesn't keep its page snapshot alive. Once the snapshot is gone,
    // lock() gives null and the slot matches nothing.
    std::weak_ptr<const PdfPageSnapshot> snapshot;
    QImage image;
    quint64 used = 0;
};
// Must be at least 2: renderBoth holds a view of one slot while another is being drawn.
constexpr int kRenderSlots = 4;
std::array<RenderSlot, kRenderSlots> renderSlots; // main thread only
quint64 renderClock = 0;

// The page content as it is now at width × height pixels, or null. Valid until the next call.
const QImage *pageRender(const PdfPage &page, int width, int height)
{
    if (!comparableBox(page.bounds(PdfDisplayBox::Crop)) || width <= 0 || height <= 0)
        return nullptr;
    const std::shared_ptr<const PdfPageSnapshot> snapshot = page.snapshot();
    if (!snapshot)
        return nullptr;
    const QSize size(width, height);
    RenderSlot *victim = &renderSlots.front();
    // One pass looks for a match and, failing that, the slot used longest ago. Slots not yet used
    // have 0 and so go first.
    for (RenderSlot &slot : renderSlots) {
        if (slot.image.size() == size && slot.snapshot.lock() == snapshot) {
            slot.used = ++renderClock;
            return &slot.image;
        }
        if (slot.used < victim->used)
            victim = &slot;
    }
    // The label comes off before drawing and goes back only after success, so a failed render
    // can't leave a slot that claims to show a page it doesn't.
    victim->snapshot.reset();
    victim->used = ++renderClock;
    if (!snapshot->renderInto(victim->image, contentOptions(width, height)) || victim->image.size() != size) {
        victim->image = QImage();
        return nullptr;
    }
    victim->snapshot = snapshot;
    return &victim->image;
}

// The picture's pixels as the comparisons read them, without a copy.
QByteArray pixelView(const QImage &image)
{
    // Rows with padding at their end would shift every later pixel, since the comparisons find a
    // pixel by width alone. Such an image gives an empty view.
    if (image.bytesPerLine() != qsizetype(image.width()) * 4)
        return {};
    return QByteArray::fromRawData(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
}

struct Renders {
    QByteArray before, after; // views into the render slots
};

std::optional<Renders> renderBoth(const PdfPage &oldPage, const PdfPage &newPage, const RenderDifference::Grid &grid)
{
    // The old page first: its slot is the newest when the new page's is chosen.
    const QImage *before = pageRender(oldPage, grid.width, grid.height);
    if (!before)
        return std::nullopt;
    // Still good after the next render: that call either finds this same slot again or draws over
    // one with a lower use count.
    const QByteArray beforeBytes = pixelView(*before);
    const QImage *after = pageRender(newPage, grid.width, grid.height);
    if (!after)
        return std::nullopt;
    return Renders{beforeBytes, pixelView(*after)};
}

} // namespace

std::optional<QByteArray> renderPageBytes(const PdfPage &page, int width, int height)
{
    const QImage *image = pageRender(page, width, height);
    if (!image)
        return std::nullopt;
    const QByteArray view = pixelView(*image);
    if (view.isEmpty())
        return std::nullopt;
    // This constructor copies, so the caller's bytes outlive the slot being drawn over.
    return QByteArray(view.constData(), view.size());
}

void carryRenders(const PdfPage &from, const PdfPage &to)
{
    // A picture is stretched over its page's crop box, so with another box the same pixels would
    // stand for other places on the page.
    if (from.bounds(PdfDisplayBox::Crop) != to.bounds(PdfDisplayBox::Crop))
        return;
    const std::shared_ptr<const PdfPageSnapshot> source = from.snapshot();
    const std::shared_ptr<const PdfPageSnapshot> target = source ? to.snapshot() : nullptr;
    if (!target)
        return;
    // The same page may be held at several sizes, so the search goes on after a match. Afterwards
    // these slots no longer serve `from`, which would be drawn anew.
    for (RenderSlot &slot : renderSlots) {
        if (slot.snapshot.lock() == source)
            slot.snapshot = target;
    }
}

double changedPixelFraction(const PdfPage &oldPage, const PdfPage &newPage, const QList<Rect> &ignored)
{
    const std::optional<RenderDifference::Grid> grid = RenderDifference::fractionGrid(oldPage.bounds(PdfDisplayBox::Crop));
    if (!grid)
        return 0;
    const std::optional<Renders> renders = renderBoth(oldPage, newPage, *grid);
    if (!renders)
        return 0;
    return RenderDifference::changedFraction(renders->before, renders->after, *grid, ignored);
}

// False also comes back when nothing could be judged: an unusable crop box, a failed render or no
// references.
bool rewriteDamagesText(const PdfPage &oldPage, const PdfPage &newPage, const QList<Rect> &edited,
                        const QList<Rect> &references)
{
    const std::optional<RenderDifference::Grid> grid = RenderDifference::wordTestGrid(oldPage.bounds(PdfDisplayBox::Crop));
    if (!grid)
        return false;
    const std::optional<Renders> renders = renderBoth(oldPage, newPage, *grid);
    if (!renders)
        return false;
    return RenderDifference::damagesText(renders->before, renders->after, *grid, edited, references);
}

namespace RenderDifference {

std::optional<Grid> fractionGrid(const Rect &box) { return gridFor(box, kFractionSide); }
std::optional<Grid> wordTestGrid(const Rect &box) { return gridFor(box, kWordTestSide); }

// Page y grows upward and rows grow downward, so the top edge gives the first row. With a 200 ×
// 200 grid over a 100 × 100 box at the origin, x 10 to 20 and y 70 to 90 give columns 20 to 40 and
// rows 20 to 60. Rounding goes outward, so pixels touched in part are included.
PixelRange pixelRange(const Grid &grid, const Rect &rect)
{
    const double sx = grid.width / grid.box.width();
    const double sy = grid.height / grid.box.height();
    PixelRange range;
    range.firstColumn = std::floor((rect.minX() - grid.box.minX()) * sx);
    range.lastColumn = std::ceil((rect.maxX() - grid.box.minX()) * sx);
    range.firstRow = grid.height - std::ceil((rect.maxY() - grid.box.minY()) * sy);
    range.lastRow = grid.height - std::floor((rect.minY() - grid.box.minY()) * sy);
    return range;
}

double changedFraction(const QByteArray &before, const QByteArray &after, const Grid &grid, const QList<Rect> &ignored)
{
    if (!holdsGrid(before, grid) || !holdsGrid(after, grid))
        return 0;
    // Ignored pixels marked once; ranges reaching past the bitmap mark what lies inside it.
    std::vector<bool> skip(size_t(grid.width) * size_t(grid.height), false);
    for (const Rect &rect : ignored) {
        if (!isFinite(rect))
            continue;
        // Clamped into the bitmap before converting: a huge finite rectangle has pixel
        // ranges far beyond what an int holds.
        const PixelRange r = pixelRange(grid, rect);
        // The limits let a rectangle wholly outside come out empty. With a width of 100, one far
        // to the right gives c0 = 100 and c1 = 99, one far to the left c0 = 0 and c1 = -1; both
        // fill 0 pixels.
        const int c0 = int(std::clamp(r.firstColumn, 0.0, double(grid.width)));
        const int c1 = int(std::clamp(r.lastColumn, -1.0, double(grid.width - 1)));
        const int r0 = int(std::clamp(r.firstRow, 0.0, double(grid.height)));
        const int r1 = int(std::clamp(r.lastRow, -1.0, double(grid.height - 1)));
        for (int row = r0; row <= r1; ++row)
            std::fill_n(skip.begin() + qsizetype(row) * grid.width + c0, std::max(0, c1 - c0 + 1), true);
    }
    const auto *a = reinterpret_cast<const uchar *>(before.constData());
    const auto *b = reinterpret_cast<const uchar *>(after.constData());
    qint64 counted = 0;
    qint64 changed = 0;
    for (size_t i = 0; i < skip.size(); ++i) {
        if (skip[i])
            continue;
        ++counted;
        if (difference(a + i * 4, b + i * 4) >= kFractionThreshold)
            ++changed;
    }
    // Ignored pixels are left out of the divisor too: of 1000 pixels with 200 ignored, 40 changed
    // ones give 40 / 800 = 0.05. With everything ignored the result is 0 rather than a division by
    // zero.
    return counted > 0 ? double(changed) / double(counted) : 0;
}

bool damagesText(const QByteArray &before, const QByteArray &after, const Grid &grid, const QList<Rect> &edited,
                 const QList<Rect> &references)
{
    if (!holdsGrid(before, grid) || !holdsGrid(after, grid) || references.isEmpty())
        return false;
    const auto *a = reinterpret_cast<const uchar *>(before.constData());
    const auto *b = reinterpret_cast<const uchar *>(after.constData());
    bool examined = false;
    bool damaged = false;
    // The cap counts places in the list, so references skipped below use it up as well.
    for (qsizetype i = 0; i < std::min(references.size(), kMaxReferences); ++i) {
        const Rect &rect = references[i];
        if (!isFinite(rect))
            continue;
        if (std::any_of(edited.begin(), edited.end(), [&](const Rect &e) { return rect.intersects(e); }))
            continue;
        const PixelRange r = pixelRange(grid, rect);
        const double c0 = std::max(0.0, r.firstColumn);
        const double c1 = std::min(double(grid.width - 1), r.lastColumn);
        const double r0 = std::max(0.0, r.firstRow);
        const double r1 = std::min(r.lastRow, double(grid.height - 1));
        // Drops references outside the picture and also those whose clipped range is a single
        // column or row.
        if (!(c0 < c1 && r0 < r1))
            continue;
        // Both ends are inclusive and whole numbers, so this is exactly the number of pixels the
        // loops visit. Columns 4 to 8 and rows 10 to 13 make 5 × 4 = 20, too few to judge.
        const double area = (c1 - c0 + 1) * (r1 - r0 + 1);
        if (area < kMinExaminedArea)
            continue;
        examined = true;
        qint64 changed = 0;
        for (int row = int(r0); row <= int(r1); ++row) {
            for (int column = int(c0); column <= int(c1); ++column) {
                const size_t at = (size_t(row) * size_t(grid.width) + size_t(column)) * 4;
                if (difference(a + at, b + at) > kWordTestThreshold)
                    ++changed;
            }
        }
        // Judged for each reference by itself, so one ruined word isn't thinned out by many intact
        // ones. At 24 pixels, 8 changed (0.33) is damage and 7 (0.29) is not.
        if (double(changed) / area >= kDamagedShare)
            damaged = true;
    }
    return examined && damaged;
}

} // namespace RenderDifference

} // namespace qmd
