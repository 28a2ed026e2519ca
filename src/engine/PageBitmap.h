#pragma once
// A rendered picture of one page's crop box held in memory, with the mapping between page
// points and pixels. Callers pick the longer side in pixels (text recognition 2400, colour
// sampling 2000, cutting out pictures 3600, PNG export 3000); a page is never enlarged more
// than three times.
//
// Pixels are RGBA, 8 bits each, alpha premultiplied, top row first, while page space grows
// upward. The bitmap belongs to the main thread: whoever drops the last reference, it is
// destroyed there.

#include "platform/geometry/Geometry.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <optional>

namespace qmd {

class PdfPage;

class PageBitmap {
public:
    struct Color {
        double red = 1;
        double green = 1;
        double blue = 1;
        friend bool operator==(const Color &, const Color &) = default;
    };

    // The page's crop box rendered (annotations as the page shows them) with `maxSide`
    // pixels on the longer side, at most 3 pixels per point. Nothing when the crop box is
    // not wider and higher than 1 point, or the picture cannot be made.
    static std::shared_ptr<PageBitmap> make(const PdfPage &page, double maxSide);
    // A bitmap over pixels rendered elsewhere: `image` shows `box` at `scale` pixels per point,
    // its bottom row on the box's lower edge.
    static std::shared_ptr<PageBitmap> fromImage(const QImage &image, const Rect &box, double scale);

    // The pixels (RGBA premultiplied); callers make pictures of the whole page from it.
    const QImage &image() const { return image_; }
    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }
    Rect box() const { return box_; }

    // The colour at a page point with the premultiplication undone; nothing outside the
    // bitmap (and for points that are not finite). Transparent pixels read as white.
    std::optional<Color> pixel(Point point) const;
    // The paper around the rectangle: per-channel median of 24 samples on a ring around it.
    QColor backgroundColor(const Rect &rect) const;
    // The marks inside the rectangle: the mean of the thirtieth of the samples farthest from
    // the background; black when nothing there differs enough from the paper.
    QColor inkColor(const Rect &rect, const QColor &background) const;

private:
    PageBitmap(QImage image, const Rect &box, double scale);

    QImage image_;
    int width_ = 1;
    int height_ = 1;
    double scale_ = 1;
    Rect box_;
};

} // namespace qmd
