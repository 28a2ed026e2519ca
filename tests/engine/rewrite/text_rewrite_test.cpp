// Text rewrite: a block of page text replaced in the page content, read back by our reader
// and by pdftotext with every other line of the page unchanged; where the new lines go; how
// references find their objects; and every failure giving nothing.

#include "support/EngineFixtures.h"

#include "engine/PDFiumTextRewrite.h"
#include "engine/PDFiumTextRuns.h"
#include "support/FixturePdfs.h"
#include "support/HandWrittenPdf.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace qmd {
namespace {

using PDFiumTextEngine::apply;

// The reference of the run whose trimmed text is `text` (engine run only).
PDFiumTextRef refOf(const QByteArray &pdf, const QString &text, int pageIndex = 0)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return {};
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, pageIndex)) {
        if (run.text.trimmed() == text)
            return {run.text, run.rawBounds};
    }
    ADD_FAILURE() << "no run " << qPrintable(text);
    return {};
}

PDFiumEditRequest requestFor(const QList<PDFiumTextRef> &refs, const QStringList &lines, double originX,
                             double baseline)
{
    PDFiumEditRequest request;
    request.refs = refs;
    request.lines = lines;
    request.originX = originX;
    request.firstBaselineY = baseline;
    request.linePitch = 16;
    return request;
}

// The page's lines as both readers see them.
struct PageLines {
    QStringList ours;
    QStringList poppler;
};
PageLines linesOf(const QByteArray &pdf, int pageIndex = 0)
{
    return {test::textLines(test::platformPageText(pdf, pageIndex)),
            test::textLines(test::popplerPageText(pdf, pageIndex))};
}

// Both readers see exactly `expected` on the page.
void expectPageLines(const QByteArray &pdf, const QStringList &expected, int pageIndex = 0)
{
    const PageLines lines = linesOf(pdf, pageIndex);
    EXPECT_EQ(lines.ours, expected) << "our reader";
    EXPECT_EQ(lines.poppler, expected) << "pdftotext";
}

TEST(TextRewrite, LetterSubjectLineIsRewrittenAndEveryOtherLineStays)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray letter = test::letterPdf();
    const PageLines before = linesOf(letter);
    ASSERT_EQ(before.ours, before.poppler);
    ASSERT_EQ(before.ours.size(), 27);
    const QString subject = QStringLiteral("Re: Delivery of order 4471");
    const qsizetype subjectLine = before.ours.indexOf(subject);
    ASSERT_GE(subjectLine, 0);

    PDFiumEditRequest request = requestFor({refOf(letter, subject)}, {QStringLiteral("Re: Revised delivery, order 4471")},
                                           72, test::kLetterSubjectBaseline);
    request.bold = true;
    const std::optional<QByteArray> out = apply(letter, request);
    ASSERT_TRUE(out);

    QStringList expected = before.ours;
    expected[subjectLine] = QStringLiteral("Re: Revised delivery, order 4471");
    expectPageLines(*out, expected);

    // Written where the old line was, in the bold standard face, once.
    const QList<test::EngineTextObject> objects = test::engineTextObjects(*out, 0);
    const auto rewritten = std::find_if(objects.begin(), objects.end(), [](const test::EngineTextObject &o) {
        return o.text == QStringLiteral("Re: Revised delivery, order 4471");
    });
    ASSERT_NE(rewritten, objects.end());
    EXPECT_FLOAT_EQ(rewritten->matrix.e, 72);
    EXPECT_FLOAT_EQ(rewritten->matrix.f, float(test::kLetterSubjectBaseline));
    EXPECT_EQ(rewritten->fontName, QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(objects.size(), test::engineTextObjects(letter, 0).size());
}

