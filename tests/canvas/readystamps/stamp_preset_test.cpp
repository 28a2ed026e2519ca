// Ready-made stamps: names, titles and colours, the drawn stamp pictures, and plain stamp
// annotations of a page turned into picture stamps.
#include "canvas/ImageStampAnnotation.h"
#include "canvas/StampPreset.h"

#include "support/FixturePdfs.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PDFHistoryController.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace qmd;

namespace {

std::shared_ptr<PdfPage> blankPage()
{
    static std::vector<std::shared_ptr<PdfDocument>> keep; // pages live in their documents
    const auto opened = PdfDocument::fromData(test::textPdf({test::PageSpec{}}));
    EXPECT_TRUE(opened);
    keep.push_back(opened.document);
    return opened.document->page(0);
}

std::shared_ptr<PdfAnnotation> namedStamp(const Rect &bounds)
{
    auto stamp = std::make_shared<PdfAnnotation>(PdfAnnotationKind::stamp, bounds);
    stamp->setStampName(QStringLiteral("Approved"));
    stamp->setColor(QColor(200, 0, 0));
    return stamp;
}

// Counts pixels near the colour.
int inkOf(const QImage &image, const QColor &color, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) < 30 && std::abs(c.green() - color.green()) < 30 &&
                std::abs(c.blue() - color.blue()) < 30)
                ++count;
        }
    return count;
}

} // namespace

TEST(ReadyStamps, NamesTitlesAndColours)
{
    struct Case {
        StampPreset preset;
        const char *raw;
        const char *title;
        QColor color;
    };
    const QColor green = QColor::fromRgbF(0.05f, 0.5f, 0.2f), red = QColor::fromRgbF(0.78f, 0.1f, 0.1f),
                 orange = QColor::fromRgbF(0.9f, 0.45f, 0.05f), blue = QColor::fromRgbF(0.1f, 0.3f, 0.8f);
    const Case cases[] = {
        {StampPreset::approved, "approved", "APPROVED", green},   {StampPreset::rejected, "rejected", "REJECTED", red},
        {StampPreset::draft, "draft", "DRAFT", orange},           {StampPreset::confidential, "confidential", "CONFIDENTIAL", red},
        {StampPreset::final, "final", "FINAL", blue},             {StampPreset::forComment, "forComment", "FOR COMMENT", blue},
        {StampPreset::reviewed, "reviewed", "REVIEWED", green},   {StampPreset::paid, "paid", "PAID", green},
        {StampPreset::void_, "void", "VOID", red},
    };
    ASSERT_EQ(std::size(cases), allStampPresets.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allStampPresets[i], c.preset);
        EXPECT_EQ(rawValue(c.preset), QLatin1String(c.raw));
        EXPECT_EQ(fromRawValue<StampPreset>(QLatin1String(c.raw)), c.preset);
        EXPECT_EQ(title(c.preset), QLatin1String(c.title));
        EXPECT_EQ(stampColor(c.preset), c.color);
    }
    for (const char *other : {"For Comment", "FORCOMMENT", "Approved", "", "void "})
        EXPECT_FALSE(fromRawValue<StampPreset>(QLatin1String(other))) << other;
}

TEST(ReadyStamps, PicturesAreFramedCentredAndDatedOnlyWhenReviewed)
{
    const QImage approved = makeImage(StampPreset::approved);
    ASSERT_FALSE(approved.isNull());
    ASSERT_EQ(approved.width() % 3, 0);
    ASSERT_EQ(approved.height() % 3, 0);

    // Width: the title plus 18 points each side; height likewise.
    QFont titleFont = QGuiApplication::font();
    titleFont.setPixelSize(34);
    titleFont.setWeight(QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const QFontMetricsF title(titleFont);
    EXPECT_EQ(approved.width() / 3, int(std::ceil(title.horizontalAdvance(QStringLiteral("APPROVED")) + 36)));
    EXPECT_EQ(approved.height() / 3, int(std::ceil(title.height() + 36)));

    // The reviewed stamp is taller by its date line and 2 points, within the rounding up.
    QFont dateFont = QGuiApplication::font();
    dateFont.setPixelSize(15);
    dateFont.setWeight(QFont::DemiBold);
    const double extra = QFontMetricsF(dateFont).height() + 2;
    const QImage reviewed = makeImage(StampPreset::reviewed);
    const double grown = (reviewed.height() - approved.height()) / 3.0;
    EXPECT_GE(grown, extra - 1);
    EXPECT_LE(grown, extra + 1);

    // Transparent outside the rounded frame, the frame in the stamp's colour, the title in
    // the middle and the date line in the lower part only for the reviewed stamp.
    const QColor green = stampColor(StampPreset::approved);
    EXPECT_EQ(qAlpha(approved.pixel(0, 0)), 0);
    EXPECT_GT(inkOf(approved, green, QRect(approved.width() / 2 - 3, 0, 6, 15)), 0);
    const int h = approved.height(), w = approved.width();
    EXPECT_GT(inkOf(approved, green, QRect(60, h / 3, w - 120, h / 3)), 100);
    const int rh = reviewed.height(), rw = reviewed.width();
    // Between the title and the bottom frame: the date of the reviewed stamp, nothing in the other.
    EXPECT_GT(inkOf(reviewed, green, QRect(60, rh - 54 - 45, rw - 120, 45)), 50);
    EXPECT_EQ(inkOf(approved, green, QRect(60, h - 54 - 10, w - 120, 10)), 0);

    // Custom words: the frame follows the words.
    const QImage shortStamp = makeStampImage(QStringLiteral("OK"), std::nullopt, Qt::black);
    const QImage longStamp = makeStampImage(QStringLiteral("RECEIVED WITH THANKS"), std::nullopt, Qt::black);
    EXPECT_GT(longStamp.width(), shortStamp.width());
    EXPECT_EQ(longStamp.height(), shortStamp.height());
}

TEST(ReadyStamps, AppearanceIsRenderedAtTheScaleOfItsSize)
{
    const std::shared_ptr<PdfPage> page = blankPage();
    struct Case {
        Rect bounds;
        QSize pixels;
    };
    const Case cases[] = {
        {Rect(50, 50, 100, 50), QSize(400, 200)},       // below 600 points: four pixels a point
        {Rect(0, 0, 1200, 600), QSize(2400, 1200)},     // 2400 on the longer side
        {Rect(0, 0, 3000, 1500), QSize(3000, 1500)},    // above 2400 points: one pixel a point
        {Rect(0, 0, 12000, 3000), QSize(4096, 1024)},   // a huge rectangle stays bounded
    };
    for (const Case &c : cases) {
        auto stamp = namedStamp(c.bounds);
        page->addAnnotation(stamp);
        const std::optional<QImage> picture = renderAnnotationAppearance(*stamp);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), c.pixels);
        page->removeAnnotation(stamp);
    }
}

