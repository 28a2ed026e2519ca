// Blank documents: the pattern each style draws (read back from the page content), page
// counts, the preview, what readers see, and the new document of the workspace.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AppState.h"
#include "workspace/NewPDFConfiguration.h"
#include "workspace/PageDrawingContext.h"

#include <QImage>

#include <cmath>

using namespace qmd;
using namespace qmd::test;

namespace {

using Config = NewPDFConfiguration;

// What a page content draws, read back from its operators.
struct Drawing {
    // One "l" operator, from the pen position before it to its end point, with the line width in
    // force at that moment.
    struct Segment {
        Point from;
        Point to;
        double width = 1;
    };
    // Rectangles of the "re" operators, in content order. The paint operator that follows is not
    // looked at.
    std::vector<Rect> filledRects;
    std::vector<Segment> segments;

    // The exact comparison is enough because a vertical line is written with the same x at both
    // ends. Dots are left out, since their y does not change either. Values keep drawing order and
    // repeats, so a test on the list also checks order and count.
    std::vector<double> verticalXs() const
    {
        std::vector<double> xs;
        for (const Segment &s : segments) {
            if (s.from.x == s.to.x && s.from.y != s.to.y)
                xs.push_back(s.from.x);
        }
        return xs;
    }
    // The mirror of verticalXs. A slanted segment would appear in neither list.
    std::vector<double> horizontalYs() const
    {
        std::vector<double> ys;
        for (const Segment &s : segments) {
            if (s.from.y == s.to.y && s.from.x != s.to.x)
                ys.push_back(s.from.y);
        }
        return ys;
    }
    // Round-capped strokes of no length: filled discs as wide as the line.
    std::vector<Segment> dots() const
    {
        std::vector<Segment> found;
        for (const Segment &s : segments) {
            if (s.from == s.to)
                found.push_back(s);
        }
        return found;
    }
};

// PDF operators follow their operands, so numbers pile up until a word arrives and uses them. "0 4
// m 60 4 l" gives one segment from (0, 4) to (60, 4). Transformations are not applied: coordinates
// come back as written.
Drawing readContent(const QByteArray &content)
{
    Drawing drawing;
    std::vector<double> operands;
    Point current;
    double width = 1;
    std::vector<double> savedWidths;
    // simplified() turns line breaks and runs of blanks into single spaces, so the split yields no
    // empty tokens.
    for (const QByteArray &token : content.simplified().split(' ')) {
        bool isNumber = false;
        const double value = token.toDouble(&isNumber);
        if (isNumber) {
            operands.push_back(value);
            continue;
        }
        // Counts back from the last operand: in "10 20 30 40 re" arg(3) is 10 and arg(0) is 40.
        // With too few operands at() throws, and the test fails instead of reading outside the
        // vector.
        const auto arg = [&](size_t i) { return operands.at(operands.size() - 1 - i); };
        if (token == "w")
            width = arg(0);
        else if (token == "q")
            savedWidths.push_back(width);
        else if (token == "Q" && !savedWidths.empty()) {
            // Only the line width is saved and restored, as it is the one part of the graphics
            // state that the tests read.
            width = savedWidths.back();
            savedWidths.pop_back();
        } else if (token == "m")
            current = Point(arg(1), arg(0));
        else if (token == "l") {
            const Point to(arg(1), arg(0));
            drawing.segments.push_back({current, to, width});
            // The end becomes the next start, so a path of several "l" operators gives one segment
            // for each.
            current = to;
        } else if (token == "re")
            drawing.filledRects.push_back(Rect(arg(3), arg(2), arg(1), arg(0)));
        // Cleared after unknown operators too, otherwise the numbers of a colour would stay in the
        // list for the rest of the content.
        operands.clear();
    }
    return drawing;
}

Drawing drawn(const Config &config)
{
    // Draws straight into a context of the page's size, so these tests see the exact numbers
    // without a PDF being written and parsed.
    const Size size = config.pageSize();
    PageDrawingContext context(Rect(0, 0, size.width, size.height));
    config.drawPage(context, size.width, size.height);
    return readContent(context.contentStream());
}

// Puts two ends in ascending order, so a test does not depend on the direction in which a line was
// drawn.
std::pair<double, double> span(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

// from, from + step, ... while within `to` (upwards), or downwards with a negative step.
std::vector<double> series(double from, double to, double step)
{
    // Each value is computed from the start, so rounding errors do not add up. series(90, 20, -8)
    // gives nine values, 90 down to 26, because 18 would pass the limit. The step must not be
    // zero: with equal limits the loop would never end.
    std::vector<double> values;
    for (int i = 0; step > 0 ? from + i * step <= to : from + i * step >= to; ++i)
        values.push_back(from + i * step);
    return values;
}

Config customSize(double width, double height)
{
    // The unit stays at its default, points, and the margins stay at 72 unless the caller changes
    // them.
    Config config;
    config.pageSizePreset = Config::PageSizePreset::custom;
    config.customWidth = width;
    config.customHeight = height;
    return config;
}

void expectValues(const std::vector<double> &actual, const std::vector<double> &expected)
{
    // The assertion leaves only this helper, before the loop could index past the shorter list.
    // The calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << i;
}

TEST(BlankPageDrawing, GridIsAnchoredBottomLeftAndNeverFinerThanFourPoints)
{
    Config config = customSize(100, 60);
    config.marginPreset = Config::MarginPreset::none;
    config.backgroundStyle = Config::BackgroundStyle::grid;
    // Below the floor, so 4 is used: 26 vertical lines from 0 to 100 and 16 horizontal ones from 0
    // to 60. Both edges of the page carry a line.
    config.gridSpacing = 2;
    const Drawing drawing = drawn(config);
    expectValues(drawing.verticalXs(), series(0, 100, 4));
    expectValues(drawing.horizontalYs(), series(0, 60, 4));
    for (const auto &segment : drawing.segments) {
        EXPECT_EQ(segment.width, 0.5);
        // Lines span the content rectangle.
        if (segment.from.x == segment.to.x) {
            EXPECT_EQ(span(segment.from.y, segment.to.y), std::make_pair(0.0, 60.0));
        }
    }

    // With margins the grid starts in the content's lower-left corner and stays inside it.
    config = Config();
    // Starts again from the defaults: A4, margins of 72 and a spacing of 20. The content ends at
    // 523.28, so the last vertical line is at 512 and the next, 532, is dropped. Across the height
    // the last line is at 752, below the edge at 769.89.
    config.backgroundStyle = Config::BackgroundStyle::grid;
    const Drawing a4 = drawn(config);
    expectValues(a4.verticalXs(), series(72, 595.28 - 72, 20));
    expectValues(a4.horizontalYs(), series(72, 841.89 - 72, 20));
}

TEST(BlankPageDrawing, RulesStartOnTheTopMarginLineAndAreNeverCloserThanEightPoints)
{
    Config config = customSize(100, 100);
    config.marginPreset = Config::MarginPreset::custom;
    // Four different margins, so that two sides mixed up would change the expected numbers.
    config.customMarginTop = 10;
    config.customMarginBottom = 20;
    config.customMarginLeft = 5;
    config.customMarginRight = 15;
    config.backgroundStyle = Config::BackgroundStyle::ruled;
    // Raised to the floor of 8, the step used in the expected series.
    config.ruleSpacing = 5;
    const Drawing drawing = drawn(config);
    EXPECT_TRUE(drawing.verticalXs().empty());
    // The first rule is at 100 - 10 = 90 and the last at 26. The next would be 18, below the
    // bottom margin at 20.
    expectValues(drawing.horizontalYs(), series(90, 20, -8));
    for (const auto &segment : drawing.segments) {
        EXPECT_EQ(segment.width, 0.6);
        // From the left margin at 5 to 100 - 15 = 85.
        EXPECT_EQ(span(segment.from.x, segment.to.x), std::make_pair(5.0, 85.0));
    }
}

TEST(BlankPageDrawing, DotsSitOnTheGridPointsOfTheContent)
{
    Config config;
    config.backgroundStyle = Config::BackgroundStyle::dotted;
    const Drawing drawing = drawn(config);
    const auto dots = drawing.dots();
    // 26 columns, the last at 522, and 39 rows, the last at 756: 1014 dots in all.
    const std::vector<double> xs = series(72, 595.28 - 72, 18);
    const std::vector<double> ys = series(72, 841.89 - 72, 18);
    // Must hold before the loops below, which compute an index into dots from both sizes.
    ASSERT_EQ(dots.size(), xs.size() * ys.size());
    // Row by row from the bottom, left to right in a row.
    for (size_t row = 0; row < ys.size(); ++row) {
        for (size_t column = 0; column < xs.size(); ++column) {
            const auto &dot = dots[row * xs.size() + column];
            EXPECT_NEAR(dot.from.x, xs[column], 1e-3);
            EXPECT_NEAR(dot.from.y, ys[row], 1e-3);
            EXPECT_EQ(dot.width, 1.6);
        }
    }
    // Raised to 4 as for the grid. On the whole page that is 149 columns by 211 rows, so 31439
    // dots.
    config.dotSpacing = 1;
    config.marginPreset = Config::MarginPreset::none;
    EXPECT_EQ(drawn(config).dots().size(), series(0, 595.28, 4).size() * series(0, 841.89, 4).size());
}

TEST(BlankPageDrawing, TheBackgroundFillsThePageAndThinContentGetsNoPattern)
{
    // One page size and style, and whether a pattern is expected beside the background.
    struct Case {
        const char *name;
        double width;
        double height;
        Config::BackgroundStyle style;
        bool patterned;
    };
    using S = Config::BackgroundStyle;
    // Normal margins take 144 points off each side.
    for (const Case &c : {Case{"plain", 300, 300, S::plain, false}, Case{"one point wide", 145, 300, S::grid, false},
                          Case{"one point high", 300, 145, S::ruled, false},
                          Case{"two points", 146, 146, S::dotted, true}, Case{"grid", 300, 300, S::grid, true}}) {
        SCOPED_TRACE(c.name);
        Config config = customSize(c.width, c.height);
        // The limit lies between 1 and 2 points of content: 145 - 144 = 1 draws nothing even when
        // the other side still has 156, while 146 - 144 = 2 is enough on both sides.
        config.backgroundStyle = c.style;
        const Drawing drawing = drawn(config);
        // Exactly one rectangle, also on patterned pages: patterns are made of lines only, and the
        // fill ignores the margins.
        ASSERT_EQ(drawing.filledRects.size(), 1u);
        EXPECT_EQ(drawing.filledRects.front(), Rect(0, 0, c.width, c.height));
        EXPECT_EQ(!drawing.segments.empty(), c.patterned);
    }
}

TEST(BlankDocument, PageCountIsClampedToOneToFiveHundred)
{
    // Pairs of the count asked for and the count made, with values on and just beyond both limits.
    for (const auto &[asked, made] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{1, 1}, std::pair{3, 3},
                                      std::pair{500, 500}, std::pair{501, 500}}) {
        SCOPED_TRACE(asked);
        Config config;
        config.pageCount = asked;
        config.backgroundStyle = Config::BackgroundStyle::ruled;
        const auto document = config.makeDocument();
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), made);
        // First and last page; for a document of one page both are the same. Checking the ends
        // keeps the 500-page cases quick.
        for (int i : {0, made - 1}) {
            const Rect box = document->page(i)->bounds(PdfDisplayBox::Media);
            EXPECT_NEAR(box.width(), 595.28, 1e-3);
            EXPECT_NEAR(box.height(), 841.89, 1e-3);
            EXPECT_EQ(document->page(i)->rotation(), 0);
        }
    }
}