TEST(TextRewrite, EmbeddedFontPageKeepsItsOtherLinesInEveryScript)
{
    QMD_REQUIRE_ENGINE();
    if (test::machineHasFontFamily(QStringLiteral("Arial")) || test::machineHasFontFamily(QStringLiteral("Verdana")))
        GTEST_SKIP() << "this machine has Arial or Verdana of its own";
    const QByteArray page = test::embeddedScriptsPdf();
    ASSERT_FALSE(page.isEmpty());
    const QStringList original = test::embeddedScriptsLines();
    struct Case {
        const char *name;
        int line;
        QString replacement;
        StandardFontFamily family;
        const char *embeddedFont; // the font pdffonts must list as embedded; none for standard fonts
    };
    const Case cases[] = {
        {"Latin line in a standard font", 3, QStringLiteral("With warm regards"), StandardFontFamily::helvetica, nullptr},
        {"Cyrillic line embeds the family's TrueType file", 1, QStringLiteral("Здравствуйте, Анна"),
         StandardFontFamily::helvetica, "ArialMT"},
        {"Japanese line embeds the family's TrueType file", 2, QStringLiteral("大阪の天気は雨でした"),
         StandardFontFamily::verdana, "Verdana"},
        {"Latin text with Greek", 0, QStringLiteral("Αγαπητή κυρία Ivanova,"), StandardFontFamily::helvetica, "ArialMT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PDFiumEditRequest request =
            requestFor({refOf(page, original[c.line])}, {c.replacement}, 72, 700 - 24 * c.line);
        request.family = c.family;
        request.fontSize = 14;
        const std::optional<QByteArray> out = apply(page, request);
        ASSERT_TRUE(out);
        QStringList expected = original;
        expected[c.line] = c.replacement;
        expectPageLines(*out, expected);
        if (c.embeddedFont) {
            const QString fonts = test::fontReport(*out);
            const QRegularExpression embedded(QStringLiteral("%1\\s+CID TrueType\\s+Identity-H\\s+yes")
                                                  .arg(QRegularExpression::escape(QLatin1String(c.embeddedFont))));
            EXPECT_TRUE(fonts.contains(embedded)) << qPrintable(fonts);
        }
    }
}

TEST(TextRewrite, LinesStackDownByThePitchAndBlankEntriesKeepTheirPlace)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::textPdf({{.lines = {"Above", "Old block", "Below"}}});
    PDFiumEditRequest request =
        requestFor({refOf(pdf, QStringLiteral("Old block"))},
                   {QStringLiteral("  First\t"), QStringLiteral(" \u00a0\t"), QStringLiteral("Third")}, 90, 600);
    request.linePitch = 20;
    const std::optional<QByteArray> out = apply(pdf, request);
    ASSERT_TRUE(out);
    const QList<test::EngineTextObject> objects = test::engineTextObjects(*out, 0);
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects[1].text, QStringLiteral("First"));
    EXPECT_FLOAT_EQ(objects[1].matrix.f, 600);
    EXPECT_EQ(objects[2].text, QStringLiteral("Third"));
    EXPECT_FLOAT_EQ(objects[2].matrix.f, 560);
    EXPECT_FLOAT_EQ(objects[2].matrix.e, 90);
}

// Words the user's change pushes past the block's last line take the block's font (that of its
// longest text), not that of a bold run-in heading the block starts with.
TEST(TextRewrite, WordsPushedOntoANewLineTakeTheBlocksFont)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::enginePdf({"BT /F2 12 Tf 72 700 Td (Abstract.) Tj /F7 12 Tf ( A short summary) Tj ET\n"
                                            + test::showText("F7", 12, 72, 686, QStringLiteral("of the work"))});
    PDFiumEditRequest pushed =
        requestFor({refOf(pdf, QStringLiteral("Abstract.")), refOf(pdf, QStringLiteral("A short summary")),
                    refOf(pdf, QStringLiteral("of the work"))},
                   {QStringLiteral("Abstract. A short summary"), QStringLiteral("of the long"), QStringLiteral("work")}, 72,
                   700);
    pushed.linePitch = 14;
    pushed.keepOwnFont = true;
    const std::optional<QByteArray> out = apply(pdf, pushed);
    ASSERT_TRUE(out);
    QMap<QString, QString> fontOf;
    for (const test::EngineTextObject &o : test::engineTextObjects(*out, 0))
        fontOf.insert(o.text.trimmed(), o.fontName);
    EXPECT_EQ(fontOf.value(QStringLiteral("Abstract.")), QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(fontOf.value(QStringLiteral("work")), QStringLiteral("Times-Roman"));
}

TEST(TextRewrite, NoLinesOrOnlyBlankLinesDeleteTheBlock)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::textPdf({{.lines = {"Keep me", "Delete me", "Keep me too"}}});
    for (const QStringList &lines : {QStringList(), QStringList{QStringLiteral(" "), QStringLiteral("\t")}}) {
        SCOPED_TRACE(lines.size());
        const std::optional<QByteArray> out =
            apply(pdf, requestFor({refOf(pdf, QStringLiteral("Delete me"))}, lines, 72, 700));
        ASSERT_TRUE(out);
        expectPageLines(*out, {QStringLiteral("Keep me"), QStringLiteral("Keep me too")});
        EXPECT_EQ(test::engineTextObjects(*out, 0).size(), 2);
    }
}

TEST(TextRewrite, NewLinesTakeTheStackingPlaceOfTheBlock)
{
    QMD_REQUIRE_ENGINE();
    // Eight objects; the block is objects 5 and 6.
    QByteArray content;
    for (int i = 0; i < 8; ++i)
        content += test::showText("F1", 12, 72, 700 - 20 * i, QStringLiteral("Object %1").arg(i));
    const QByteArray pdf = test::enginePdf({content});
    const QList<PDFiumTextRef> block = {refOf(pdf, QStringLiteral("Object 5")), refOf(pdf, QStringLiteral("Object 6"))};
    const PDFiumEditRequest request =
        requestFor(block, {QStringLiteral("New A"), QStringLiteral("New B"), QStringLiteral("New C")}, 72, 600);

    const std::optional<QByteArray> out = apply(pdf, request);
    ASSERT_TRUE(out);
    QStringList order;
    for (const test::EngineTextObject &o : test::engineTextObjects(*out, 0))
        order.append(o.text.trimmed());
    EXPECT_EQ(order, (QStringList{"Object 0", "Object 1", "Object 2", "Object 3", "Object 4", "New A", "New B", "New C",
                                  "Object 7"}));
}

