#include "engine/PictureScan.h"

#include "platform/pdf/PdfPage.h"

#include <cmath>
#include <vector>

namespace qmd::PDFContentAnalyzer {

namespace {

constexpr int kMaxFormDepth = 2;          // forms are entered from this depth or less
constexpr double kMinPictureSide = 6;     // points
constexpr double kSamePlacement = 0.5;    // points, in each of x, y, width and height

// Collects the page-space areas of the pictures drawn, in drawing order. The document layer
// keeps the matrix and its q/Q stack (a form starts with the form matrix after the caller's
// and an empty stack); this side decides which forms to enter and bounds the work.
class PictureAreaCollector : public PdfContentVisitor {
public:
    std::vector<Rect> rects;

    bool drawXObject(const PdfContentXObject &object) override
    {
        if (full())
            return false;
        switch (object.kind) {
        case PdfContentXObject::Kind::Image:
            rects.push_back(object.placedBounds);
            return false;
        case PdfContentXObject::Kind::Form:
            // Nested or repeated forms could multiply the work without end: each entry counts.
            if (depth_ > kMaxFormDepth || formVisits_ >= kMaxFormVisits)
                return false;
            ++formVisits_;
            return true;
        case PdfContentXObject::Kind::Other:
            return false;
        }
        return false;
    }
    void beginForm(const PdfContentXObject &) override { ++depth_; }
    void endForm() override { --depth_; }

private:
    bool full() const { return rects.size() >= size_t(kMaxPictureAreas); }

    int depth_ = 0;       // 0 for the page's own content, one more per form level
    int formVisits_ = 0;
};

bool isFinite(const Rect &r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

bool samePlacement(const Rect &a, const Rect &b)
{
    return std::abs(a.minX() - b.minX()) < kSamePlacement && std::abs(a.minY() - b.minY()) < kSamePlacement
        && std::abs(a.width() - b.width()) < kSamePlacement && std::abs(a.height() - b.height()) < kSamePlacement;
}

} // namespace

QList<EditableComponent> imageComponents(const PdfPage &page)
{
    if (page.rotation() != 0)
        return {};
    const Rect crop = page.bounds(PdfDisplayBox::Crop);
    PictureAreaCollector collector;
    // Content that breaks off part way still gives the pictures placed before the damage.
    page.scanContents(collector);

    QList<EditableComponent> result;
    std::vector<Rect> accepted;
    for (const Rect &rect : collector.rects) {
        if (!isFinite(rect))
            continue;
        const Rect visible = rect.intersection(crop);
        if (visible.isNull() || visible.width() < kMinPictureSide || visible.height() < kMinPictureSide)
            continue;
        bool repeated = false;
        for (const Rect &earlier : accepted) {
            if (samePlacement(earlier, visible)) {
                repeated = true;
                break;
            }
        }
        if (repeated)
            continue;
        accepted.push_back(visible);
        EditableComponent picture(EditableComponentKind::image, EditableComponentSource::pageImage);
        picture.bounds = visible;
        picture.family = StandardFontFamily::helvetica;
        picture.fontSize = 12;
        result.append(std::move(picture));
    }
    return result;
}

} // namespace qmd::PDFContentAnalyzer