TEST(BlankDocument, ASizeThatIsNotANumberMakesNoPagesAndNoPreview)
{
    // NaN fails every ordered comparison, so a clamp cannot be relied on to bring it into range.
    // The document object still exists, but holds none of the four pages asked for.
    Config config = customSize(NAN, 100);
    config.pageCount = 4;
    const auto document = config.makeDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 0);
    EXPECT_EQ(config.previewPage(), nullptr);
}

// Pixel of a page picture at `scale` pixels per point for a point in page space.
QColor pixelAt(const QImage &image, double scale, double pageHeight, Point point)
{
    // Page space has its origin at the bottom left and the image at the top left, so y is flipped.
    // At scale 20 on a page 40 high, (18, 18) is column 360, row 440. A point at y = 0 would fall
    // one row below the image.
    return image.pixelColor(int(point.x * scale), int((pageHeight - point.y) * scale));
}

TEST(BlankDocument, ReadersSeeRoundDotsAndTranslucentLinesInThePatternColour)
{
    // With the default spacing of 18 and no margins, dots lie at 0, 18 and 36 in both directions.
    Config dotted = customSize(40, 40);
    dotted.marginPreset = Config::MarginPreset::none;
    dotted.background = Config::BackgroundKind::black();
    dotted.backgroundStyle = Config::BackgroundStyle::dotted;
    const auto dots = dotted.previewPage();
    ASSERT_TRUE(dots);
    const QImage picture = dots->render(PdfRenderOptions::atScale(20));
    ASSERT_FALSE(picture.isNull());
    // White at alpha 0.35 over black; the dot is 1.6 points wide.
    EXPECT_NEAR(pixelAt(picture, 20, 40, Point(18, 18)).red(), 89, 3);
    // 0.6 from the centre is still inside the radius of 0.8.
    EXPECT_NEAR(pixelAt(picture, 20, 40, Point(18.6, 18)).red(), 89, 3);
    // Each offset of 0.7 is below 0.8, so a square cap would cover this point. The distance from
    // the centre is about 0.99, outside a round one.
    EXPECT_NEAR(pixelAt(picture, 20, 40, Point(18.7, 18.7)).red(), 0, 3) << "a disc, not a square";
    EXPECT_NEAR(pixelAt(picture, 20, 40, Point(9, 9)).red(), 0, 3);

    // With the default spacing of 20, the lines lie at 0, 20 and 40, so x = 20 is on a line and
    // (10, 10) is in the middle of a cell.
    Config grid = customSize(40, 40);
    grid.marginPreset = Config::MarginPreset::none;
    grid.background = Config::BackgroundKind::custom(QColor(255, 255, 204));
    grid.backgroundStyle = Config::BackgroundStyle::grid;
    const QImage lines = grid.previewPage()->render(PdfRenderOptions::atScale(20));
    // Black at alpha 0.25 over light yellow on a line; the yellow between lines.
    const QColor onLine = pixelAt(lines, 20, 40, Point(20, 10));
    // A quarter of black leaves three quarters of the fill: 255 becomes 191 and 204 becomes 153.
    EXPECT_NEAR(onLine.red(), 191, 3);
    EXPECT_NEAR(onLine.blue(), 153, 3);
    EXPECT_EQ(pixelAt(lines, 20, 40, Point(10, 10)), QColor(255, 255, 204));
}

