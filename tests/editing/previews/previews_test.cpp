// The pictures shown while an item is dragged and the page colour that hides its old place.
#include "editing/ComponentPreviews.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EngineFixtures.h"
#include "support/HandWrittenPdf.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

EditableComponent textBlock(const Rect &bounds, const QString &text, const QList<Rect> &lines, double fontSize = 12)
{
    EditableComponent block(EditableComponentKind::text, EditableComponentSource::textLayer);
    block.bounds = bounds;
    block.text = text;
    block.lines = lines;
    block.fontSize = fontSize;
    return block;
}

// The columns holding any ink in the rows [top, bottom) of the picture.
std::pair<int, int> inkColumns(const QImage &image, int top, int bottom)
{
    int first = image.width();
    int last = -1;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// A page filled with one colour and a black block of text in the middle.
QByteArray tintedPagePdf()
{
    return enginePdf({"0.2 0.6 0.4 rg 0 0 612 792 re f 0 0 0 rg "
                      + showText("F1", 14, 200, 400, QStringLiteral("Dark text on a green page"))});
}

} // namespace

TEST(ComponentPreviews, TextLinesAreFittedToTheirLineWidths)
{
    // Two lines: the short one stretched to 200 points, the long one squeezed but to no less
    // than half its natural width.
    const EditableComponent block =
        textBlock(Rect(100, 100, 400, 40), QStringLiteral("ab\nThis line is much too long for the little space it has"),
                  {Rect(100, 120, 200, 20), Rect(100, 100, 40, 20)});
    const std::optional<QImage> image = textBlockPreviewImage(block, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->deviceIndependentSize(), QSizeF(400, 40));
    const double dpr = image->devicePixelRatio();
    const auto [top0, top1] = inkColumns(*image, 0, int(20 * dpr));
    // Stretched to its rectangle (the ink stops short of the advance by the side bearings).
    EXPECT_GT(top1 - top0, 170 * dpr);
    EXPECT_LE(top1 - top0, 201 * dpr);
    const auto [low0, low1] = inkColumns(*image, int(20 * dpr), int(40 * dpr));
    EXPECT_GT(low1 - low0, 60 * dpr); // would be 40 wide without the half-width floor
}

TEST(ComponentPreviews, SizeLimitsAndSingleRowLayout)
{
    EXPECT_FALSE(textBlockPreviewImage(textBlock(Rect(0, 0, 2000, 10), QStringLiteral("x"), {}), 2));
    EXPECT_TRUE(textBlockPreviewImage(textBlock(Rect(0, 0, 1999, 10), QStringLiteral("x"), {}), 2));
    // A one-line block fills rows from the top; a tiny one is at least 2 points a side.
    const std::optional<QImage> tiny = textBlockPreviewImage(textBlock(Rect(0, 0, 1, 1), QStringLiteral("x"), {}), 1);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->deviceIndependentSize(), QSizeF(2, 2));

    PDFiumShapeInfo shape;
    shape.bounds = Rect(0, 0, 3000, 10);
    EXPECT_FALSE(shapePreviewImage(shape, 2));
    // No fill and no stroke: transparent.
    shape.bounds = Rect(0, 0, 50, 30);
    const std::optional<QImage> empty = shapePreviewImage(shape, 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(qAlpha(empty->pixel(empty->width() / 2, empty->height() / 2)), 0);
    // A one-point-wide line with a stroke is a solid block of the stroke colour.
    shape.bounds = Rect(0, 0, 1, 30);
    shape.stroke = QColor(Qt::red);
    shape.strokeWidth = 1;
    const std::optional<QImage> line = shapePreviewImage(shape, 1);
    ASSERT_TRUE(line);
    EXPECT_TRUE(pixelNear(line->pixel(0, line->height() / 2), Qt::red));
    EXPECT_TRUE(pixelNear(line->pixel(line->width() - 1, line->height() / 2), Qt::red));
    // A large filled and stroked rectangle: border in the stroke, inside in the fill.
    shape.bounds = Rect(0, 0, 60, 40);
    shape.fill = QColor(Qt::blue);
    shape.strokeWidth = 4;
    const std::optional<QImage> box = shapePreviewImage(shape, 1);
    ASSERT_TRUE(box);
    EXPECT_TRUE(pixelNear(box->pixel(1, box->height() / 2), Qt::red));
    EXPECT_TRUE(pixelNear(box->pixel(box->width() / 2, box->height() / 2), Qt::blue));
}

