// New blank documents from a page configuration. Needs only the PDF layer.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/NewPDFConfiguration.h"
#include "workspace/PageDrawingContext.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// How many positions drawPage visits from `from` to `to` in steps of `step` (the one at
// `from` included).
double positionCount(double from, double to, double step)
{
    if (!(to >= from))
        return 0;
    return std::floor((to - from) / step) + 1;
}

// A PDF of `pageCount` pages drawn from the configuration; empty when the size is not
// positive or the pattern too dense to draw.
QByteArray blankPages(const NewPDFConfiguration &configuration, int pageCount)
{
    const Size size = configuration.pageSize();
    if (!(size.width > 0) || !(size.height > 0) || configuration.isPatternTooDense())
        return {};
    PageDrawingContext context(Rect(0, 0, size.width, size.height));
    configuration.drawPage(context, size.width, size.height);
    return context.pdfData(pageCount);
}

} // namespace

// Counted from the same margins and least spacings the drawing uses, before anything is drawn.
double NewPDFConfiguration::patternMarks() const
{
    const Size size = pageSize();
    const Margins m = margins();
    const double width = std::max(0.0, size.width - m.left - m.right);
    const double height = std::max(0.0, size.height - m.top - m.bottom);
    if (!(width > 1) || !(height > 1))
        return 0;
    switch (backgroundStyle) {
    case BackgroundStyle::plain: return 0;
    case BackgroundStyle::grid: {
        const double d = std::max(gridSpacing, 4.0);
        return positionCount(0, width, d) + positionCount(0, height, d);
    }
    case BackgroundStyle::ruled: return positionCount(0, height, std::max(ruleSpacing, 8.0));
    case BackgroundStyle::dotted: {
        const double d = std::max(dotSpacing, 4.0);
        return positionCount(0, width, d) * positionCount(0, height, d);
    }
    }
    return 0;
}

std::shared_ptr<PdfDocument> NewPDFConfiguration::makeDocument() const
{
    // Every page looks the same, so the page is drawn once and each page of the file gets
    // its own copy of that content: one small file read in one go, rather than a file per
    // page copied over one at a time.
    const int count = std::clamp(pageCount, 1, kMaximumPageCount);
    const QByteArray bytes = blankPages(*this, count);
    if (!bytes.isEmpty()) {
        if (PdfOpenResult opened = PdfDocument::fromData(bytes))
            return std::move(opened.document);
    }
    return PdfDocument::create();
}

std::shared_ptr<PdfPage> NewPDFConfiguration::previewPage() const
{
    const QByteArray bytes = blankPages(*this, 1);
    if (bytes.isEmpty())
        return nullptr;
    const PdfOpenResult opened = PdfDocument::fromData(bytes);
    // The page keeps what it needs of its document after the document object is gone.
    return opened ? opened.document->page(0) : nullptr;
}

} // namespace qmd
