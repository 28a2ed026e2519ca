// Text recognition of scanned pages: which recognised pieces are kept and where they land on
// the page, the blocks made of them, and a scanned page made in code recognised in the
// background with its blocks delivered on the main thread.

#include "AnalysisTestSupport.h"

#include "support/AnalysisFixtures.h"
#include "support/EngineFixtures.h"

#include "engine/PageBitmap.h"
#include "engine/PictureScan.h"
#include "engine/TextLayerAnalysis.h"
#include "engine/TextRecognition.h"
#include "platform/dispatch/BackgroundQueue.h"
#include "platform/dispatch/MainQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qmd {
namespace {

using PDFContentAnalyzer::RecognizedPiece;

// Checks how recognised text lines become page blocks, from single pieces up to a whole picture.
// The first two tests feed hand-made lines to recognizedPieces and hand-made pieces to
// ocrComponents, and look at the results at once. The last two run recognizeText, whose completion
// arrives through the main thread's queue, so they must pump that queue with waitFor before
// reading what the completion stored.
RecognizedText recognized(const char *text, double confidence, Rect box)
{
    return RecognizedText{QString::fromUtf8(text), confidence, box};
}

// Waits on the main thread, serving its queue, until the completion has run.
bool waitFor(const bool &done, int milliseconds = 300000)
{
    // The completion runs inside processEvents on this same thread, so a plain bool is enough, and
    // a sleep here instead of event processing would keep it from ever running.
    QDeadlineTimer deadline(milliseconds);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Returning the flag and not the state of the deadline lets a completion that ran in the very
    // last pass still count.
    return done;
}

TEST(TextRecognition, PiecesAreKeptAboveTheThresholdsAndMappedToPageSpace)
{
    // Boxes are fractions of the page measured from its lower left corner: 0.1 * 600 = 60, 0.5 *
    // 800 = 400, 0.2 * 600 = 120 and 0.05 * 800 = 40.
    const Rect page(0, 0, 600, 800);
    struct Case {
        const char *name;
        RecognizedText line;
        // Empty when the line must be dropped.
        std::optional<RecognizedPiece> piece;
    };
    // The pairs close in on each threshold from both sides: confidence 0.3 goes and 0.31 stays, a
    // height of 2 points goes and 2.5 stays.
    const Case cases[] = {
        {"mapped from the lower left", recognized("Total", 0.9, Rect(0.1, 0.5, 0.2, 0.05)),
         RecognizedPiece{QStringLiteral("Total"), Rect(60, 400, 120, 40)}},
        {"confidence 0.3 dropped", recognized("Total", 0.3, Rect(0.1, 0.5, 0.2, 0.05)), std::nullopt},
        {"confidence 0.31 kept", recognized("Total", 0.31, Rect(0.1, 0.5, 0.2, 0.05)),
         RecognizedPiece{QStringLiteral("Total"), Rect(60, 400, 120, 40)}},
        {"2 points high dropped", recognized("low", 0.9, Rect(0.1, 0.5, 0.2, 2.0 / 800)), std::nullopt},
        {"2.5 points high kept", recognized("low", 0.9, Rect(0.1, 0.5, 0.2, 2.5 / 800)),
         RecognizedPiece{QStringLiteral("low"), Rect(60, 400, 120, 2.5)}},
        {"2 points wide dropped", recognized("i", 0.9, Rect(0.1, 0.5, 2.0 / 600, 0.05)), std::nullopt},
        {"trimmed", recognized("  Net total \n", 0.9, Rect(0.1, 0.5, 0.2, 0.05)),
         RecognizedPiece{QStringLiteral("Net total"), Rect(60, 400, 120, 40)}},
        {"blank text dropped", recognized(" \n ", 0.9, Rect(0.1, 0.5, 0.2, 0.05)), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<RecognizedPiece> pieces = PDFContentAnalyzer::recognizedPieces({c.line}, page);
        // Each case passes a single line, so the result has one piece or none; the assertion also
        // guards the access to pieces[0].
        ASSERT_EQ(pieces.size(), c.piece ? 1 : 0);
        if (c.piece) {
            EXPECT_EQ(pieces[0].text, c.piece->text);
            // Sizes such as 2.5 / 800 are multiplied back by the page size, so rounding may leave
            // a tiny difference.
            EXPECT_NEAR(pieces[0].rect.minX(), c.piece->rect.minX(), 1e-9);
            EXPECT_NEAR(pieces[0].rect.minY(), c.piece->rect.minY(), 1e-9);
            EXPECT_NEAR(pieces[0].rect.width(), c.piece->rect.width(), 1e-9);
            EXPECT_NEAR(pieces[0].rect.height(), c.piece->rect.height(), 1e-9);
        }
    }
    // A box that does not start at the origin shifts every piece with it.
    const QList<RecognizedPiece> shifted =
        PDFContentAnalyzer::recognizedPieces({recognized("x", 0.9, Rect(0.5, 0.5, 0.5, 0.5))}, Rect(100, 200, 40, 60));
    ASSERT_EQ(shifted.size(), 1);
    // 100 + 0.5 * 40 = 120 and 200 + 0.5 * 60 = 230; the size is half of 40 by 60.
    EXPECT_EQ(shifted[0].rect, Rect(120, 230, 20, 30));
}

TEST(TextRecognition, PiecesBecomePlainHelveticaBlocks)
{
    QList<EditableComponent> blocks;
    PDFContentAnalyzer::ocrComponents(
        {{QStringLiteral("Tiny"), Rect(72, 700, 30, 2.5)},
         {QStringLiteral("First line"), Rect(72, 600, 200, 20)},
         {QStringLiteral("Second line"), Rect(72, 575, 180, 20)}},
        [&](QList<EditableComponent> made) { blocks = std::move(made); });
    // No waiting here: ocrComponents must call its completion before it returns. The two long
    // lines lie 5 points apart (600 down to 595) and join, while the tiny one is 80 points above
    // them and stays alone.
    ASSERT_EQ(blocks.size(), 2);
    // 0.78 of the 2.5 point height would be 1.95, so the size is held at a minimum of 5.
    EXPECT_EQ(blocks[0].fontSize, 5);
    EXPECT_EQ(blocks[1].text, QStringLiteral("First line\nSecond line"));
    // 0.78 * 20, the height of one line and not of the joined block.
    EXPECT_DOUBLE_EQ(blocks[1].fontSize, 15.6);
    for (const EditableComponent &block : blocks) {
        EXPECT_EQ(block.source(), EditableComponentSource::ocr);
        EXPECT_EQ(block.family, StandardFontFamily::helvetica);
        EXPECT_FALSE(block.isBold || block.isItalic);
        EXPECT_FALSE(block.color);
        EXPECT_TRUE(block.originalFontName.isEmpty());
        // Recognition supplies only text and boxes, so the optional layout values must stay unset.
        EXPECT_FALSE(block.baselineY || block.linePitch);
    }
}

TEST(TextRecognition, AScannedPageIsReadInTheBackgroundAndDeliveredOnTheMainThread)
{
    const QStringList lines = {QStringLiteral("Harbour office notice"), QStringLiteral("Ferries leave at nine"),
                               QStringLiteral("Tickets are sold on board")};
    const test::OpenedPage scanned = test::openPage(test::scannedPagePdf(lines));
    ASSERT_TRUE(scanned);
    // It looks scanned: no text layer, one picture.
    EXPECT_TRUE(PDFContentAnalyzer::textLayerComponents(*scanned.page).isEmpty());
    EXPECT_EQ(PDFContentAnalyzer::imageComponents(*scanned.page).size(), 1);
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*scanned.page, 2400);
    ASSERT_TRUE(bitmap);
    // A deep copy gives the background work pixels of its own, independent of the bitmap object.
    const QImage image = bitmap->image().copy();
    const Rect box = bitmap->box();

    // The completion writes these locals by reference, so the test has to stay in this frame until
    // it has run; done is set last, after the other two hold their values.
    bool done = false;
    bool onMainThread = false;
    QList<EditableComponent> blocks;
    BackgroundQueue::async([image, box, &done, &onMainThread, &blocks] {
        PDFContentAnalyzer::recognizeText(image, box, [&](QList<EditableComponent> made) {
            onMainThread = MainQueue::isMainThread();
            blocks = std::move(made);
            done = true;
        });
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(onMainThread);
    ASSERT_EQ(blocks.size(), 3); // 40 points apart in 20-point type: no paragraph
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const EditableComponent &block = blocks[i];
        // Blocks must come in reading order, top line first.
        EXPECT_EQ(block.text, lines[i]);
        EXPECT_EQ(block.source(), EditableComponentSource::ocr);
        // The capitals stand about 14.6 points above the baseline.
        const double baseline = test::kScannedFirstBaseline - double(i) * test::kScannedLineStep;
        EXPECT_NEAR(block.bounds.minX(), test::kScannedLeft, 2.5);
        EXPECT_NEAR(block.bounds.maxY(), baseline + 15, 2.5);
        // None of the three lines has a letter reaching below the baseline, so the lower edge may
        // sit on it or a few points under it.
        EXPECT_LT(block.bounds.minY(), baseline + 1);
        EXPECT_GT(block.bounds.minY(), baseline - 6);
        EXPECT_NEAR(block.fontSize, 0.78 * block.bounds.height(), 1e-9);
    }
}

// An empty image cannot be recognised, yet the caller must still get its completion, later and
// with an empty list.
TEST(TextRecognition, AFailedRecognitionDeliversNothingOnTheMainQueueAllTheSame)
{
    bool done = false;
    // Still true if the completion were run directly from within recognizeText, which the check in
    // the completion would catch.
    bool insideTheCall = true;
    // Optional, so that an empty list that was delivered differs from no delivery.
    std::optional<QList<EditableComponent>> result;
    PDFContentAnalyzer::recognizeText(QImage(), Rect(0, 0, 612, 792), [&](QList<EditableComponent> made) {
        EXPECT_TRUE(MainQueue::isMainThread());
        EXPECT_FALSE(insideTheCall);
        result = std::move(made);
        done = true;
    });
    insideTheCall = false;
    // No events have been processed since the call, so a completion queued for this thread cannot
    // have run yet.
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitFor(done, 5000));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEmpty());
}

} // namespace
} // namespace qmd