TEST(TextRewrite, AlignmentPlacesTheInkOrTheOrigin)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::textPdf({{.lines = {"Placed"}}});
    struct Case {
        const char *name;
        Qt::Alignment alignment;
        std::optional<double> originX;
        // Which edge of the new object's box (or its origin) lands where.
        enum { inkRight, inkCentre, inkLeft, origin } check;
        double at;
    };
    const Case cases[] = {
        {"right on 500", Qt::AlignRight, std::nullopt, Case::inkRight, 500},
        {"right ignores originX", Qt::AlignRight, 72, Case::inkRight, 500},
        {"centre on 306", Qt::AlignHCenter, std::nullopt, Case::inkCentre, 306},
        {"left at originX 72", Qt::AlignLeft, 72, Case::origin, 72},
        {"justified counts as left", Qt::AlignJustify, 72, Case::origin, 72},
        {"left without originX starts the ink at leftX", Qt::AlignLeft, std::nullopt, Case::inkLeft, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PDFiumEditRequest request = requestFor({refOf(pdf, QStringLiteral("Placed"))}, {QStringLiteral("Wavy Text")}, 0, 500);
        request.originX = c.originX;
        request.alignment = c.alignment;
        request.leftX = 100;
        request.centerX = 306;
        request.rightX = 500;
        const std::optional<QByteArray> out = apply(pdf, request);
        ASSERT_TRUE(out);
        const QList<test::EngineTextObject> objects = test::engineTextObjects(*out, 0);
        ASSERT_EQ(objects.size(), 1);
        const test::EngineTextObject &o = objects[0];
        // "W" starts a little right of the origin, so ink and origin differ.
        EXPECT_GT(o.left - o.matrix.e, 0.1);
        switch (c.check) {
        case Case::inkRight: EXPECT_NEAR(o.right, c.at, 0.01); break;
        case Case::inkCentre: EXPECT_NEAR((o.left + o.right) / 2, c.at, 0.01); break;
        case Case::inkLeft: EXPECT_NEAR(o.left, c.at, 0.01); break;
        case Case::origin: EXPECT_FLOAT_EQ(o.matrix.e, float(c.at)); break;
        }
    }
}

TEST(TextRewrite, ColourIsWrittenOpaqueAndBlackWhenItCannotBe)
{
    struct Case {
        const char *name;
        QColor color;
        std::array<std::uint32_t, 4> components;
    };
    const Case cases[] = {
        {"half red", QColor::fromRgbF(0.5f, 0, 1, 0.5f), {128, 0, 255, 255}},
        {"fully transparent is black", QColor::fromRgbF(1, 0, 0, 0), {0, 0, 0, 255}},
        {"no colour is black", QColor(), {0, 0, 0, 255}},
        {"wide gamut clamps", QColor::fromRgbF(1.2f, -0.2f, 0.2f), {255, 0, 51, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFiumTextEngine::newTextFillComponents(c.color), c.components);
    }
    if (test::engineIsAbsentInThisRun())
        return;
    // And the engine keeps it through the page's regeneration.
    const QByteArray pdf = test::textPdf({{.lines = {"Colour"}}});
    PDFiumEditRequest request = requestFor({refOf(pdf, QStringLiteral("Colour"))}, {QStringLiteral("Colour")}, 72, 700);
    request.color = QColor::fromRgbF(0.5f, 0.2f, 0.8f);
    const std::optional<QByteArray> out = apply(pdf, request);
    ASSERT_TRUE(out);
    const QList<test::EngineTextObject> objects = test::engineTextObjects(*out, 0);
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ((std::array{objects[0].r, objects[0].g, objects[0].b, objects[0].a}), (std::array{128u, 51u, 204u, 255u}));
}

TEST(TextRewrite, ReferencesMatchByTextAndEdgesWithinOnePoint)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Once")) +
                                            test::showText("F1", 12, 72, 600, QStringLiteral("Café"))});
    const PDFiumTextRef once = refOf(pdf, QStringLiteral("Once"));
    const PDFiumTextRef cafe = refOf(pdf, QStringLiteral("Café"));
    const auto moved = [](PDFiumTextRef ref, double dx, double dy, double grow = 0) {
        ref.bounds = Rect(ref.bounds.minX() + dx, ref.bounds.minY() + dy, ref.bounds.width() + grow, ref.bounds.height());
        return ref;
    };
    struct Case {
        const char *name;
        QList<PDFiumTextRef> refs;
        bool found;
    };
    const Case cases[] = {
        {"both lines", {cafe, once}, true},
        {"one object is taken once only", {once, once}, false},
        {"left edge 0.9 off", {moved(cafe, 0.9, 0)}, true},
        {"left edge exactly 1 off", {moved(cafe, 1, 0)}, false},
        {"bottom edge exactly 1 off", {moved(cafe, 0, -1)}, false},
        {"right edge exactly 1 off", {moved(cafe, 0, 0, 1)}, false},
        {"different text", {{QStringLiteral("Cafe"), cafe.bounds}}, false},
        {"canonically equivalent text", {{QStringLiteral("Cafe\u0301"), cafe.bounds}}, true},
        {"no references", {}, true},
    };
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    ASSERT_TRUE(document);
    const EnginePageOwner page = document->loadPage(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QList<EnginePageObject>> objects =
            PDFiumTextEngine::findTextObjects(c.refs, page.get(), document->fn());
        ASSERT_EQ(objects.has_value(), c.found);
        if (objects) {
            EXPECT_EQ(objects->size(), c.refs.size());
        }
        // The rewrite fails exactly when the references are not all found, or there are none
        // (the new word goes between the lines, over neither).
        const std::optional<QByteArray> out = apply(pdf, requestFor(c.refs, {QStringLiteral("New")}, 72, 650));
        EXPECT_EQ(out.has_value(), c.found && !c.refs.isEmpty());
    }
}