TEST(ComponentPreviews, BackgroundIsThePageAroundTheBlockWithoutAnnotations)
{
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(tintedPagePdf()).document;
    ASSERT_TRUE(document);
    const std::shared_ptr<PdfPage> page = document->page(0);
    const Rect text(200, 395, 170, 16);
    // A red note over the block's surroundings changes nothing.
    auto note = std::make_shared<PdfAnnotation>(QStringLiteral("Square"), Rect(190, 385, 200, 40));
    note->setInteriorColor(QColor(Qt::red));
    page->addAnnotation(note);
    const QColor background = sampledBackgroundColor(*page, text);
    EXPECT_NEAR(background.red(), 51, 2);
    EXPECT_NEAR(background.green(), 153, 2);
    EXPECT_NEAR(background.blue(), 102, 2);
    EXPECT_EQ(sampledBackgroundColor(*page, Rect(0, 0, 1500, 10)), QColor(Qt::white)); // too large to sample

    const std::optional<QImage> snapshot = pageRegionSnapshot(*page, Rect(50, 50, 100, 50), 1.5);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), QSize(300, 150));
    EXPECT_EQ(snapshot->deviceIndependentSize(), QSizeF(150, 75));
    EXPECT_TRUE(pixelNear(snapshot->pixel(150, 75), QColor(51, 153, 102), 3));
    EXPECT_FALSE(pageRegionSnapshot(*page, Rect(0, 0, 3000, 10), 1));
}

// A press on a picture once rendered the whole page at the preview's density and cut the
// picture out: at 800 % a Letter page, and a page as large as the format allows at 100 %,
// were over the render cap and the preview was a white block (the colour sample white too).
TEST(ComponentPreviews, LargePagesAndZoomsRenderOnlyThePartShown)
{
    const struct {
        const char *name;
        double width, height, scale;
    } cases[] = {
        {"Letter at 800 %", 612, 792, 8},
        {"14400 points a side at 100 %", 14400, 14400, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray w = QByteArray::number(c.width), h = QByteArray::number(c.height);
        // A green page with a blue square 100 points a side near its top right corner.
        const QByteArray content = "0.2 0.6 0.4 rg 0 0 " + w + ' ' + h + " re f 0 0 1 rg "
                                   + QByteArray::number(c.width - 200) + ' ' + QByteArray::number(c.height - 200)
                                   + " 100 100 re f";
        const std::shared_ptr<PdfDocument> document =
            PdfDocument::fromData(pdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + ' ' + h
                                                      + "] /Contents 4 0 R >>",
                                                  "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n"
                                                      + content + "\nendstream"}))
                .document;
        ASSERT_TRUE(document);
        const std::shared_ptr<PdfPage> page = document->page(0);
        const Rect square(c.width - 200, c.height - 200, 100, 100);

        const std::optional<QImage> snapshot = pageRegionSnapshot(*page, square.insetBy(-10, -10), c.scale);
        ASSERT_TRUE(snapshot);
        EXPECT_TRUE(pixelNear(snapshot->pixel(snapshot->width() / 2, snapshot->height() / 2), QColor(0, 0, 255), 3));
        EXPECT_TRUE(pixelNear(snapshot->pixel(2, 2), QColor(51, 153, 102), 3));
        // A rectangle over the page's corner: the page where it is on the page, white beyond.
        const std::optional<QImage> corner = pageRegionSnapshot(*page, Rect(c.width - 40, c.height - 40, 80, 80), c.scale);
        ASSERT_TRUE(corner);
        EXPECT_TRUE(pixelNear(corner->pixel(corner->width() / 4, corner->height() * 3 / 4), QColor(51, 153, 102), 3));
        EXPECT_TRUE(pixelNear(corner->pixel(corner->width() * 3 / 4, corner->height() / 4), Qt::white, 3));

        const QColor around = sampledBackgroundColor(*page, square);
        EXPECT_NEAR(around.green(), 153, 2);
        EXPECT_NEAR(around.blue(), 102, 2);
    }
}
