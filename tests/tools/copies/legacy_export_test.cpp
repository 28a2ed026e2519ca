// Copies drawn page by page into a new document: each page keeps its size, annotations end up
// in the page, a compressed copy is a picture with its text still findable, and recognition
// runs only on pages with at most eight characters of text.

#include "tools/copies/CopyChecks.h"

#include "platform/pdf/LegacyExport.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/AnalysisFixtures.h"

using namespace qmd;
using namespace qmd::test;

namespace {

// Exercises LegacyExport's three modes, flattened, compressed and searchable, on fixture
// documents. The finished bytes either go through written() to a temporary file that qpdf and the
// poppler tools inspect, or are reopened as a PdfDocument to read page sizes and text. An optional
// request carries a recogniser, which the tests replace to count its calls, and a callback that
// can stop the export before a page. Pictures of the source and the copy are both made by pdftoppm
// here, so differences between renderers play no part.
QString written(const PdfCopyResult &result, const QString &name)
{
    // A missing result is recorded but does not end the test: an empty file is written, and the
    // outside tools then report it.
    EXPECT_TRUE(result.bytes);
    return writeTemp(result.bytes.value_or(QByteArray()), name);
}

TEST(LegacyExport, FlattenedPagesShowTheirAnnotationsWithoutHavingAny)
{
    const QByteArray annotated = annotatedPdf();
    const QString path = written(LegacyExport::write(LegacyExport::Mode::flattened, annotated), QStringLiteral("legacy-flat.pdf"));
    expectQpdfCheckPasses(path);
    const ToolResult json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    ASSERT_TRUE(json.available && json.exitCode == 0);
    EXPECT_FALSE(json.output.contains("/Annots"));
    const QImage copy = renderWithPdftoppm(path, 72);
    const QImage original = renderWithPdftoppm(writeTemp(annotated, QStringLiteral("legacy-annotated.pdf")), 72);
    EXPECT_LT(meanDifference(copy, original), 1.5);
    const ToolResult text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.output.contains("This sentence is highlighted.")) << "drawn text stays text";
}

TEST(LegacyExport, EveryPageKeepsItsOwnSize)
{
    // The first page keeps the fixture's default size, which the expected list gives as 612 × 792.
    QList<PageSpec> pages(3);
    pages[1].width = 300;
    pages[1].height = 200;
    pages[2].width = 842;
    pages[2].height = 595;
    // The third page shows only a 400 × 300 part of its 842 × 595 sheet. The copy's media box must
    // take the size of that visible part, not of the sheet.
    pages[2].cropX = 100;
    pages[2].cropY = 50;
    pages[2].cropWidth = 400;
    pages[2].cropHeight = 300;
    for (LegacyExport::Mode mode : {LegacyExport::Mode::flattened, LegacyExport::Mode::compressed}) {
        const PdfCopyResult result = LegacyExport::write(mode, textPdf(pages));
        ASSERT_TRUE(result.bytes);
        const std::shared_ptr<PdfDocument> copy = PdfDocument::fromData(*result.bytes).document;
        // The loop below asks for pages 0 to 2, so the count must be right first.
        ASSERT_EQ(copy->pageCount(), 3);
        const Size expected[] = {{612, 792}, {300, 200}, {400, 300}};
        for (int i = 0; i < 3; ++i) {
            const Rect box = copy->page(i)->bounds(PdfDisplayBox::Media);
            EXPECT_NEAR(box.width(), expected[i].width, 0.01) << i;
            EXPECT_NEAR(box.height(), expected[i].height, 0.01) << i;
        }
    }
}

TEST(LegacyExport, CompressedPagesArePicturesWithTheirTextInvisibleOverThem)
{
    const QByteArray heavy = pictureHeavyPdf(3);
    const PdfCopyResult result = LegacyExport::write(LegacyExport::Mode::compressed, heavy);
    const QString path = written(result, QStringLiteral("legacy-compressed.pdf"));
    EXPECT_LT(result.bytes->size(), heavy.size());
    expectQpdfCheckPasses(path);
    const ToolResult images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    ASSERT_TRUE(images.available && images.exitCode == 0);
    // One JPEG for each of the three pages.
    EXPECT_EQ(images.output.count(" jpeg "), 3) << images.output.toStdString();
    // A letter page is 612 × 792 points: 612 × 150 / 72 = 1275 and 792 × 150 / 72 = 1650. The two
    // spaces match the column layout of pdfimages' list.
    EXPECT_EQ(images.output.count("1275  1650"), 3) << "150 dpi pictures of the letter pages\n" << images.output.toStdString();
    const std::vector<FoundWord> words = pdftotextWords(path);
    // The first match is enough to show that the hidden text lies where the picture shows it, one
    // inch (72 points) from the left edge.
    const auto found = std::find_if(words.begin(), words.end(), [](const FoundWord &w) { return w.text == QStringLiteral("Picture"); });
    // The iterator is dereferenced next, so a missing word must stop the test.
    ASSERT_NE(found, words.end());
    EXPECT_NEAR(found->xMin, 72, 3);
    EXPECT_LT(meanDifference(renderWithPdftoppm(path, 36), renderWithPdftoppm(writeTemp(heavy, QStringLiteral("legacy-heavy.pdf")), 36)), 6.0);
}