// The engine's text page reports no text for a second copy of a text printed over itself, so
// the reader below reports the same text for every object, as an engine without that habit would.
unsigned long reportTwice(EnginePageObject, EngineTextPage, char16_t *buffer, unsigned long bytes)
{
    static const char16_t text[] = u"Twice";
    if (buffer)
        std::copy_n(text, std::min<std::size_t>(sizeof text, bytes) / 2, buffer);
    return sizeof text;
}

TEST(TextRewrite, TextPrintedTwiceTakesBothObjectsAndNoMore)
{
    QMD_REQUIRE_ENGINE();
    PDFiumLibrary::Functions fn = test::engineFunctions();
    fn.textObjGetText = reportTwice;
    const QByteArray pdf = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Twice")) +
                                            test::showText("F1", 12, 72, 700, QStringLiteral("Twice"))});
    const PDFiumTextRef twice = refOf(pdf, QStringLiteral("Twice"));
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf, fn);
    ASSERT_TRUE(document);
    const EnginePageOwner page = document->loadPage(0);
    const std::optional<QList<EnginePageObject>> both = PDFiumTextEngine::findTextObjects({twice, twice}, page.get(), fn);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2);
    EXPECT_NE((*both)[0], (*both)[1]);
    EXPECT_EQ((*both)[0], fn.getObject(page.get(), 0));
    EXPECT_FALSE(PDFiumTextEngine::findTextObjects({twice, twice, twice}, page.get(), fn));
}

TEST(TextRewrite, FailuresGiveNothing)
{
    const QByteArray pdf = test::textPdf({{.lines = {"Only line"}}});
    // The box of "Only line" as the engine reads it (Helvetica 12 at 72, 720).
    const PDFiumTextRef only = test::engineIsAbsentInThisRun() ? PDFiumTextRef{QStringLiteral("Only line"),
                                                                               Rect(72.9, 719.8, 46.7, 8.8)}
                                                               : refOf(pdf, QStringLiteral("Only line"));
    PDFiumEditRequest good = requestFor({only}, {QStringLiteral("Changed")}, 72, 720);
    const std::optional<QByteArray> works = apply(pdf, good);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(works) << "without the engine nothing is rewritten";
        return;
    }
    ASSERT_TRUE(works);

    struct Case {
        const char *name;
        QByteArray bytes;
        PDFiumEditRequest request;
    };
    PDFiumEditRequest negative = good;
    negative.pageIndex = -1;
    PDFiumEditRequest pastEnd = good;
    pastEnd.pageIndex = 1;
    PDFiumEditRequest noRefs = good;
    noRefs.refs.clear();
    PDFiumEditRequest changedText = good;
    changedText.refs = {{QStringLiteral("Only lines"), only.bounds}};
    PDFiumEditRequest unwritable = good;
    unwritable.family = StandardFontFamily::impact;
    unwritable.lines = {QStringLiteral("Ελληνικά")};
    const Case cases[] = {
        {"empty bytes", QByteArray(), good},
        {"not a PDF", test::notAPdf(), good},
        {"page -1", pdf, negative},
        {"page past the end", pdf, pastEnd},
        {"no references", pdf, noRefs},
        {"text changed since it was read", pdf, changedText},
        {"text no installed font can write", pdf, unwritable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "text no installed font can write" && test::machineHasFontFamily("Impact"))
            continue;
        EXPECT_FALSE(apply(c.bytes, c.request));
    }
}

QMD_ENGINE_ABSENT_PASS(TextRewrite)

