// Picture files of every supported format decoded from fixtures made here, orientation
// applied, sizes bounded, and damaged or hostile files refused without decoding them.
#include "HeifFixture.h"
#include "support/TestPaths.h"

#include "platform/images/ImageDecoding.h"
#include "platform/loader/OnDemandLibrary.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace qmd;

namespace {

// Left half red, right half blue, so both a turn and a mirror show.
QImage twoHalves(int width, int height, bool withAlpha = false)
{
    QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    if (withAlpha)
        painter.setCompositionMode(QPainter::CompositionMode_Source), painter.fillRect(0, 0, width, height / 4, Qt::transparent);
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

bool near(QRgb a, QColor b, int tolerance = 40)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A JPEG with an EXIF block whose orientation tag holds `orientation`.
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    const QByteArray jpeg = encoded(image, "JPEG", 95);
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                                   // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);                 // orientation, SHORT, 1
    tiff += char(orientation >> 8), tiff += char(orientation & 0xff);
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4);                                 // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8), segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray out(4, 0);
    qToBigEndian(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, 0);
    qToBigEndian(crc32(body), crc.data());
    return out + body + crc;
}

// A well-formed PNG header declaring a size, followed by a tiny image data chunk.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray ihdr(13, 0);
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray("\x78\x9c\x03\0\0\0\0\x01", 8)) +
           pngChunk("IEND", {});
}

// A BMP header declaring a size with no pixels behind it.
QByteArray bmpDeclaring(qint32 width, qint32 height)
{
    QByteArray bytes(54, 0);
    bytes[0] = 'B', bytes[1] = 'M';
    qToLittleEndian(quint32(54), bytes.data() + 2);
    qToLittleEndian(quint32(54), bytes.data() + 10);
    qToLittleEndian(quint32(40), bytes.data() + 14);
    qToLittleEndian(width, bytes.data() + 18);
    qToLittleEndian(height, bytes.data() + 22);
    qToLittleEndian(quint16(1), bytes.data() + 26);
    qToLittleEndian(quint16(24), bytes.data() + 28);
    return bytes;
}

// A GIF whose logical screen and first frame declare a size, with no pixel data.
QByteArray gifDeclaring(quint16 width, quint16 height)
{
    QByteArray bytes("GIF89a", 6);
    QByteArray screen(7, 0);
    qToLittleEndian(width, screen.data());
    qToLittleEndian(height, screen.data() + 2);
    bytes += screen;
    QByteArray descriptor(10, 0);
    descriptor[0] = ',';
    qToLittleEndian(width, descriptor.data() + 5);
    qToLittleEndian(height, descriptor.data() + 7);
    return bytes + descriptor + QByteArray("\x02\x02\x44\x01\0;", 6);
}

// Qt writes no GIF, so this one is made by hand: a palette of red and blue, and codes that
// stay three bits wide because the code table is cleared every two pixels.
QByteArray gifOf(const QImage &image)
{
    const quint16 width = quint16(image.width()), height = quint16(image.height());
    QByteArray bytes("GIF89a", 6);
    QByteArray screen(7, 0);
    qToLittleEndian(width, screen.data());
    qToLittleEndian(height, screen.data() + 2);
    screen[4] = char(0x81); // global palette of 4 entries
    bytes += screen;
    bytes += QByteArray("\xff\0\0\0\0\xff\0\0\0\0\0\0", 12);
    QByteArray descriptor(10, 0);
    descriptor[0] = ',';
    qToLittleEndian(width, descriptor.data() + 5);
    qToLittleEndian(height, descriptor.data() + 7);
    bytes += descriptor;
    bytes += char(2); // smallest code size

    QByteArray data;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    auto put = [&](int code) {
        bitBuffer |= quint32(code) << bitCount;
        bitCount += 3;
        while (bitCount >= 8) {
            data += char(bitBuffer & 0xff);
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    int run = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (run % 2 == 0)
                put(4); // clear
            put(qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) ? 1 : 0);
            ++run;
        }
    put(5); // end of information
    if (bitCount > 0)
        data += char(bitBuffer & 0xff);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        bytes += char(block.size());
        bytes += block;
    }
    return bytes + QByteArray("\0;", 2);
}

} // namespace

TEST(ImageDecoding, EveryQtFormatDecodesWithItsPixels)
{
    const QImage source = twoHalves(64, 32);
    struct Case {
        const char *format;
        int tolerance;
    };
    for (const Case c : {Case{"PNG", 0}, Case{"JPEG", 40}, Case{"TIFF", 0}, Case{"GIF", 0}, Case{"BMP", 0}, Case{"WEBP", 40}}) {
        SCOPED_TRACE(c.format);
        const QByteArray bytes = QByteArray(c.format) == "GIF" ? gifOf(source) : encoded(source, c.format, c.tolerance ? 90 : -1);
        const ImageDecodeResult result = decodeImage(bytes);
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        EXPECT_EQ(result.image.size(), QSize(64, 32));
        EXPECT_TRUE(near(result.image.pixel(8, 16), Qt::red, c.tolerance));
        EXPECT_TRUE(near(result.image.pixel(56, 16), Qt::blue, c.tolerance));
        EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
    }
}

