// The decoration settings and their pure functions, as tables: defaults, the typed texts
// each kind checks, page lists, number texts, token expansion and where every run goes.

#include "canvas/StampPreset.h"
#include "tools/DecorationOptions.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qmd;
using Options = DecorationOptions;

namespace {

// Checks DecorationOptions as plain values, with no document opened and no engine called. Small
// tables feed the parsing and text functions, and textRuns then combines those texts with a page
// box into stamp items. An item's placement is one of two forms: a baseline point with an
// alignment for headers, footers and page numbers, or a centre with an angle for watermarks. The
// expected coordinates follow from the box, the default margin of 30 and the text size of 10.
const Rect kLetter(0, 0, 612, 792);

QString textOf(const PDFiumStampItem &item)
{
    return item.text;
}

// Valid only for header, footer and page number items. On a watermark item, which holds a centre
// instead, std::get throws.
const PDFiumStampItem::Baseline &baselineOf(const PDFiumStampItem &item)
{
    return std::get<PDFiumStampItem::Baseline>(item.placement);
}

TEST(DecorationOptions, DefaultsAndRawValues)
{
    const Options options;
    EXPECT_EQ(options.scope, Options::PageScope::all);
    EXPECT_EQ(options.rangeText, QString());
    EXPECT_EQ(options.textSize, 10);
    EXPECT_EQ(options.margin, 30);
    EXPECT_EQ(options.textColor, QColor(Qt::black));
    EXPECT_FALSE(options.bold);
    EXPECT_EQ(options.watermarkText, QStringLiteral("CONFIDENTIAL"));
    EXPECT_EQ(options.watermarkSize, 72);
    EXPECT_EQ(options.watermarkOpacity, 0.2);
    EXPECT_EQ(options.watermarkAngle, 45);
    EXPECT_EQ(options.watermarkColor, QColor(Qt::red));
    EXPECT_FALSE(options.watermarkRepeats);
    // All the header and footer slots start empty, so that kind has nothing to add until the user
    // types something.
    for (const QString &slot : options.typedTexts(Options::Kind::headerFooter))
        EXPECT_TRUE(slot.isEmpty());
    EXPECT_EQ(options.numberFormat, Options::NumberFormat::plain);
    EXPECT_EQ(options.numberPosition, Options::NumberPosition::bottomCenter);
    EXPECT_EQ(options.startNumber, 1);
    EXPECT_EQ(options.batesPrefix, QString());
    EXPECT_EQ(options.batesDigits, 6);

    EXPECT_EQ(fromRawValue<Options::PageScope>(QStringLiteral("range")), Options::PageScope::range);
    EXPECT_EQ(fromRawValue<Options::NumberFormat>(QStringLiteral("pageOfTotal")), Options::NumberFormat::pageOfTotal);
    EXPECT_EQ(fromRawValue<Options::NumberPosition>(QStringLiteral("topLeft")), Options::NumberPosition::topLeft);
    // Names are matched exactly: a capital, a leading space, an empty text and an unknown word all
    // give no value.
    for (const QString &raw : {QStringLiteral("All"), QStringLiteral(" all"), QString(), QStringLiteral("page")})
        EXPECT_FALSE(fromRawValue<Options::PageScope>(raw)) << raw.toStdString();
    // Each position must survive the trip to its stored name and back, which also shows that no
    // two share a name.
    for (const Options::NumberPosition position : allNumberPositions)
        EXPECT_EQ(fromRawValue<Options::NumberPosition>(rawValue(position)), position);
    for (const Options::NumberFormat format : allNumberFormats)
        EXPECT_EQ(fromRawValue<Options::NumberFormat>(rawValue(format)), format);
}

TEST(DecorationOptions, TypedTextsOfEachKind)
{
    Options options;
    options.watermarkText = QStringLiteral("DRAFT");
    options.headerLeft = QStringLiteral("hl");
    options.footerRight = QStringLiteral("fr");
    options.batesPrefix = QStringLiteral("ABC-");
    EXPECT_EQ(options.typedTexts(Options::Kind::watermark), QStringList{QStringLiteral("DRAFT")});
    // The list keeps a place for each slot even when it is empty, with the left header first and
    // the right footer last.
    EXPECT_EQ(options.typedTexts(Options::Kind::headerFooter),
              (QStringList{QStringLiteral("hl"), {}, {}, {}, {}, QStringLiteral("fr")}));
    // A prefix is set throughout, but these formats never print it and so do not hand it over for
    // checking.
    for (const Options::NumberFormat format :
         {Options::NumberFormat::plain, Options::NumberFormat::pageOfTotal, Options::NumberFormat::dashed}) {
        options.numberFormat = format;
        EXPECT_TRUE(options.typedTexts(Options::Kind::pageNumbers).isEmpty()) << rawValue(format).toStdString();
    }
    options.numberFormat = Options::NumberFormat::bates;
    EXPECT_EQ(options.typedTexts(Options::Kind::pageNumbers), QStringList{QStringLiteral("ABC-")});
}

TEST(DecorationOptions, PageListsOnTenPages)
{
    struct Case {
        const char *text;
        // Page indexes counted from zero in rising order, or no value when the text is refused as
        // a whole.
        std::optional<QList<int>> pages;
    };
    // The result is sorted and free of repeats: "5, 1-3, 2" gives the indexes 0, 1, 2 and 4,
    // although page 2 is named twice. Empty entries are passed over, as in "1,,2", but a list with
    // nothing else in it is refused. A plus sign is accepted, while "-3" reads as a range without
    // a start. One bad part spoils the list: "2, 5-12" fails because 12 is beyond the ten pages. A
    // number too large for an integer is refused as well.
    const Case cases[] = {
        {"1-3, 5", QList<int>{0, 1, 2, 4}},
        {"5, 1-3, 2", QList<int>{0, 1, 2, 4}},
        {" 2 - 4 ", QList<int>{1, 2, 3}},
        {"\t7\t", QList<int>{6}},
        {"1,,2", QList<int>{0, 1}},
        {"+2", QList<int>{1}},
        {"10", QList<int>{9}},
        {"4-4", QList<int>{3}},
        {"3-1", std::nullopt},
        {"0", std::nullopt},
        {"11", std::nullopt},
        {"1-2-3", std::nullopt},
        {"-3", std::nullopt},
        {"3-", std::nullopt},
        {"1, x", std::nullopt},
        {"2, 5-12", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {" , ,  ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Options::parsePageRange(QString::fromUtf8(c.text), 10), c.pages) << c.text;
}

TEST(DecorationOptions, NumberTexts)
{
    struct Case {
        Options::NumberFormat format;
        std::int64_t number;
        std::int64_t digits;
        const char *text;
    };
    // Bates digits are a minimum width: 42 is padded to 000042, while 1234567 keeps all seven
    // digits. A negative number becomes zero under Bates but stays -3 in the plain format. Zero
    // digits means no padding, and the width is capped at 12.
    const Case cases[] = {
        {Options::NumberFormat::plain, 7, 6, "7"},
        {Options::NumberFormat::plain, -3, 6, "-3"},
        {Options::NumberFormat::pageOfTotal, 3, 6, "Page 3 of 12"},
        {Options::NumberFormat::dashed, 4, 6, "\u2013 4 \u2013"},
        {Options::NumberFormat::bates, 42, 6, "ABC-000042"},
        {Options::NumberFormat::bates, 1234567, 6, "ABC-1234567"},
        {Options::NumberFormat::bates, 0, 6, "ABC-000000"},
        {Options::NumberFormat::bates, -5, 6, "ABC-000000"},
        {Options::NumberFormat::bates, 42, 0, "ABC-42"},
        {Options::NumberFormat::bates, 42, 12, "ABC-000000000042"},
        // A count the sheet never offers still builds a bounded text.
        {Options::NumberFormat::bates, 42, 1'000'000'000, "ABC-000000000042"},
    };
    for (const Case &c : cases) {
        Options options;
        options.numberFormat = c.format;
        options.batesPrefix = QStringLiteral("ABC-");
        options.batesDigits = c.digits;
        // The total of 12 shows up only in the "Page 3 of 12" form.
        EXPECT_EQ(options.numberText(c.number, 12), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(DecorationOptions, TokenExpansion)
{
    // Formatted by a shared helper, so the table holds on whatever day the test runs.
    const QString today = mediumDate(QDate::currentDate());
    struct Case {
        const char *text;
        const char *title;
        QString expected;
    };
    // Tokens are replaced in a single pass, so a title that itself reads "{page} of {date}" is
    // inserted as it stands. In "{pages}{page}{page}" the values 12, 3 and 3 join to "1233". Names
    // are case sensitive, and a brace that is never closed stays as typed.
    const Case cases[] = {
        {"Page {page} of {pages}", "Report", QStringLiteral("Page 3 of 12")},
        {"{pages}{page}{page}", "Report", QStringLiteral("1233")},
        {"{title} – {date}", "Report", QStringLiteral("Report – ") + today},
        {"{title}", "{page} of {date}", QStringLiteral("{page} of {date}")},
        {"{Page} {title", "Report", QStringLiteral("{Page} {title")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Options::substituteTokens(QString::fromUtf8(c.text), 3, 12, QString::fromUtf8(c.title)), c.expected)
            << c.text;
}

TEST(DecorationOptions, HeaderAndFooterSlots)
{
    Options options;
    options.headerLeft = QStringLiteral("Left {page}");
    options.headerCenter = QStringLiteral("   ");
    options.headerRight = QStringLiteral("{title}");
    options.footerLeft = QStringLiteral(" {page} ");
    options.footerCenter = QStringLiteral("\t");
    options.footerRight = QStringLiteral("Page {page} of {pages}");
    options.bold = true;
    options.textColor = Qt::blue;
    // The box does not start at the origin, so a calculation that ignored its offset would show.
    // Its right edge is 610 and its top 820.
    const Rect box(10, 20, 600, 800);
    // Page index 2 prints as 3. The ordinal of 0 plays no part in these texts, which number by the
    // page's place in the document.
    const QList<PDFiumStampItem> runs = options.textRuns(Options::Kind::headerFooter, 2, 0, 12, QStringLiteral(""), box);
    // The title is empty and the centre slots blank: three slots give nothing.
    ASSERT_EQ(runs.size(), 3);
    struct Expected {
        const char *text;
        double x, y;
        Qt::Alignment alignment;
    };
    // Left is 10 + 30 = 40 and right is 610 - 30 = 580. The footer's baseline is 20 + 30 = 50, and
    // the header's is 820 - 30 - 10 = 780, lowered by the text size as well. Spaces around a text
    // that is not blank are kept, hence " 3 ".
    const Expected expected[] = {
        {"Left 3", 40, 780, Qt::AlignLeft},
        {" 3 ", 40, 50, Qt::AlignLeft},
        {"Page 3 of 12", 580, 50, Qt::AlignRight},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(textOf(runs[i]), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(baselineOf(runs[i]).x, expected[i].x) << expected[i].text;
        EXPECT_EQ(baselineOf(runs[i]).y, expected[i].y) << expected[i].text;
        EXPECT_EQ(baselineOf(runs[i]).alignment, expected[i].alignment) << expected[i].text;
        EXPECT_EQ(runs[i].fontSize, 10);
        EXPECT_TRUE(runs[i].bold);
        EXPECT_FALSE(runs[i].italic);
        EXPECT_EQ(runs[i].family, StandardFontFamily::helvetica);
        EXPECT_EQ(runs[i].color, QColor(Qt::blue));
        EXPECT_EQ(runs[i].alpha, 1.0);
    }
    options.headerCenter = QStringLiteral("Mid");
    // The left header still comes first, so the new centre text is the second item. Its x is the
    // middle of the box, 10 + 300 = 310.
    const QList<PDFiumStampItem> withCentre = options.textRuns(Options::Kind::headerFooter, 0, 0, 1, {}, box);
    ASSERT_GE(withCentre.size(), 2);
    EXPECT_EQ(textOf(withCentre[1]), QStringLiteral("Mid"));
    EXPECT_EQ(baselineOf(withCentre[1]).x, 310);
    EXPECT_EQ(baselineOf(withCentre[1]).alignment, Qt::AlignHCenter);
}

TEST(DecorationOptions, PageNumberPositionsAndNumbering)
{
    struct Case {
        Options::NumberPosition position;
        double x, y;
        Qt::Alignment alignment;
    };
    // On a page of 612 by 792 the centre is 306 and the right edge less the margin is 582. The top
    // baseline is 792 - 30 - 10 = 752, which leaves room for the text's height below the margin.
    const Case cases[] = {
        {Options::NumberPosition::bottomCenter, 306, 30, Qt::AlignHCenter},
        {Options::NumberPosition::bottomRight, 582, 30, Qt::AlignRight},
        {Options::NumberPosition::bottomLeft, 30, 30, Qt::AlignLeft},
        {Options::NumberPosition::topCenter, 306, 752, Qt::AlignHCenter},
        {Options::NumberPosition::topRight, 582, 752, Qt::AlignRight},
        {Options::NumberPosition::topLeft, 30, 752, Qt::AlignLeft},
    };
    for (const Case &c : cases) {
        Options options;
        options.numberPosition = c.position;
        const QList<PDFiumStampItem> runs = options.textRuns(Options::Kind::pageNumbers, 0, 0, 1, {}, kLetter);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(baselineOf(runs[0]).x, c.x) << rawValue(c.position).toStdString();
        EXPECT_EQ(baselineOf(runs[0]).y, c.y) << rawValue(c.position).toStdString();
        EXPECT_EQ(baselineOf(runs[0]).alignment, c.alignment) << rawValue(c.position).toStdString();
    }

    // Selected pages 2, 7 and 9 are numbered from the start number by their place in the
    // selection; page of total always counts the whole document.
    Options options;
    options.startNumber = 5;
    options.numberFormat = Options::NumberFormat::pageOfTotal;
    // The same pages as indexes counted from zero.
    const int selected[] = {1, 6, 8};
    for (int ordinal = 0; ordinal < 3; ++ordinal) {
        const QList<PDFiumStampItem> runs =
            options.textRuns(Options::Kind::pageNumbers, selected[ordinal], ordinal, 20, {}, kLetter);
        ASSERT_EQ(runs.size(), 1);
        // The ordinal is added to the start number, so the three pages read 5, 6 and 7 of 20,
        // whatever their index.
        EXPECT_EQ(textOf(runs[0]), QStringLiteral("Page %1 of 20").arg(5 + ordinal));
    }
}

TEST(DecorationOptions, OneCentredWatermarkAlwaysGivesOneItem)
{
    Options options;
    // A blank text still gives an item here, unlike the repeated form. Refusing it is left to the
    // caller that applies the decoration.
    for (const QString &text : {QStringLiteral("CONFIDENTIAL"), QStringLiteral("   ")}) {
        options.watermarkText = text;
        // The box is far smaller than the text, and the single watermark is still placed at its
        // centre, 5 and 5.
        const QList<PDFiumStampItem> runs = options.textRuns(Options::Kind::watermark, 0, 0, 1, {}, Rect(0, 0, 10, 10));
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].text, text) << "the text goes as typed";
        const auto &centred = std::get<PDFiumStampItem::Centered>(runs[0].placement);
        EXPECT_EQ(centred.point.x, 5);
        EXPECT_EQ(centred.point.y, 5);
        EXPECT_EQ(centred.degrees, 45);
        EXPECT_EQ(runs[0].fontSize, 72);
        EXPECT_EQ(runs[0].alpha, 0.2);
        // Watermarks are bold even though the bold setting is off by default.
        EXPECT_TRUE(runs[0].bold);
        EXPECT_EQ(runs[0].color, QColor(Qt::red));
    }
}

TEST(DecorationOptions, RepeatedWatermarkTiles)
{
    Options options;
    options.watermarkRepeats = true;
    // The spaces around the word are there to be trimmed: each tile below must read "SECRET"
    // alone.
    options.watermarkText = QStringLiteral("  SECRET ");
    options.watermarkSize = 20;

    // A side of 20 in either direction, or in both, is too small for tiling and gives no items.
    for (const Rect &small : {Rect(0, 0, 20, 500), Rect(0, 0, 500, 20), Rect(0, 0, 20, 20)})
        EXPECT_TRUE(options.textRuns(Options::Kind::watermark, 0, 0, 1, {}, small).isEmpty());
    Options blank = options;
    blank.watermarkText = QStringLiteral(" \t ");
    EXPECT_TRUE(blank.textRuns(Options::Kind::watermark, 0, 0, 1, {}, kLetter).isEmpty());
    Options zeroSize = options;
    // Rows lie five text sizes apart, so with a size of zero the next row would never move on.
    zeroSize.watermarkSize = 0;
    EXPECT_TRUE(zeroSize.textRuns(Options::Kind::watermark, 0, 0, 1, {}, kLetter).isEmpty())
        << "a zero size must not tile forever";

    // Without a turn the rows are level, so the positions can be compared directly by their x and
    // y.
    options.watermarkAngle = 0;
    const QList<PDFiumStampItem> runs = options.textRuns(Options::Kind::watermark, 0, 0, 1, {}, kLetter);
    ASSERT_GT(runs.size(), 10);
    const double width = helveticaBoldWidth(QStringLiteral("SECRET"), 20);
    // The distance between copies in a row is the width of the word plus a gap of 60 at this size.
    const double step = width + 60;
    QList<double> rowYs;
    for (const PDFiumStampItem &run : runs) {
        EXPECT_EQ(run.text, QStringLiteral("SECRET"));
        const Point p = std::get<PDFiumStampItem::Centered>(run.placement).point;
        // A centre may lie up to half a word's width beyond the left or right edge, and up to one
        // text size beyond the bottom or top, so that tiles cut by the edge are included.
        EXPECT_GE(p.x, -width / 2);
        EXPECT_LE(p.x, 612 + width / 2);
        EXPECT_GE(p.y, -20);
        EXPECT_LE(p.y, 792 + 20);
        // Items come row by row, so comparing with the last recorded height is enough to find
        // where a new row starts.
        if (rowYs.isEmpty() || std::abs(rowYs.back() - p.y) > 1e-6)
            rowYs << p.y;
    }
    // Horizontal rows 5 sizes apart, produced bottom to top.
    for (qsizetype i = 1; i < rowYs.size(); ++i)
        EXPECT_NEAR(rowYs[i] - rowYs[i - 1], 100, 1e-6);
    // Within a row copies are one step apart; neighbouring rows are shifted by half a step.
    const auto xsOfRow = [&](double y) {
        QList<double> xs;
        for (const PDFiumStampItem &run : runs) {
            const Point p = std::get<PDFiumStampItem::Centered>(run.placement).point;
            if (std::abs(p.y - y) < 1e-6)
                xs << p.x;
        }
        return xs;
    };
    const QList<double> row0 = xsOfRow(rowYs[0]), row1 = xsOfRow(rowYs[1]);
    // Both rows are checked for enough copies before they are indexed below.
    ASSERT_GE(row0.size(), 2);
    ASSERT_GE(row1.size(), 1);
    EXPECT_NEAR(row0[1] - row0[0], step, 1e-6);
    // A shifted row may begin on either side of the row below it, or some whole steps away. Taking
    // the remainder removes those steps, so a distance of 1.5 steps also leaves half a step.
    EXPECT_NEAR(std::fmod(std::abs(row1[0] - row0[0]), step), step / 2, 1e-6);
}

} // namespace