// Right-to-left words are drawn from the right, as a reader expects a page to hold them: the
// first glyph drawn on the left is a word's last letter, and pdftotext, which puts a page's
// right-to-left runs back into reading order, reads the words as they were typed.
TEST(TextRewrite, RightToLeftWordsAreDrawnFromTheRightAndReadInTheirOrder)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray letter = test::letterPdf();
    const QString subject = QStringLiteral("Re: Delivery of order 4471");
    const QString hebrew = QStringLiteral("שלום עולם");
    const std::optional<QByteArray> out =
        apply(letter, requestFor({refOf(letter, subject)}, {hebrew}, 72, test::kLetterSubjectBaseline));
    ASSERT_TRUE(out);

    // Our reader takes the glyphs as they are drawn, left to right.
    QString drawn;
    for (qsizetype i = hebrew.size() - 1; i >= 0; --i)
        drawn += hebrew.at(i);
    EXPECT_TRUE(test::textLines(test::platformPageText(*out, 0)).contains(drawn));

    const QString path = test::writeTemp(*out, QStringLiteral("right-to-left.pdf"));
    const test::ToolResult read = test::runTool(QStringLiteral("pdftotext"), {"-enc", "UTF-8", path, "-"});
    ASSERT_TRUE(read.available && read.exitCode == 0) << read.output.constData();
    // pdftotext marks the runs it turned with embedding characters.
    const QString text = QString::fromUtf8(read.output).remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
    EXPECT_TRUE(test::textLines(text).contains(hebrew)) << read.output.constData();
}

// A changed line whose font lacks one character keeps that font for every other character:
// only the lacking one is set in the new-text font, drawn in its place on the line, so both
// readers read the line in order and every other line as it was.
TEST(TextRewrite, OnlyWhatTheOwnFontLacksGoesToTheNewTextFont)
{
    QMD_REQUIRE_ENGINE();
    QFile file(test::validFixture(QStringLiteral("letter-cairo-subset-fonts.pdf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray letter = file.readAll();
    const QString old = QStringLiteral("Dear Ms Okafor,"), edited = QStringLiteral("Dear Ms Žofia Okafor,");
    const PageLines before = linesOf(letter);
    ASSERT_TRUE(before.poppler.contains(old));

    PDFiumEditRequest request = requestFor({refOf(letter, old)}, {edited}, 72, 0);
    request.family = StandardFontFamily::times;
    request.keepOwnFont = true;
    const std::optional<QByteArray> out = apply(letter, request);
    ASSERT_TRUE(out);
    QStringList expected = before.poppler;
    expected[expected.indexOf(old)] = edited;
    expectPageLines(*out, expected);

    QString ownFont;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*PDFiumDocument::open(letter), 0))
        if (run.text.trimmed() == old)
            ownFont = run.fontName;
    ASSERT_FALSE(ownFont.isEmpty());
    QMap<QString, QString> fontOf;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*PDFiumDocument::open(*out), 0))
        fontOf.insert(run.text.trimmed(), run.fontName);
    EXPECT_EQ(fontOf.value(QStringLiteral("Dear Ms")), ownFont);
    EXPECT_EQ(fontOf.value(QStringLiteral("ofia Okafor,")), ownFont);
    EXPECT_TRUE(fontOf.contains(QStringLiteral("Ž")));
    EXPECT_NE(fontOf.value(QStringLiteral("Ž")), ownFont);
}

// A word written downward in a vertical font is not set again, which would turn its stacked
// letters into one line across the page; the horizontal line beside it still is, and the word
// can still be deleted.
// A one-page file drawn by `content`, whose resources hold Helvetica (F1), Times (F2), Courier
// (F3) and a graphics state GS1 that sets Courier at 36 points.
QByteArray handWrittenPage(const QByteArray &content)
{
    return test::pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 6 0 R /F3 7 0 R >> /ExtGState << /GS1 << /Font [7 0 R 36] >> >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    });
}

