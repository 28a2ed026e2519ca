// Picture stamps: sources bounded and probed, variants rendered through their edits with
// the six-entry cache shared across threads, the immutable copies, and what saved files
// show to another reader.
#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"

#include "support/FixturePdfs.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qmd;

namespace {

QImage opaquePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QPainter painter(&image);
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(40, 40, 200));
    return image;
}

QImage withTransparentBackground(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, Qt::black);
    return image;
}

ImageEdits editsWith(double rotation, ImageQuality quality = ImageQuality::balanced)
{
    ImageEdits edits;
    edits.rotation = rotation;
    edits.quality = quality;
    return edits;
}

} // namespace

TEST(PictureAsset, SourcesAreBoundedAndProbedForTransparency)
{
    EXPECT_EQ(ImageAsset(opaquePhoto(8000, 6000)).cgImage().size(), QSize(4096, 3072));
    EXPECT_EQ(ImageAsset(opaquePhoto(4096, 100)).cgImage().size(), QSize(4096, 100));
    EXPECT_EQ(ImageAsset(opaquePhoto(9000, 2)).cgImage().size(), QSize(4096, 1));

    EXPECT_FALSE(ImageAsset(opaquePhoto(10, 10)).hasTransparency());
    EXPECT_TRUE(ImageAsset(withTransparentBackground(100, 100)).hasTransparency());
    // An alpha channel that is everywhere nearly opaque is not visible transparency.
    QImage almostOpaque(50, 50, QImage::Format_ARGB32);
    almostOpaque.fill(qRgba(10, 20, 30, 250));
    EXPECT_FALSE(ImageAsset(almostOpaque).hasTransparency());
    almostOpaque.setPixel(0, 0, qRgba(10, 20, 30, 249));
    QImage bigger = almostOpaque.scaled(64, 64); // one probe pixel per source pixel
    EXPECT_TRUE(ImageAsset(bigger).hasTransparency());

    const std::shared_ptr<ImageAsset> placeholder = ImageAsset::placeholder();
    EXPECT_EQ(placeholder, ImageAsset::placeholder());
    EXPECT_EQ(placeholder->cgImage().size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(placeholder->cgImage().pixel(0, 0)), 0);
}

TEST(PictureAsset, FromFileDecodesOrGivesNothing)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(opaquePhoto(30, 20).save(png));
    const std::shared_ptr<ImageAsset> asset = ImageAsset::fromFile(png);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->cgImage().size(), QSize(30, 20));

    const QString junk = dir.filePath(QStringLiteral("b.png"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_FALSE(ImageAsset::fromFile(junk));
    EXPECT_FALSE(ImageAsset::fromFile(dir.filePath(QStringLiteral("missing.jpg"))));
}

TEST(PictureAsset, CropsAreClampedAndNeverEmpty)
{
    const ImageAsset asset(opaquePhoto(100, 80));
    ImageEdits strip;
    strip.cropLeft = 0.6;
    strip.cropRight = 0.6;
    strip.quality = ImageQuality::original;
    const auto narrow = asset.rendered(strip, 1, 1);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->image.size(), QSize(1, 80));

    ImageEdits tooMuch;
    tooMuch.cropTop = 1.5;
    tooMuch.quality = ImageQuality::original;
    const auto clamped = asset.rendered(tooMuch, 1, 1);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->image.size(), QSize(100, 4)); // 0.95 cut away: round(0.05 × 80)
    EXPECT_EQ(asset.rotatedFrameSize(tooMuch, 2, 2).height, 8);
}