TEST(BlankDocument, OtherReadersDrawTheDotsToo)
{
    Config config = customSize(40, 40);
    config.marginPreset = Config::MarginPreset::none;
    config.backgroundStyle = Config::BackgroundStyle::dotted;
    config.background = Config::BackgroundKind::black();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dots.pdf"));
    // The result is false when the write succeeded, hence ASSERT_FALSE. The last argument equals
    // the number of pages made.
    ASSERT_FALSE(AppState::writeSafely(*config.makeDocument(), path, 1));
    // 1440 dots per inch are 20 pixels per point, so pixelAt takes the same scale as in the test
    // above.
    const ToolResult drawn = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("1440"),
                                                                  QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                                  path, dir.filePath(QStringLiteral("dots"))});
    // A missing tool fails the test; it is not skipped.
    ASSERT_TRUE(drawn.available) << "pdftoppm is needed to see the page as another reader does";
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output.toStdString();
    const QImage picture(dir.filePath(QStringLiteral("dots.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_NEAR(pixelAt(picture, 20, 40, Point(18, 18)).red(), 89, 4);
    EXPECT_NEAR(pixelAt(picture, 20, 40, Point(18.7, 18.7)).red(), 0, 4);
}

TEST(BlankDocument, EveryStyleWritesAFileThatPassesTheCheckWithEachPageItsOwnContent)
{
    QTemporaryDir dir;
    for (auto style : Config::allBackgroundStyles) {
        SCOPED_TRACE(rawValue(style).toStdString());
        Config config;
        config.pageCount = 3;
        config.backgroundStyle = style;
        config.background = Config::BackgroundKind::custom(QColor(20, 40, 90));
        const auto document = config.makeDocument();
        // One file per style, named after its raw value, so no style overwrites another.
        const QString path = dir.filePath(rawValue(style) + QStringLiteral(".pdf"));
        ASSERT_FALSE(AppState::writeSafely(*document, path, 3));
        expectQpdfCheckPasses(path);
        const ToolResult contents = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path,
                                                                       QStringLiteral("pages/*/Contents")});
        ASSERT_TRUE(contents.available);
        // Three different content stream objects.
        QStringList objects;
        // Each object is printed after a header such as "7 0 obj". Collecting the headers gives
        // the numbers of the content streams.
        for (const QByteArray &line : contents.output.split('\n')) {
            if (line.trimmed().endsWith(" 0 obj"))
                objects << QString::fromLatin1(line.trimmed());
        }
        // Pages that shared a stream would show the same header, and the count would fall below 3.
        objects.removeDuplicates();
        EXPECT_EQ(objects.size(), 3) << contents.output.toStdString();
    }
}