// Whatever way a line is set again, its new words are never drawn over words the edit left:
// "Here" and "'s an old logo" are two pieces of one line that meet, so a longer first word
// can't grow into the second. A word that fits, or one with room behind it, goes through.
TEST(TextRewrite, NewWordsAreNeverDrawnOverWordsTheEditLeft)
{
    QMD_REQUIRE_ENGINE();
    // "Here" is 26.004 points wide in Helvetica at 12.
    const QByteArray pdf = handWrittenPage("BT /F1 12 Tf 72 100 Td (Here) Tj ET\n"
                                           "BT /F1 12 Tf 98.004 100 Td ('s an old logo) Tj ET\n"
                                           "BT /F1 12 Tf 72 150 Td (Heading) Tj ET");
    const PDFiumTextRef first = refOf(pdf, QStringLiteral("Here"));
    const PDFiumTextRef alone = refOf(pdf, QStringLiteral("Heading"));
    struct Case {
        const char *name;
        PDFiumTextRef ref;
        double baseline;
        QString line;
        bool done;
    };
    const Case cases[] = {
        {"a longer first word would run into the second piece", first, 100, QStringLiteral("Hereabouts"), false},
        {"the same length stays in its piece", first, 100, QStringLiteral("Hare"), true},
        {"a shorter word leaves room", first, 100, QStringLiteral("He"), true},
        {"a line of one piece grows into free room", alone, 150, QStringLiteral("Heading of the page"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool keepOwnFont : {true, false}) {
            SCOPED_TRACE(keepOwnFont ? "own font" : "new font");
            PDFiumEditRequest request = requestFor({c.ref}, {c.line}, 72, c.baseline);
            request.keepOwnFont = keepOwnFont;
            const std::optional<QByteArray> out = apply(pdf, request);
            ASSERT_EQ(out.has_value(), c.done);
            if (!out)
                continue;
            const QStringList lines = test::textLines(test::popplerPageText(*out, 0));
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(c.line); }))
                << qPrintable(lines.join(QLatin1Char('|')));
        }
    }
}

// Text whose font a graphics state sets after its Tf is drawn by readers in different faces
// and sizes, so where its words stand can't be told: it isn't set again, in either font, but
// it can still be deleted.
TEST(TextRewrite, WordsInAFontSetByAGraphicsStateAreNotSetAgain)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = handWrittenPage("BT /F1 12 Tf /GS1 gs 72 100 Td (Set in Courier) Tj ET\n"
                                           "BT /F1 12 Tf 72 150 Td (Plain words) Tj ET");
    const PDFiumTextRef statefont = refOf(pdf, QStringLiteral("Set in Courier"));
    const PDFiumTextRef plain = refOf(pdf, QStringLiteral("Plain words"));
    for (const bool keepOwnFont : {true, false}) {
        SCOPED_TRACE(keepOwnFont ? "own font" : "new font");
        PDFiumEditRequest request = requestFor({statefont}, {QStringLiteral("Set in Courier again")}, 72, 100);
        request.keepOwnFont = keepOwnFont;
        EXPECT_FALSE(apply(pdf, request));
        request = requestFor({plain}, {QStringLiteral("Plain words again")}, 72, 150);
        request.keepOwnFont = keepOwnFont;
        EXPECT_TRUE(apply(pdf, request));
    }
    const std::optional<QByteArray> deleted = apply(pdf, requestFor({statefont}, {}, 72, 100));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(test::textLines(test::popplerPageText(*deleted, 0)), QStringList{QStringLiteral("Plain words")});
}

// The engine drops the page's font resources no text of the page uses when it composes words
// in a new font; they are put back, so the page still lists every font it had.
TEST(TextRewrite, WordsSetInANewFontLeaveThePagesOtherFontsListed)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = handWrittenPage("BT /F1 12 Tf 72 100 Td (Only Helvetica is drawn) Tj ET");
    PDFiumEditRequest request =
        requestFor({refOf(pdf, QStringLiteral("Only Helvetica is drawn"))}, {QStringLiteral("Only one font is drawn")}, 72, 100);
    request.keepOwnFont = false;
    const std::optional<QByteArray> out = apply(pdf, request);
    ASSERT_TRUE(out);
    const QStringList before = test::outsideFonts(pdf);
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(test::fontsLost(before, test::outsideFonts(*out)), QStringList());
    EXPECT_EQ(test::textLines(test::popplerPageText(*out, 0)), QStringList{QStringLiteral("Only one font is drawn")});
}