TEST(ReadyStamps, PlainStampsBecomePictureStampsOnce)
{
    const std::shared_ptr<PdfPage> page = blankPage();
    const auto drawn = namedStamp(Rect(100, 600, 100, 50));
    const auto sliver = namedStamp(Rect(100, 400, 1, 50));
    // A stamp whose appearance shows nothing.
    const auto invisible = std::make_shared<PdfAnnotation>(PdfAnnotationKind::stamp, Rect(300, 400, 80, 40));
    auto clear = std::make_shared<PdfCustomAppearance>();
    clear->image = QImage(8, 4, QImage::Format_ARGB32_Premultiplied);
    clear->image.fill(Qt::transparent);
    invisible->setCustomAppearance(clear);
    const auto square = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(300, 600, 50, 50));
    for (const auto &a : {drawn, sliver, invisible, square})
        page->addAnnotation(a);

    convertStampAnnotations(page);
    const auto after = page->annotations();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], sliver);
    EXPECT_EQ(after[1], invisible);
    EXPECT_EQ(after[2], square);
    const auto picture = std::dynamic_pointer_cast<ImageStampAnnotation>(after[3]);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bounds(), Rect(100, 600, 100, 50));
    EXPECT_EQ(picture->asset()->cgImage().size(), QSize(400, 200));
    EXPECT_DOUBLE_EQ(picture->scaleX(), 0.25);
    EXPECT_DOUBLE_EQ(picture->scaleY(), 0.25);
    EXPECT_EQ(picture->edits().quality, ImageQuality::sharp);
    EXPECT_EQ(picture->edits().rotation, 0);
    EXPECT_EQ(picture->edits().opacity, 1.0);
    // Its variant is cached before it is first drawn.
    EXPECT_EQ(picture->asset()->rendered(picture->edits(), 0.25, 0.25)->image.cacheKey(),
              picture->customAppearance()->image.cacheKey());
    // Its picture shows the stamp's ink.
    const QImage source = picture->asset()->cgImage();
    int inked = 0;
    for (int y = 0; y < source.height(); y += 4)
        for (int x = 0; x < source.width(); x += 4)
            inked += qAlpha(source.pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);

    convertStampAnnotations(page);
    EXPECT_EQ(page->annotations(), after);
}

// A file's own stamp is converted only when the user edits it, and one undo takes back the
// edit together with the conversion: the original stamp, with its contents and author, is
// back on the page.
TEST(ReadyStamps, ConvertingForAnEditIsUndoneWithTheEdit)
{
    const std::shared_ptr<PdfPage> page = blankPage();
    const auto original = namedStamp(Rect(100, 600, 100, 50));
    original->setContents(QStringLiteral("Checked by accounts"));
    page->addAnnotation(original);
    PDFHistoryController history;

    // The edit's first change is the conversion, then the move of the picture stamp.
    const auto picture = convertStampForEditing(page, original, history, QStringLiteral("Move Stamp"));
    ASSERT_TRUE(picture);
    picture->setBounds(Rect(300, 300, 100, 50));
    history.registerChange(
        QStringLiteral("Move Stamp"), [picture] { picture->setBounds(Rect(100, 600, 100, 50)); },
        [picture] { picture->setBounds(Rect(300, 300, 100, 50)); });
    EXPECT_EQ(page->annotations(), std::vector<std::shared_ptr<PdfAnnotation>>{picture});
    EXPECT_EQ(history.undoActionName(), QStringLiteral("Move Stamp"));

    ASSERT_TRUE(history.undo());
    ASSERT_EQ(page->annotations(), std::vector<std::shared_ptr<PdfAnnotation>>{original});
    EXPECT_EQ(original->contents(), QStringLiteral("Checked by accounts"));
    EXPECT_EQ(original->bounds(), Rect(100, 600, 100, 50));
    EXPECT_FALSE(history.canUndo());

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(page->annotations(), std::vector<std::shared_ptr<PdfAnnotation>>{picture});
    EXPECT_EQ(picture->bounds(), Rect(300, 300, 100, 50));

    // Anything else records nothing.
    const auto square = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(50, 50, 40, 40));
    page->addAnnotation(square);
    const qint64 changes = history.changeIndex();
    EXPECT_FALSE(convertStampForEditing(page, square, history, QStringLiteral("Move")));
    EXPECT_FALSE(convertStampForEditing(page, picture, history, QStringLiteral("Move")));
    EXPECT_EQ(history.changeIndex(), changes);
}