TEST(LegacyExport, RecognitionRunsOnPagesWithAtMostEightCharacters)
{
    struct Case {
        const char *text;
        LegacyExport::Mode mode;
        bool recognised;
    };
    // Both text-bearing modes draw the line between eight and nine characters. Flattening never
    // recognises, even on a page with no text.
    const Case cases[] = {
        {"12345678", LegacyExport::Mode::searchable, true},
        {"123456789", LegacyExport::Mode::searchable, false},
        {"", LegacyExport::Mode::compressed, true},
        {"123456789", LegacyExport::Mode::compressed, false},
        {"", LegacyExport::Mode::flattened, false},
    };
    for (const Case &c : cases) {
        PageSpec page;
        if (*c.text)
            page.lines = {QString::fromLatin1(c.text)};
        int calls = 0;
        PdfCopyRequest request;
        request.recognize = [&](const QImage &image, double ppi) -> std::optional<std::vector<RecognizedText>> {
            ++calls;
            // The resolution depends on the mode, and the recogniser must be told the one its
            // picture was really drawn at.
            const double dpi = c.mode == LegacyExport::Mode::searchable ? LegacyExport::kSearchableDpi : LegacyExport::kCompressedDpi;
            EXPECT_NEAR(ppi, dpi, 0.5);
            // A width that is not whole is rounded up, so the picture covers the full page; at 150
            // dpi, 612 points give exactly 1275 pixels.
            EXPECT_EQ(image.width(), int(std::ceil(612 * dpi / 72)));
            // Widths are fractions of the page: 0.3 of 612 points is about 184 and stays, 0.001 is
            // about 0.6 and is dropped.
            return std::vector<RecognizedText>{{QStringLiteral("Recognised"), 1, Rect(0.2, 0.5, 0.3, 0.03)},
                                              {QStringLiteral("narrow"), 1, Rect(0.2, 0.4, 0.001, 0.03)}};
        };
        const PdfCopyResult result = LegacyExport::write(c.mode, textPdf({page}), request);
        ASSERT_TRUE(result.bytes) << c.text;
        // The same flag decides the calls and the pages given text, because this recogniser
        // returns a usable item each time it is asked.
        EXPECT_EQ(calls, c.recognised ? 1 : 0) << c.text;
        EXPECT_EQ(result.pagesWithRecognizedText, c.recognised ? 1 : 0) << c.text;
        const QString text = PdfDocument::fromData(*result.bytes).document->page(0)->string();
        EXPECT_EQ(text.contains(QStringLiteral("Recognised")), c.recognised) << c.text;
        EXPECT_FALSE(text.contains(QStringLiteral("narrow"))) << "an item a point wide or less adds nothing";
    }
}

TEST(LegacyExport, SearchableScanIsFoundByPdftotextWithTheRealRecogniser)
{
    const QByteArray scan = scannedPagePdf({QStringLiteral("HELLO SCANNED WORLD")});
    // No request is passed, so the export has to find its recogniser itself.
    const PdfCopyResult result = LegacyExport::write(LegacyExport::Mode::searchable, scan);
    EXPECT_EQ(result.pagesWithRecognizedText, 1);
    const QString path = written(result, QStringLiteral("legacy-searchable.pdf"));
    const std::vector<FoundWord> words = pdftotextWords(path);
    QStringList texts;
    for (const FoundWord &w : words)
        texts << w.text;
    // Comparing lists also checks the reading order and that no extra word was added.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("HELLO"), QStringLiteral("SCANNED"), QStringLiteral("WORLD")}));
    // front() on an empty vector is undefined, and the EXPECT above does not stop the test.
    ASSERT_FALSE(words.empty());
    EXPECT_NEAR(words.front().xMin, kScannedLeft, 3);
}

TEST(LegacyExport, NothingToDrawGivesNoCopyAndAStopEndsIt)
{
    EXPECT_FALSE(LegacyExport::write(LegacyExport::Mode::flattened, notAPdf()).bytes);
    EXPECT_FALSE(LegacyExport::write(LegacyExport::Mode::flattened, QByteArray()).bytes);
    PdfCopyRequest request;
    // Page 0 is allowed and page 1 refused, so the stop comes after one page has been let through;
    // even then no partial document is returned.
    request.beforePage = [](int page, int) { return page < 1; };
    const PdfCopyResult stopped = LegacyExport::write(LegacyExport::Mode::flattened, numberedPdf(3), request);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.bytes);
}

} // namespace