TEST(ImageDecoding, TransparencyIsKeptPremultiplied)
{
    for (const char *format : {"PNG", "WEBP", "TIFF"}) {
        SCOPED_TRACE(format);
        const ImageDecodeResult result = decodeImage(encoded(twoHalves(40, 40, true), format, 100));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(qAlpha(result.image.pixel(20, 2)), 0);
        EXPECT_EQ(qAlpha(result.image.pixel(20, 30)), 255);
    }
}

TEST(ImageDecoding, ExifOrientationIsApplied)
{
    // 6: the stored picture is turned clockwise for display, so its left half ends on top.
    const ImageDecodeResult turned = decodeImage(jpegWithOrientation(twoHalves(80, 40), 6));
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned.image.size(), QSize(40, 80));
    EXPECT_TRUE(near(turned.image.pixel(20, 10), Qt::red));
    EXPECT_TRUE(near(turned.image.pixel(20, 70), Qt::blue));

    // 2: mirrored left to right.
    const ImageDecodeResult mirrored = decodeImage(jpegWithOrientation(twoHalves(80, 40), 2));
    ASSERT_TRUE(mirrored.ok());
    EXPECT_EQ(mirrored.image.size(), QSize(80, 40));
    EXPECT_TRUE(near(mirrored.image.pixel(10, 20), Qt::blue));
}

TEST(ImageDecoding, LongerSideIsBoundedAndNeverScaledUp)
{
    // A scaling reader (JPEG), a turned one and a plain one.
    const ImageDecodeResult jpeg = decodeImage(encoded(twoHalves(2000, 1000), "JPEG", 80), 500);
    ASSERT_TRUE(jpeg.ok());
    EXPECT_EQ(jpeg.image.size(), QSize(500, 250));

    const ImageDecodeResult turned = decodeImage(jpegWithOrientation(twoHalves(2000, 1000), 6), 500);
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned.image.size(), QSize(250, 500));
    EXPECT_TRUE(near(turned.image.pixel(125, 50), Qt::red));

    // The default bound of 4096: the short side is truncated, at least one pixel.
    const ImageDecodeResult wide = decodeImage(encoded(twoHalves(5000, 10), "PNG"));
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(wide.image.size(), QSize(4096, 8));
    const ImageDecodeResult strip = decodeImage(encoded(twoHalves(8000, 1), "PNG"));
    ASSERT_TRUE(strip.ok());
    EXPECT_EQ(strip.image.size(), QSize(4096, 1));

    const ImageDecodeResult small = decodeImage(encoded(twoHalves(30, 20), "PNG"), 500);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small.image.size(), QSize(30, 20));
}