TEST(PictureAsset, VariantsFollowRotationQualityAndScale)
{
    const ImageAsset photo(opaquePhoto(400, 200));

    // A quarter turn swaps the sides, stays opaque on white and is stored as JPEG; shown at
    // half a point a pixel it keeps the source's two pixels a point.
    const auto quarter = photo.rendered(editsWith(90), 0.5, 0.5);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->image.size(), QSize(200, 400));
    EXPECT_FALSE(quarter->image.hasAlphaChannel());
    EXPECT_FALSE(quarter->jpegData.isEmpty());
    EXPECT_EQ(quarter->bytes, quarter->jpegData.size());
    EXPECT_TRUE(quarter->jpegData.startsWith("\xff\xd8"));
    // Turned clockwise: the left (red) half ends at the top.
    EXPECT_GT(qRed(quarter->image.pixel(100, 40)), 150);
    EXPECT_GT(qBlue(quarter->image.pixel(100, 360)), 150);

    // Any other angle needs transparency around the picture and keeps its pixels.
    const auto slanted = photo.rendered(editsWith(45), 0.5, 0.5);
    ASSERT_TRUE(slanted);
    EXPECT_TRUE(slanted->image.hasAlphaChannel());
    EXPECT_TRUE(slanted->jpegData.isEmpty());
    EXPECT_EQ(slanted->bytes, 2LL * slanted->image.width() * slanted->image.height());
    EXPECT_EQ(qAlpha(slanted->image.pixel(0, 0)), 0);

    // Transparent pictures are never JPEG-encoded, not even at the smallest quality.
    const ImageAsset cutout(withTransparentBackground(200, 200));
    const auto compact = cutout.rendered(editsWith(0, ImageQuality::compact), 1, 1);
    ASSERT_TRUE(compact);
    EXPECT_TRUE(compact->jpegData.isEmpty());
    EXPECT_TRUE(compact->image.hasAlphaChannel());

    // A 1000-pixel picture shown 500 points wide: the source itself at `original`, redrawn at
    // 110 pixels per inch at `compact`; never scaled up.
    const ImageAsset wide(opaquePhoto(1000, 100));
    const auto original = wide.rendered(editsWith(0, ImageQuality::original), 0.5, 0.5);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->image.width(), 1000);
    EXPECT_EQ(original->bytes, 2LL * 1000 * 100);
    const auto small = wide.rendered(editsWith(0, ImageQuality::compact), 0.5, 0.5);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.width(), 764);
    const auto enlarged = wide.rendered(editsWith(0, ImageQuality::original), 4, 4);
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->image.width(), 1000);

    // A full turn without flips uses the cropped source unchanged.
    const auto fullTurn = wide.rendered(editsWith(360, ImageQuality::original), 1, 1);
    ASSERT_TRUE(fullTurn);
    EXPECT_EQ(fullTurn->image, wide.cgImage());

    // Flips act on the unrotated picture: mirrored left to right the blue half is on the left.
    ImageEdits flipped = editsWith(0, ImageQuality::original);
    flipped.flipH = true;
    const auto mirror = photo.rendered(flipped, 1, 1);
    ASSERT_TRUE(mirror);
    EXPECT_GT(qBlue(mirror->image.pixel(10, 100)), 150);

    // A huge scale is bounded to 8192 pixels on the longer side.
    ImageEdits big = editsWith(0, ImageQuality::original);
    const ImageAsset tiny(opaquePhoto(40, 20));
    const auto bounded = tiny.rendered(editsWith(30, ImageQuality::original), 0.0001, 0.0001);
    ASSERT_TRUE(bounded);
    EXPECT_LE(std::max(bounded->image.width(), bounded->image.height()), 8192);
    EXPECT_FALSE(tiny.rendered(big, std::numeric_limits<double>::infinity(), 1));
}

TEST(PictureAsset, CacheKeepsSixVariantsOldestAddedFirstOut)
{
    const ImageAsset asset(opaquePhoto(64, 64));
    const auto first = asset.rendered(editsWith(10), 1, 1);
    ASSERT_TRUE(first);
    // The same edits in another spelling and another opacity find the same entry.
    ImageEdits same = editsWith(370);
    same.opacity = 0.3;
    EXPECT_EQ(asset.rendered(same, 1, 1)->image.cacheKey(), first->image.cacheKey());
    EXPECT_EQ(asset.rendered(editsWith(540), 1, 1)->image.cacheKey(), asset.rendered(editsWith(-180), 1, 1)->image.cacheKey());

    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(asset.rendered(editsWith(10 + k), 1, 1));
    // Six entries now (10, 180, 11...14); reading the first does not keep it.
    EXPECT_EQ(asset.rendered(editsWith(10), 1, 1)->image.cacheKey(), first->image.cacheKey());
    ASSERT_TRUE(asset.rendered(editsWith(20), 1, 1));
    EXPECT_NE(asset.rendered(editsWith(10), 1, 1)->image.cacheKey(), first->image.cacheKey());
}

TEST(PictureAsset, ThreadsAskingForOneVariantShareOneRendering)
{
    const ImageAsset asset(opaquePhoto(1500, 1000));
    std::vector<qint64> keys(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&, i] {
            const auto variant = asset.rendered(editsWith(33), 0.7, 0.7);
            keys[i] = variant ? variant->image.cacheKey() : 0;
        });
    for (std::thread &t : threads)
        t.join();
    for (qint64 key : keys)
        EXPECT_EQ(key, keys.front());
    EXPECT_NE(keys.front(), 0);
}