TEST(BlankDocument, TheDrawingContextWritesASoundFileThatNeedsNoRepair)
{
    PageDrawingContext context(Rect(0, 0, 200, 100));
    // Mixes a translucent fill with an opaque stroke, and a rectangle with an ellipse and a line,
    // so one file covers several kinds of operator.
    context.setFillColor(QColor(10, 20, 30, 128));
    context.fillRect(Rect(10, 10, 50, 50));
    context.fillEllipse(Rect(100, 20, 40, 20));
    context.setStrokeColor(Qt::red);
    context.moveTo(Point(0, 0));
    context.addLineTo(Point(200, 100));
    context.strokePath();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawn.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(context.pdfData(3));
    // Closed first, because bytes still in the buffer would be missing when qpdf reads the file.
    file.close();
    // Exit code 0: no warnings either, so the cross-reference offsets are right.
    expectQpdfCheckPasses(path);
    // A page without width gives no bytes at all, not a file with an empty page.
    EXPECT_EQ(PageDrawingContext(Rect(0, 0, 0, 100)).pdfData(), QByteArray());
}

TEST(BlankDocument, ThePreviewIsOnePageAsTheDocumentMakesIt)
{
    Config config;
    config.pageSizePreset = Config::PageSizePreset::letter;
    config.orientation = Config::Orientation::landscape;
    config.backgroundStyle = Config::BackgroundStyle::grid;
    const auto preview = config.previewPage();
    ASSERT_TRUE(preview);
    // Letter is 612 by 792 upright; landscape swaps the sides.
    EXPECT_EQ(preview->bounds(PdfDisplayBox::Media), Rect(0, 0, 792, 612));
    const auto document = config.makeDocument();
    // Both pictures come from the same renderer at the same scale, so they can be compared pixel
    // for pixel without a tolerance.
    const QImage expected = document->page(0)->render(PdfRenderOptions::atScale(0.5));
    EXPECT_EQ(preview->render(PdfRenderOptions::atScale(0.5)), expected);
}

class NewDocumentTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the state goes first, while the scripted answers
    // and the files still exist.
    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
};

TEST_F(NewDocumentTest, TheConfigurationBecomesTheWindowsUntitledDocument)
{
    Config config;
    config.pageCount = 3;
    config.pageSizePreset = Config::PageSizePreset::a5;
    state->createNewDocument(config);
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->title(), QStringLiteral("Untitled.pdf"));
    // Nothing has been saved yet, so the tab has a title but no file behind it.
    EXPECT_FALSE(tab->fileURL());
    ASSERT_EQ(tab->pdfDocument()->pageCount(), 3);
    EXPECT_NEAR(tab->pdfDocument()->page(2)->bounds(PdfDisplayBox::Media).width(), 419.53, 1e-3);
    // Three pages are few enough to be made without a question.
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(NewDocumentTest, ManyPagesAskFirstAndAConfigurationWithoutPagesIsRefused)
{
    Config config;
    config.pageCount = 101;
    // Queued before the call, because the question is asked and answered inside createNewDocument.
    ui.alertAnswers.push_back(pressButton(1)); // Cancel
    state->createNewDocument(config);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts.back().messageText, QStringLiteral("Create 101 Pages?"));
    EXPECT_FALSE(state->activeTab());

    // The list of alerts is not cleared, so this refusal is the second entry.
    Config broken = customSize(100, NAN);
    state->createNewDocument(broken);
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts.back().messageText, QStringLiteral("Unable to Create PDF"));
    EXPECT_FALSE(state->activeTab());
}

} // namespace