namespace {
// A picture kept beside this file: inputs the fuzzer found.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(QMD_SOURCE_TREE "/tests/platform/images/fixtures/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(ImageDecoding, DamagedAndHostileFilesAreRefused)
{
    const QByteArray png = encoded(twoHalves(64, 64), "PNG");
    QByteArray heicHeader("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24);
    ASSERT_EQ(fixture("icns-named.png").size(), 162);
    struct Case {
        const char *name;
        QByteArray bytes;
        ImageDecodeFailure failure;
    };
    const Case cases[] = {
        {"empty", QByteArray(), ImageDecodeFailure::notAPicture},
        {"text", QByteArray("just some words, not a picture at all"), ImageDecodeFailure::notAPicture},
        {"png cut after its header", png.left(40), ImageDecodeFailure::damaged},
        {"png of 60000 x 60000", pngDeclaring(60000, 60000), ImageDecodeFailure::tooLarge},
        {"png wider than any side allowed", pngDeclaring(70000, 1), ImageDecodeFailure::tooLarge},
        {"bmp of 9000 x 9000", bmpDeclaring(9000, 9000), ImageDecodeFailure::tooLarge},
        {"gif of 65535 x 65535", gifDeclaring(65535, 65535), ImageDecodeFailure::tooLarge},
        {"heic box header with nothing behind", heicHeader, ImageDecodeFailure::damaged},
        {"heic header followed by noise", heicHeader + QByteArray(500, '\x5a'), ImageDecodeFailure::damaged},
        // 1 KB declaring 16 x 24 whose tile layout asks for 65534 x 65534: the library once
        // went for 4 GB.
        {"heic whose tiles make 65534 x 65534", fixture("heic-grid-65534.heic"), ImageDecodeFailure::tooLarge},
        // 162 bytes of an icon container whose table of contents claims a 4 GB entry: an icon
        // reader once asked for gigabytes and threw. Icons are no picture format taken.
        {"icon container", fixture("icns-named.png"), ImageDecodeFailure::notAPicture},
        // Other formats Qt has readers for are no pictures either.
        {"icon", encoded(twoHalves(16, 16), "ICO"), ImageDecodeFailure::notAPicture},
        {"heif of another coding", QByteArray("\0\0\0\x18" "ftypavif\0\0\0\0mif1avif", 24) + QByteArray(500, '\x5a'),
         ImageDecodeFailure::notAPicture},
        {"vector drawing", QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'/>"),
         ImageDecodeFailure::notAPicture},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ImageDecodeResult result = decodeImage(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_TRUE(result.image.isNull());
        EXPECT_FALSE(result.message.isEmpty());
    }
}

TEST(ImageDecoding, FilesAreReadFromDiskOrRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.webp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(twoHalves(20, 10), "WEBP", 100));
    file.close();
    EXPECT_EQ(decodeImageFile(path).image.size(), QSize(20, 10));
    EXPECT_EQ(decodeImageFile(dir.filePath(QStringLiteral("missing.png"))).failure, ImageDecodeFailure::unreadable);

    // The bytes tell the format, never the name: a PNG called .jpg reads, an icon container
    // called .png does not.
    const struct {
        const char *name;
        QByteArray bytes;
        bool reads;
    } named[] = {
        {"drawing.jpg", encoded(twoHalves(20, 10), "PNG"), true},
        {"x.png", fixture("icns-named.png"), false},
    };
    for (const auto &c : named) {
        SCOPED_TRACE(c.name);
        QFile out(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(c.bytes), c.bytes.size());
        out.close();
        const ImageDecodeResult result = decodeImageFile(out.fileName());
        EXPECT_EQ(result.ok(), c.reads) << result.message.toStdString();
        if (!c.reads)
            EXPECT_EQ(result.failure, ImageDecodeFailure::notAPicture);
    }
}

TEST(ImageDecoding, HeicDecodesWithItsStoredRotation)
{
    QString whyNot;
    const std::optional<QByteArray> heic = test::encodeHeic(twoHalves(64, 32), &whyNot);
    if (!heic)
        GTEST_SKIP() << "no HEIC fixture: " << whyNot.toStdString();
    const ImageDecodeResult plain = decodeImage(*heic);
    ASSERT_TRUE(plain.ok()) << plain.message.toStdString();
    EXPECT_EQ(plain.image.size(), QSize(64, 32));
    EXPECT_TRUE(near(plain.image.pixel(8, 16), Qt::red));
    EXPECT_TRUE(near(plain.image.pixel(56, 16), Qt::blue));

    const ImageDecodeResult bounded = decodeImage(*heic, 16);
    ASSERT_TRUE(bounded.ok());
    EXPECT_EQ(bounded.image.size(), QSize(16, 8));

    const std::optional<QByteArray> turnedHeic = test::encodeHeic(twoHalves(64, 32), &whyNot, true);
    if (!turnedHeic)
        GTEST_SKIP() << "no turned HEIC fixture: " << whyNot.toStdString();
    const ImageDecodeResult turned = decodeImage(*turnedHeic);
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned.image.size(), QSize(32, 64));
    EXPECT_TRUE(near(turned.image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(turned.image.pixel(16, 56), Qt::blue));

    // A cut file is refused.
    EXPECT_EQ(decodeImage(heic->left(heic->size() / 2)).failure, ImageDecodeFailure::damaged);
}

// libheif is opened on the first HEIC file; without it a HEIC file is refused as a file that
// is not a picture the program can open, and other pictures still decode. In a process of
// its own, where nothing opened the decoder yet.
TEST(ImageDecoding, WithoutTheHeifLibraryHeicIsRefusedAndOtherPicturesStillRead)
{
    QString whyNot;
    const std::optional<QByteArray> heic = test::encodeHeic(twoHalves(64, 32), &whyNot);
    if (!heic)
        GTEST_SKIP() << "no HEIC fixture: " << whyNot.toStdString();
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && twoHalves(64, 32).save(&buffer, "PNG"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            redirectOnDemandLibraryForTesting(QStringLiteral("libheif.so.1"), QStringLiteral("libqmd-absent.so.0"));
            const ImageDecodeResult refused = decodeImage(*heic);
            const bool asNotAPicture = refused.failure == ImageDecodeFailure::notAPicture;
            std::fprintf(stderr, "%s|%s|%s", asNotAPicture ? "not a picture" : "other",
                         qPrintable(refused.message), decodeImage(png).ok() ? "png read" : "png refused");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^not a picture\\|The file is not a picture that can be opened\\.\\|png read$");
}
