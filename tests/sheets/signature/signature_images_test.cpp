// Signature pictures and the kept signatures: the size and place of drawn and typed pictures,
// their PNG form, and the store's order, limit and refusal of a damaged value.
#include "sheets/signature/SignatureTesting.h"

#include <QBuffer>
#include <QVariantList>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// The bounding box of the pixels with ink (more opaque than `faintest`), in pixels.
QRect inkBounds(const QImage &image, int faintest = 64)
{
    // A default QRect is null, and uniting a null rectangle with another gives that other one, so
    // the first inked pixel sets the box. A picture without ink gives back a null box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > faintest)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Each expected side is the strokes' extent plus 6 pt on both ends, times 3. The 100 pt line gives
// (100 + 12) * 3 = 336 wide. A side without extent counts as 1 pt, so (1 + 12) * 3 = 39. Two
// strokes are measured together: 20 by 30 pt gives 96 by 126.
TEST(SignatureImages, StrokesGiveACroppedTransparentPictureAtThreePixelsAPoint)
{
    struct Case {
        const char *name;
        SignatureStrokeList strokes;
        QSize pixels;
    };
    const Case cases[] = {
        {"one point", {{QPointF(200, 80)}}, QSize(39, 39)},
        {"a 100 pt line", {{QPointF(10, 50), QPointF(110, 50)}}, QSize(336, 39)},
        {"two strokes", {{QPointF(10, 10), QPointF(30, 10)}, {QPointF(10, 40)}}, QSize(96, 126)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = renderSignatureStrokes(c.strokes);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), c.pixels);
        // The picture must carry a device pixel ratio of 3 as well as the pixels: 39 pixels have
        // to report as 13 points, or it would be laid out three times too large.
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(c.pixels) / 3);
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "no background";
    }
    const QImage dot = renderSignatureStrokes({{QPointF(200, 80)}});
    const QRect ink = inkBounds(dot);
    EXPECT_NEAR(ink.center().x(), 19, 2) << "the dot sits 6 pt from the left";
    EXPECT_NEAR(ink.center().y(), 19, 2) << "and 6 pt from the top";
    // 2.4 pt at 3 pixels a point is 7.2 pixels. The slack of 3 takes in the soft edge, of which
    // inkBounds drops the faint pixels.
    EXPECT_NEAR(ink.width(), 3 * 2.4, 3) << "2.4 pt across";
    // QColor made from a QRgb drops the alpha, and the mask removes the opaque alpha that rgb()
    // puts back, so only the colour is compared.
    EXPECT_EQ(QColor(dot.pixel(ink.center())).rgb() & 0xFFFFFF, 0u) << "black ink";
}

TEST(SignatureImages, StrokesHighOnThePadStayHighAndNoPointsGiveNoPicture)
{
    // A short stroke high up and a long one low down.
    const QImage picture = renderSignatureStrokes({{QPointF(0, 0), QPointF(10, 0)}, {QPointF(0, 60), QPointF(90, 60)}});
    ASSERT_FALSE(picture.isNull());
    // The picture is 60 + 12 = 72 pt high, so the upper half ends at 36 pt, between the strokes at
    // 6 and 66 pt. The short one ends near 6 + 10 + 1.2 = 17.2 pt, under the limit of 20. Drawn
    // upside down, the long stroke would be here and reach past 90 pt.
    const QRect top = inkBounds(picture.copy(0, 0, picture.width(), picture.height() / 2));
    EXPECT_LT(top.right(), 3 * 20) << "only the short stroke is in the upper half";
    EXPECT_TRUE(renderSignatureStrokes({}).isNull());
    // Strokes without points make the list non-empty but still leave nothing to measure or draw.
    EXPECT_TRUE(renderSignatureStrokes({{}, {}}).isNull());
}

TEST(SignatureImages, TypedNamesAreTrimmedAndBlankNamesGiveNoPicture)
{
    const QImage plain = renderTypedSignature(QStringLiteral("Ada Lovelace"));
    ASSERT_FALSE(plain.isNull());
    // QImage compares pixel by pixel, so the outer blanks may not even shift the text.
    EXPECT_EQ(renderTypedSignature(QStringLiteral(" \tAda Lovelace  ")), plain);
    EXPECT_TRUE(renderTypedSignature(QStringLiteral("  \t ")).isNull());
    EXPECT_TRUE(renderTypedSignature(QString()).isNull());
    // QString::trimmed() would take the line break too, so it can't stand in for trimSignatureName
    // here.
    EXPECT_EQ(trimSignatureName(QStringLiteral(" a\n ")), QStringLiteral("a\n")) << "line breaks stay";

    const QRect ink = inkBounds(plain);
    const QSizeF points = plain.deviceIndependentSize();
    EXPECT_GT(points.width(), 100);
    // 8 pt is 24 pixels; the 6 pixels taken off allow for glyphs that reach left of their starting
    // point.
    EXPECT_GE(ink.left(), 3 * 8 - 6) << "the text starts about 8 pt in";
    EXPECT_LE(ink.bottom(), plain.height() - 1) << ink.bottom();
    EXPECT_GE(plain.height() - ink.bottom(), 3 * 2) << "room below the text";
}

