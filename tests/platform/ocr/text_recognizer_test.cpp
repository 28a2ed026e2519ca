// Text recognition of page pictures: lines read from a picture made in code, their boxes
// normalised with the origin at the lower left, and refusals.

#include "platform/loader/OnDemandLibrary.h"
#include "platform/ocr/TextRecognizer.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace qmd {
namespace {

// A white 1200 × 800 picture with two lines of black text, 40 pixels high, their baselines at
// y 200 and 500 (from the top), starting at x 100.
QImage twoLinePicture()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(100, 200), QStringLiteral("Harbour office opens at nine"));
    painter.drawText(QPointF(100, 500), QStringLiteral("Bring the signed form"));
    return image;
}

TEST(OcrRecognizer, ReadsLinesWithNormalisedBoxesFromTheLowerLeft)
{
    const std::optional<std::vector<RecognizedText>> lines = recognizeTextLines(twoLinePicture(), 150);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].text.trimmed(), QStringLiteral("Harbour office opens at nine"));
    EXPECT_EQ((*lines)[1].text.trimmed(), QStringLiteral("Bring the signed form"));
    for (const RecognizedText &line : *lines) {
        EXPECT_GT(line.confidence, 0.8);
        EXPECT_LE(line.confidence, 1.0);
        EXPECT_NEAR(line.boundingBox.minX(), 100.0 / 1200, 0.01);
    }
    // The first line's ink runs from about 30 pixels above its baseline at y 200 (from the
    // top) to about 10 below: normalised from the bottom, 0.74 … 0.79.
    const Rect first = (*lines)[0].boundingBox;
    EXPECT_NEAR(first.minY(), 1 - 210.0 / 800, 0.015);
    EXPECT_NEAR(first.maxY(), 1 - 170.0 / 800, 0.015);
    EXPECT_GT((*lines)[0].boundingBox.width(), 0.4);
    EXPECT_LT((*lines)[1].boundingBox.maxY(), 1 - 450.0 / 800);
}

TEST(OcrRecognizer, BlankPicturesGiveNoLinesAndEmptyOnesNoResult)
{
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const std::optional<std::vector<RecognizedText>> lines = recognizeTextLines(blank);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->empty());
    EXPECT_FALSE(recognizeTextLines(QImage()));
}

// Tesseract is opened on the first recognition; when it is missing, recognition gives nothing,
// as when its language data is missing. In a process of its own, where nothing opened it yet.
TEST(OcrRecognizer, WithoutTesseractRecognitionGivesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            redirectOnDemandLibraryForTesting(QStringLiteral("libtesseract.so.5"), QStringLiteral("libqmd-absent.so.0"));
            std::fputs(recognizeTextLines(twoLinePicture(), 150) ? "recognised" : "no result", stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^no result$");
}

} // namespace
} // namespace qmd