// Lines keep their own font where its resource name is written with escapes (content says
// /F#35, the dictionary's key reads F5), where the font draws its glyphs by procedures
// (Type 3, also where its glyph names say other letters than readers show), or where its CMap
// is a stream (of two-byte codes or one-byte ones): the new words use the font's own codes, and
// no other font joins the page.
TEST(TextRewrite, EscapedNamesAndGlyphProceduresKeepTheirOwnFont)
{
    QMD_REQUIRE_ENGINE();
    // Five box-shaped glyphs, a b e l t, 600 units wide; and a second font of glyph procedures
    // whose glyph names are shapes, which readers show as the letters a and b of its codes.
    QByteArray procs, widths;
    for (const char *glyph : {"a", "b", "e", "l", "t"})
        procs += QByteArray("/") + glyph + " 8 0 R ";
    for (int code = 97; code <= 116; ++code)
        widths += QByteArray(QByteArrayLiteral("abelt").contains(char(code)) ? "600 " : "0 ");
    const QByteArray content = "BT /F4 20 Tf 72 100 Td (table) Tj ET\nBT /F#35 12 Tf 72 150 Td (Heading) Tj ET\n"
                               "BT /F8 20 Tf 72 50 Td (abba) Tj ET";
    const QByteArray pdf = test::pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Font << /F4 5 0 R "
        "/F#35 6 0 R /F8 9 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 600 700] /Resources << >> "
        "/CharProcs 7 0 R /Encoding << /Type /Encoding /Differences [97 /a /b 101 /e 108 /l 116 /t] >> "
        "/FirstChar 97 /LastChar 116 /Widths [" + widths + "] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
        "<< " + procs + ">>",
        "<< /Length 28 >>\nstream\n600 0 d0 50 0 500 700 re f\nendstream",
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 750] /Resources << >> "
        "/CharProcs 10 0 R /Encoding << /Type /Encoding /Differences [97 /square /triangle] >> "
        "/FirstChar 97 /LastChar 98 /Widths [800 800] >>",
        "<< /square 8 0 R /triangle 11 0 R >>",
        "<< /Length 36 >>\nstream\n800 0 d0 50 0 m 750 0 l 400 700 l f\nendstream",
    });
    // Embedded CID fonts whose CMap is a stream of its own rather than the name Identity-H.
    const QByteArray cmapStreams = test::embeddedScriptsPdf(test::CMapKind::stream);
    const QByteArray oneByteCodes = test::embeddedScriptsPdf(test::CMapKind::oneByteStream);
    ASSERT_FALSE(cmapStreams.isEmpty() || oneByteCodes.isEmpty());
    struct Case {
        const char *name;
        const QByteArray &pdf;
        QString old, line;
        double baseline;
    };
    const Case cases[] = {
        {"glyph procedures", pdf, QStringLiteral("table"), QStringLiteral("label"), 100},
        {"an escaped name", pdf, QStringLiteral("Heading"), QStringLiteral("Heading two"), 150},
        {"a CMap stream", cmapStreams, QStringLiteral("Dear Ms Ivanova,"), QStringLiteral("Dear Ms Ivan,"), 700},
        {"a CMap of one-byte codes", oneByteCodes, QStringLiteral("With kind regards"), QStringLiteral("With kind words"),
         628},
        {"glyph names of shapes", pdf, QStringLiteral("abba"), QStringLiteral("abbaba"), 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList fonts = test::outsideFonts(c.pdf);
        PDFiumEditRequest request = requestFor({refOf(c.pdf, c.old)}, {c.line}, 72, c.baseline);
        request.keepOwnFont = true;
        const std::optional<QByteArray> out = apply(c.pdf, request);
        ASSERT_TRUE(out);
        EXPECT_EQ(test::outsideFonts(*out), fonts);
        EXPECT_TRUE(test::textLines(test::popplerPageText(*out, 0)).contains(c.line));
    }
}