TEST(PictureStamp, CopiesKeepOrChangeIdentityAndFrame)
{
    const auto asset = std::make_shared<ImageAsset>(opaquePhoto(200, 100));
    const QUuid id = QUuid::createUuid();
    const auto stamp = ImageStampAnnotation::create(id, asset, ImageEdits{}, 0.5, 0.5, Rect(100, 100, 100, 50));
    EXPECT_EQ(stamp->type(), QStringLiteral("Stamp"));
    ASSERT_TRUE(stamp->customAppearance());
    EXPECT_FALSE(stamp->customAppearance()->image.isNull());

    // New edits: a frame of the turned size around the same centre.
    const auto turned = stamp->withEdits(editsWith(90));
    EXPECT_EQ(turned->id(), id);
    EXPECT_EQ(turned->asset(), asset);
    const Rect t = turned->bounds();
    EXPECT_DOUBLE_EQ(t.width(), 50);
    EXPECT_DOUBLE_EQ(t.height(), 100);
    EXPECT_DOUBLE_EQ(t.midX(), 150);
    EXPECT_DOUBLE_EQ(t.midY(), 125);
    EXPECT_DOUBLE_EQ(stamp->edits().rotation, 0); // the receiver is untouched

    const auto resized = stamp->withFrame(Rect(0, 0, 200, 25));
    EXPECT_EQ(resized->id(), id);
    EXPECT_DOUBLE_EQ(resized->scaleX(), 1.0);
    EXPECT_DOUBLE_EQ(resized->scaleY(), 0.25);

    // An old frame narrower than one point divides by one.
    const auto sliver = ImageStampAnnotation::create(id, asset, ImageEdits{}, 0.0025, 0.5, Rect(0, 0, 0.5, 50));
    EXPECT_DOUBLE_EQ(sliver->withFrame(Rect(0, 0, 10, 50))->scaleX(), 0.025);

    ImageEdits cropped;
    cropped.cropLeft = 0.5;
    const auto crop = stamp->withEditsAndFrame(cropped, Rect(150, 100, 50, 50));
    EXPECT_EQ(crop->id(), id);
    EXPECT_DOUBLE_EQ(crop->scaleX(), 0.5);
    EXPECT_EQ(crop->bounds().origin.x, 150);

    const auto copy = stamp->duplicate(18, -18);
    EXPECT_NE(copy->id(), id);
    EXPECT_EQ(copy->asset(), asset);
    EXPECT_DOUBLE_EQ(copy->bounds().origin.x, 118);
    EXPECT_DOUBLE_EQ(copy->bounds().origin.y, 82);

    // Each copy rendered its variant at once: the next request is the cached picture.
    EXPECT_EQ(asset->rendered(turned->edits(), 0.5, 0.5)->image.cacheKey(),
              turned->customAppearance()->image.cacheKey());
}

TEST(PictureStamp, LastReleaseOnAnotherThreadHappensOnTheMainThread)
{
    auto asset = std::make_shared<ImageAsset>(opaquePhoto(10, 10));
    const std::weak_ptr<ImageAsset> watch = asset;
    auto stamp = ImageStampAnnotation::create(QUuid::createUuid(), std::move(asset), ImageEdits{}, 1, 1, Rect(0, 0, 10, 10));
    std::thread([s = std::move(stamp)]() mutable { s.reset(); }).join();
    EXPECT_FALSE(watch.expired());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.expired());
}

namespace {

// Left half red, right half blue at y 550; the half-opaque copy at y 250; white elsewhere.
void expectPlacedPictures(const QImage &shown)
{
    ASSERT_EQ(shown.size(), QSize(612, 792));
    // Page y 550 is picture row 792 − 550 = 242.
    const QRgb left = shown.pixel(150, 242), right = shown.pixel(250, 242);
    EXPECT_GT(qRed(left), 150);
    EXPECT_LT(qBlue(left), 90);
    EXPECT_GT(qBlue(right), 150);
    EXPECT_LT(qRed(right), 90);
    // Half opacity over white paper.
    const QRgb faint = shown.pixel(150, 792 - 250);
    EXPECT_NEAR(qRed(faint), 228, 20);
    EXPECT_NEAR(qGreen(faint), 148, 20);
    // Outside the pictures the paper stays white.
    EXPECT_EQ(shown.pixel(50, 242) & 0xffffff, 0xffffffu);
}

} // namespace

TEST(PictureStamp, OurPagesAndSavedFilesShowThePicture)
{
    const auto opened = PdfDocument::fromData(test::textPdf({test::PageSpec{}}));
    ASSERT_TRUE(opened);
    const std::shared_ptr<PdfPage> page = opened.document->page(0);
    const auto asset = std::make_shared<ImageAsset>(opaquePhoto(200, 100));
    ImageEdits halfSeen;
    halfSeen.opacity = 0.5;
    // Left half red, right half blue, 200 × 100 points at (100, 500); a half-opaque copy below.
    page->addAnnotation(ImageStampAnnotation::create(QUuid::createUuid(), asset, ImageEdits{}, 1, 1, Rect(100, 500, 200, 100)));
    page->addAnnotation(ImageStampAnnotation::create(QUuid::createUuid(), asset, halfSeen, 1, 1, Rect(100, 200, 200, 100)));
    // What the view draws: the page rendered through our own layer.
    expectPlacedPictures(page->render(PdfRenderOptions::atScale(1)).convertToFormat(QImage::Format_RGB32));

    const std::optional<QByteArray> bytes = opened.document->dataRepresentation();
    ASSERT_TRUE(bytes);

    const QString path = test::writeTemp(*bytes, QStringLiteral("picture-stamp.pdf"));
    const test::ToolResult r = test::runTool(QStringLiteral("pdftoppm"),
                                             {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), path, path});
    if (!r.available)
        GTEST_SKIP() << "pdftoppm is not installed";
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    expectPlacedPictures(QImage(path + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32));
}
