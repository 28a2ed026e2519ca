// The PDF layer's derived copies checked with outside tools: recognised words where
// pdftotext finds them, no annotations left in a flattened copy that still looks the same,
// a compressed copy that is smaller, sound and renderable; and the page-by-page stop.

#include "tools/copies/CopyChecks.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDerivedCopy.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/AnalysisFixtures.h"
#include "support/FixturePdfs.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <cmath>

using namespace qmd;
using namespace qmd::test;

namespace {

// Makes derived copies from fixture documents held in memory and judges them by what other
// programs read from them. A test usually sends source bytes through copyOf, writes the copy to a
// temporary file, lets qpdf check its structure, and then compares words or rendered pictures.
// Tests that need their own recogniser or a page callback fill in the request themselves and call
// writeDerivedCopy directly. Pictures of the source come from renderOurs, which draws the first
// page with or without annotations, and are set against pdftoppm's picture of the copy.
QImage renderOurs(const QByteArray &pdf, bool withAnnotations, int dpi)
{
    const PdfOpenResult opened = PdfDocument::fromData(pdf);
    // A null image makes meanDifference return 255, so a source that cannot be opened fails the
    // closeness checks instead of passing them.
    if (!opened)
        return {};
    // PDF points are 1/72 inch, so 72 dpi is scale 1 and 36 dpi is scale 0.5.
    PdfRenderOptions options = PdfRenderOptions::atScale(dpi / 72.0);
    options.withAnnotations = withAnnotations;
    // RGB32 is also what renderWithPdftoppm returns, and its -singlefile option likewise yields
    // the first page alone.
    return opened.document->page(0)->render(options).convertToFormat(QImage::Format_RGB32);
}

// A result without bytes becomes an empty array, which is how the tests recognise that no copy was
// made. Pass `out` to see the page counts and the cancelled flag as well.
QByteArray copyOf(const QByteArray &source, PdfCopyOption option, PdfCopyResult *out = nullptr)
{
    PdfCopyRequest request;
    request.option = option;
    PdfCopyResult result = writeDerivedCopy(source, request);
    if (out)
        *out = result;
    return result.bytes.value_or(QByteArray());
}

TEST(DerivedCopy, SearchableCopyPutsRecognisedWordsWhereTheScanShowsThem)
{
    const QByteArray scan = scannedPagePdf({QStringLiteral("HELLO SCANNED WORLD")});
    ASSERT_FALSE(scan.isEmpty());
    PdfCopyResult result;
    // No recogniser is set in this request, yet the page must be counted as recognised and given
    // text.
    const QByteArray copy = copyOf(scan, PdfCopyOption::addRecognizedText, &result);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(result.pagesRecognized, 1);
    EXPECT_EQ(result.pagesWithRecognizedText, 1);
    const QString path = writeTemp(copy, QStringLiteral("searchable.pdf"));
    expectQpdfCheckPasses(path);

    // Where the fixture drew each word: its left edge from the font's advances, the capital
    // letters standing on the baseline (pdftotext counts from the top).
    QFont font(QStringLiteral("DejaVu Sans"));
    // Measuring at 100 pixels gives lengths in hundredths of the font size; pointsPerUnit then
    // scales them to the size the fixture used.
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    const double pointsPerUnit = kScannedFontPoints / 100;
    // The fixture's baseline is measured from the bottom of a page 792 points high, so it is
    // turned round to match pdftotext.
    const double baselineFromTop = 792 - kScannedFirstBaseline;
    const double capTop = baselineFromTop - metrics.capHeight() * pointsPerUnit;
    const std::vector<FoundWord> words = pdftotextWords(path);
    const QStringList expected{QStringLiteral("HELLO"), QStringLiteral("SCANNED"), QStringLiteral("WORLD")};
    // The loop uses the index of each found word to read the expected list, so the counts must
    // match before it starts.
    ASSERT_EQ(words.size(), size_t(expected.size()));
    QString before;
    for (size_t i = 0; i < words.size(); ++i) {
        const FoundWord &w = words[i];
        EXPECT_EQ(w.text, expected[int(i)]);
        // `before` holds the earlier words with their spaces, for example "HELLO SCANNED " for the
        // third word, so its advance is the distance from the left margin.
        const double left = kScannedLeft + metrics.horizontalAdvance(before) * pointsPerUnit;
        // The right edge is where the ink ends, not the advance, which may include some blank
        // space after the last letter.
        const double right = left + metrics.tightBoundingRect(expected[int(i)]).right() * pointsPerUnit;
        EXPECT_NEAR(w.xMin, left, 3) << w.text.toStdString();
        EXPECT_NEAR(w.xMax, right, 3) << w.text.toStdString();
        // Middles are compared rather than edges, since pdftotext's box need not have the height
        // of the capitals.
        EXPECT_NEAR((w.yMin + w.yMax) / 2, (capTop + baselineFromTop) / 2, 4) << w.text.toStdString();
        before += expected[int(i)] + QLatin1Char(' ');
    }
    // The words are invisible: the copy looks like the scan.
    const QString scanPath = writeTemp(scan, QStringLiteral("scan.pdf"));
    EXPECT_LT(meanDifference(renderWithPdftoppm(path, 36), renderWithPdftoppm(scanPath, 36)), 0.01);
}

// Pages with more than a few characters of text are left alone; the recogniser is a
// stand-in that counts its calls.
TEST(DerivedCopy, RecognitionRunsOnlyOnPagesWithoutText)
{
    struct Case {
        const char *text;
        int recognised;
    };
    // Eight characters still count as a page without text and nine do not. The last case is 12
    // characters long, but "1234 678" is 8 once the outer blanks are dropped, inner space
    // included.
    for (const Case &c : {Case{"", 1}, Case{"12345678", 1}, Case{"123456789", 0}, Case{"  1234 678  ", 1}}) {
        PageSpec page;
        // An empty string leaves the page with no lines at all, rather than with one empty line.
        if (*c.text)
            page.lines = {QString::fromLatin1(c.text)};
        int calls = 0;
        PdfCopyRequest request;
        request.option = PdfCopyOption::addRecognizedText;
        request.recognize = [&](const QImage &image, double ppi) -> std::optional<std::vector<RecognizedText>> {
            ++calls;
            EXPECT_NEAR(ppi, 220, 0.5);
            EXPECT_EQ(image.width(), 1870) << "612 points at 220 dots per inch";
            // The boxes are fractions of the page. On a page 612 points wide, 0.2 is about 122
            // points and is kept, while 0.001 is about 0.6 points and must be dropped.
            return std::vector<RecognizedText>{{QStringLiteral("Stand-in"), 1, Rect(0.1, 0.5, 0.2, 0.02)},
                                              {QStringLiteral("tiny"), 1, Rect(0.1, 0.4, 0.001, 0.02)}};
        };
        const PdfCopyResult result = writeDerivedCopy(textPdf({page}), request);
        ASSERT_TRUE(result.bytes) << c.text;
        EXPECT_EQ(calls, c.recognised) << c.text;
        EXPECT_EQ(result.pagesRecognized, c.recognised) << c.text;
        EXPECT_EQ(result.pagesWithRecognizedText, c.recognised) << c.text;
        // The copy is opened again from its bytes, so this checks what was written and not what
        // the writer held in memory.
        const QString text = PdfDocument::fromData(*result.bytes).document->page(0)->string();
        EXPECT_EQ(text.contains(QStringLiteral("Stand-in")), c.recognised == 1) << c.text;
        EXPECT_FALSE(text.contains(QStringLiteral("tiny"))) << "a word a point wide or less adds nothing";
    }
}

TEST(DerivedCopy, RecognitionThatFindsNothingAddsNothingAndSaysSo)
{
    PdfCopyRequest request;
    request.option = PdfCopyOption::addRecognizedText;
    // This returns a list that is present but empty, which is a different answer from an empty
    // optional.
    request.recognize = [](const QImage &, double) { return std::optional<std::vector<RecognizedText>>(std::vector<RecognizedText>{}); };
    const QByteArray blank = textPdf({PageSpec{}, PageSpec{}});
    const PdfCopyResult result = writeDerivedCopy(blank, request);
    ASSERT_TRUE(result.bytes);
    // The two counts separate work from outcome: recognition ran on both pages, but neither gained
    // text.
    EXPECT_EQ(result.pagesRecognized, 2);
    EXPECT_EQ(result.pagesWithRecognizedText, 0);
}

TEST(DerivedCopy, FlattenedCopyHasNoAnnotationsAndLooksLikeTheAnnotatedPage)
{
    const QByteArray annotated = annotatedPdf();
    ASSERT_FALSE(annotated.isEmpty());
    const QByteArray copy = copyOf(annotated, PdfCopyOption::burnInAnnotations);
    ASSERT_FALSE(copy.isEmpty());
    const QString path = writeTemp(copy, QStringLiteral("flattened.pdf"));
    expectQpdfCheckPasses(path);
    const ToolResult json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    ASSERT_TRUE(json.available && json.exitCode == 0) << json.output.toStdString();
    // qpdf's JSON lists the objects of the file, so a key left on a page or in the catalogue would
    // appear in this output.
    EXPECT_FALSE(json.output.contains("/Annots"));
    EXPECT_FALSE(json.output.contains("/AcroForm"));

    const QImage flattened = renderWithPdftoppm(path, 72);
    const double toAnnotated = meanDifference(flattened, renderOurs(annotated, true, 72));
    const double toBare = meanDifference(flattened, renderOurs(annotated, false, 72));
    EXPECT_LT(toAnnotated, 1.5);
    // A copy that merely dropped the annotations would look like the bare page and fail here. With
    // a difference of 1.0 to the annotated page, the bare page must differ by more than 3.0.
    EXPECT_GT(toBare, 3 * toAnnotated) << "the annotations are drawn in the page";
    // The page text is still text.
    EXPECT_TRUE(PdfDocument::fromData(copy).document->page(0)->string().contains(QStringLiteral("Annotated fixture page")));
}

TEST(DerivedCopy, CompressedCopyIsSmallerSoundAndStillHasItsText)
{
    const QByteArray heavy = pictureHeavyPdf(3);
    ASSERT_FALSE(heavy.isEmpty());
    const QByteArray copy = copyOf(heavy, PdfCopyOption::compressImages);
    ASSERT_FALSE(copy.isEmpty());
    // The saving has to exceed a quarter: a source of 4,000,000 bytes needs a copy below
    // 3,000,000.
    EXPECT_LT(copy.size(), heavy.size() * 3 / 4);
    const QString path = writeTemp(copy, QStringLiteral("compressed.pdf"));
    expectQpdfCheckPasses(path);
    const QImage rendered = renderWithPdftoppm(path, 36);
    ASSERT_FALSE(rendered.isNull());
    // JPEG changes the pixels and two different renderers are compared, so the limit is 6 levels
    // of 255, far wider than for the invisible text.
    EXPECT_LT(meanDifference(rendered, renderOurs(heavy, true, 36)), 6.0);
    const ToolResult text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_TRUE(text.available && text.exitCode == 0);
    // The words belong to the last of the three pages, so the text must survive to the end of the
    // document.
    EXPECT_TRUE(text.output.contains("Picture page 3"));
}

TEST(DerivedCopy, ASmallPictureIsLeftAsItWas)
{
    const QByteArray source = picturePdf();
    const QByteArray copy = copyOf(source, PdfCopyOption::compressImages);
    // Having nothing to shrink is not a failure: a copy still comes back.
    ASSERT_FALSE(copy.isEmpty());
    // A 120 × 90 picture gains nothing from JPEG: the copy keeps its exact colours.
    const QImage before = renderOurs(source, true, 72), after = renderOurs(copy, true, 72);
    EXPECT_LT(meanDifference(before, after), 0.01);
}

TEST(DerivedCopy, StoppingBeforeAPageWritesNothing)
{
    int asked = 0;
    PdfCopyRequest request;
    request.option = PdfCopyOption::burnInAnnotations;
    request.beforePage = [&](int page, int count) {
        ++asked;
        EXPECT_EQ(count, 5);
        // Pages count from 0, so pages 0 and 1 are allowed and page 2 is refused. That makes three
        // questions, and none may follow the refusal.
        return page < 2;
    };
    const PdfCopyResult result = writeDerivedCopy(numberedPdf(5), request);
    // The flag tells a stop from a failure, as both come back without bytes. The two pages already
    // allowed are not handed out as a partial copy.
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.bytes);
    EXPECT_EQ(asked, 3);
}

TEST(DerivedCopy, DamagedOrEmptyInputGivesNoCopy)
{
    for (const QByteArray &input : {QByteArray(), notAPdf(), truncatedPdf()}) {
        // Each bad input is tried with each of the three options, giving nine combinations.
        for (PdfCopyOption option : {PdfCopyOption::compressImages, PdfCopyOption::addRecognizedText,
                                     PdfCopyOption::burnInAnnotations})
            EXPECT_FALSE(copyOf(input, option).size());
    }
}

} // namespace