// A producer's file whose ToUnicode can't be read: the codes its words show read as the engine
// reads them, so a word retyped from the same letters keeps the line's own font.
TEST(TextRewrite, CodesWhoseFontGivesNoTextAreReadAsTheEngineReadsThem)
{
    QMD_REQUIRE_ENGINE();
    QFile file(test::sharedFixturesDir() + QStringLiteral("/realworld/issue8061.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    const QStringList fonts = test::outsideFonts(pdf);
    PDFiumEditRequest request =
        requestFor({refOf(pdf, QStringLiteral("Factuurdatum:"))}, {QStringLiteral("datum:")}, 72, 700);
    request.keepOwnFont = true;
    const std::optional<QByteArray> out = apply(pdf, request);
    ASSERT_TRUE(out);
    EXPECT_EQ(test::outsideFonts(*out), fonts);
    QStringList texts;
    for (const test::EngineTextObject &o : test::engineTextObjects(*out, 0))
        texts.append(o.text.trimmed());
    EXPECT_TRUE(texts.contains(QStringLiteral("datum:"))) << texts.join(QLatin1Char('|')).toStdString();
}

// A producer's file whose page has no font of the name its text sets (the font sits only on
// the page tree's node, which the page's own resources replace): readers draw its words in a
// stand-in, and a changed word is written under the same name, so it is drawn as its
// neighbours are and no other font joins the page.
TEST(TextRewrite, WordsInAFontThePageLacksStayUnderItsName)
{
    QMD_REQUIRE_ENGINE();
    QFile file(test::sharedFixturesDir() + QStringLiteral("/realworld/issue5954.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    for (const QString &line : {QStringLiteral("Issueue 5954"), QStringLiteral("Iss 5954")}) {
        SCOPED_TRACE(line.toStdString());
        PDFiumEditRequest request = requestFor({refOf(pdf, QStringLiteral("Issue 5954"))}, {line}, 10, 20);
        request.keepOwnFont = true;
        const std::optional<QByteArray> out = apply(pdf, request);
        ASSERT_TRUE(out);
        EXPECT_EQ(test::outsideFonts(*out), test::outsideFonts(pdf));
        QStringList texts;
        for (const test::EngineTextObject &o : test::engineTextObjects(*out, 0))
            texts.append(o.text.trimmed());
        EXPECT_EQ(texts.join(QLatin1Char(' ')).simplified(), line);
    }
}

// A producer's file whose CMap keeps two-byte codes and four-byte ones, and whose font widths
// don't fit its glyphs, put right by the numbers between them: new letters set by the widths
// alone would land on their neighbours, so the words are not set again (the editor then offers
// a cover box, Replace All leaves the match); fewer letters keep the font's own codes.
TEST(TextRewrite, NewLettersAreNotSetOverTheirNeighbours)
{
    QMD_REQUIRE_ENGINE();
    QFile file(test::sharedFixturesDir() + QStringLiteral("/realworld/issue3323.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    const PDFiumTextRef ref = refOf(pdf, QStringLiteral("THAN N"));
    PDFiumEditRequest request = requestFor({ref}, {QStringLiteral("THANAN N")}, 10, 20);
    request.keepOwnFont = true;
    PDFiumEditRefusal why = PDFiumEditRefusal::none;
    EXPECT_FALSE(apply(pdf, request, &why));
    EXPECT_EQ(why, PDFiumEditRefusal::landsOnOther);
    request.onlyMatches = PDFiumEditRequest::Matches{QStringLiteral("THAN"), QStringLiteral("THANAN"),
                                                     Qt::CaseSensitive, Rect(0, 0, 200, 50), {}};
    EXPECT_FALSE(apply(pdf, request));
    // Fewer letters, each where it was, go in, in the font's own codes.
    request = requestFor({ref}, {QStringLiteral("THA N")}, 10, 20);
    request.keepOwnFont = true;
    const std::optional<QByteArray> shorter = apply(pdf, request);
    ASSERT_TRUE(shorter);
    EXPECT_EQ(test::outsideFonts(*shorter), test::outsideFonts(pdf));
}

// A one-line label near the side of a small page: a longer word would run the line past the
// margin its left side keeps, toward or off the page's edge; it is refused (the editor offers a
// cover box, Replace All leaves the match), while a shorter one goes in.
TEST(TextRewrite, WordsDontRunOffThePage)
{
    QMD_REQUIRE_ENGINE();
    QFile file(test::sharedFixturesDir() + QStringLiteral("/realworld/bad-PageLabels.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    const PDFiumTextRef ref = refOf(pdf, QStringLiteral("PDF document with bad Page Labels."));
    const Rect page(0, 0, 200, 50);
    PDFiumEditRequest request = requestFor({ref}, {QStringLiteral("PDF documentnt with bad Page Labels.")}, 10, 20);
    request.keepOwnFont = true;
    request.page = page;
    PDFiumEditRefusal why = PDFiumEditRefusal::none;
    EXPECT_FALSE(apply(pdf, request, &why));
    EXPECT_TRUE(why == PDFiumEditRefusal::doesNotFit || why == PDFiumEditRefusal::offPage) << int(why);
    request.onlyMatches = PDFiumEditRequest::Matches{QStringLiteral("document"), QStringLiteral("documentnt"),
                                                     Qt::CaseSensitive, page, {}};
    EXPECT_FALSE(apply(pdf, request));
    request = requestFor({ref}, {QStringLiteral("PDF doc with bad Page Labels.")}, 10, 20);
    request.keepOwnFont = true;
    request.page = page;
    const std::optional<QByteArray> shorter = apply(pdf, request);
    ASSERT_TRUE(shorter);
    EXPECT_TRUE(test::outsideLayoutText(*shorter, 0).contains(QStringLiteral("PDF doc with bad Page Labels.")));
}

TEST(TextRewrite, WordsWrittenDownwardAreNotSetAgain)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::verticalWordPdf();
    ASSERT_FALSE(pdf.isEmpty());
    const PDFiumTextRef down = refOf(pdf, QStringLiteral("TOWER"));
    EXPECT_GT(down.bounds.height(), 3 * down.bounds.width()); // drawn as stacked letters
    for (const bool keepOwnFont : {true, false}) {
        SCOPED_TRACE(keepOwnFont ? "own font" : "new font");
        PDFiumEditRequest request = requestFor({down}, {QStringLiteral("TOWNS")}, 300, 650);
        request.keepOwnFont = keepOwnFont;
        EXPECT_FALSE(apply(pdf, request));
        request = requestFor({refOf(pdf, QStringLiteral("Tower plan"))}, {QStringLiteral("Tower plan B")}, 72, 700);
        request.keepOwnFont = keepOwnFont;
        const std::optional<QByteArray> across = apply(pdf, request);
        ASSERT_TRUE(across);
        EXPECT_TRUE(test::textLines(test::popplerPageText(*across, 0)).contains(QStringLiteral("Tower plan B")));
    }
    const std::optional<QByteArray> deleted = apply(pdf, requestFor({down}, {}, 300, 650));
    ASSERT_TRUE(deleted);
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(*deleted);
    ASSERT_TRUE(document);
    QStringList left;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, 0))
        left.append(run.text.trimmed());
    EXPECT_EQ(left, QStringList{QStringLiteral("Tower plan")});
}

} // namespace
} // namespace qmd