// A 1000-character name once asked for a picture 146,958 pixels wide, and 32,767 characters for
// 4.7 GB: a long name is drawn whole, only smaller.
TEST(SignatureImages, LongTypedNamesAreDrawnWholeWithinTheSizeCap)
{
    // The case adds a last "Ada" without a line break, so the text ends in ink and not in an empty
    // line.
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("Ada\n");
    const struct {
        const char *name;
        QString text;
        bool legible; // else too small to show anything: a picture all the same
    } cases[] = {
        {"1000 characters", QString(1000, u'W'), true},
        {"200 lines", lines + QStringLiteral("Ada"), true},
        {"32767 characters", QString(32767, u'W'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = renderTypedSignature(c.text);
        ASSERT_FALSE(picture.isNull());
        EXPECT_LE(std::max(picture.width(), picture.height()), kMaxTypedSignatureSide);
        // The longer side has to land within 3 pixels of the cap, which leaves room for rounding
        // but catches a name shrunk more than it needs.
        EXPECT_GE(std::max(picture.width(), picture.height()), kMaxTypedSignatureSide - 3) << "no smaller than needed";
        if (!c.legible)
            continue;
        // The ink reaches along the picture's longer side: the end of the name is there too.
        const QRect ink = inkBounds(picture, 0);
        // The box was taken with a threshold of 0, because strongly shrunk letters may leave only
        // faint pixels. Ink past 95% of the side shows that the end was not cut off.
        if (picture.width() > picture.height())
            EXPECT_GT(ink.right(), picture.width() * 0.95);
        else
            EXPECT_GT(ink.bottom(), picture.height() * 0.95);
    }
}

TEST(SignatureImages, PNGFormReadsBackAsTheSamePicture)
{
    const QImage picture = renderSignatureStrokes({{QPointF(0, 0), QPointF(40, 20)}});
    const std::optional<QByteArray> png = signaturePNGData(picture);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    const QImage back = QImage::fromData(*png, "PNG");
    EXPECT_EQ(back.size(), picture.size());
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(inkBounds(back), inkBounds(picture));
    // A null picture gives no value at all, not empty data.
    EXPECT_FALSE(signaturePNGData(QImage()));
}

TEST_F(SavedSignaturesTest, SevenKeepsLeaveTheSixNewestNewestFirst)
{
    EXPECT_TRUE(loadSavedSignatures().empty());
    std::vector<QByteArray> kept;
    for (int i = 0; i < 7; ++i) {
        // The hues run from 0 to 240 in steps of 40, so the seven pictures have different bytes
        // and can be told apart below.
        kept.push_back(pngOfColour(QColor::fromHsv(i * 40, 200, 200)));
        addSavedSignature(kept.back());
    }
    const std::vector<SavedSignature> list = loadSavedSignatures();
    ASSERT_EQ(list.size(), 6u);
    // Newest first means list[0] is kept[6] and list[5] is kept[1]; kept[0], the oldest, has
    // dropped out.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(list[i].data, kept[6 - i]) << i;

    // An id holds only for the list it was loaded with. Entries from two loads can be matched by
    // their data, not by id.
    const std::vector<SavedSignature> again = loadSavedSignatures();
    EXPECT_EQ(again[0].data, list[0].data);
    EXPECT_NE(again[0].id, list[0].id) << "ids are made afresh";

    storeSavedSignatures({});
    EXPECT_TRUE(loadSavedSignatures().empty());
    EXPECT_TRUE(UserDefaults::standard().objectForKey(kSavedSignaturesKey).isValid()) << "an empty list stays";
}

TEST_F(SavedSignaturesTest, AValueOfTheWrongShapeLoadsAsNothingAndIsReplacedByTheNextKeep)
{
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, {pngOfColour(Qt::red)});
    // This shows that the key is really read, so the empty result below comes from the wrong type
    // and not from a wrong key.
    ASSERT_EQ(loadSavedSignatures().size(), 1u);
    UserDefaults::standard().setString(kSavedSignaturesKey, QStringLiteral("not a list"));
    EXPECT_TRUE(loadSavedSignatures().empty());
    addSavedSignature(pngOfColour(Qt::blue));
    const std::vector<SavedSignature> list = loadSavedSignatures();
    // One entry, not two: neither the string nor the red picture stored before it comes back.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].data, pngOfColour(Qt::blue));
}

TEST_F(SavedSignaturesTest, DamagedDataLoadsButDecodesAsNoPicture)
{
    const QByteArray good = pngOfColour(Qt::green);
    const QByteArray cut = good.left(good.size() / 2);
    // Three kinds of entry: a PNG cut off halfway, bytes with another format's header and nothing
    // valid after it, and a whole PNG. A bad one must not hide the good one behind it.
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, {cut, QByteArray("GIF89a junk"), good});
    const std::vector<SavedSignature> list = loadSavedSignatures();
    ASSERT_EQ(list.size(), 3u) << "the bytes are not checked when loading";
    // Damage shows only on decoding, as a null picture, so whoever uses the image has to test for
    // that.
    EXPECT_TRUE(savedSignatureImage(list[0]).isNull());
    EXPECT_TRUE(savedSignatureImage(list[1]).isNull());
    EXPECT_EQ(savedSignatureImage(list[2]).size(), QSize(8, 4));
}
