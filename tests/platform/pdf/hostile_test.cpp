// Damaged and malicious files: each opens to a document or a clear refusal, and whatever
// opened renders, gives its text and saves without crashing or hanging.
#include "PdfTestSupport.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfOutline.h"
#include "support/SharedFixtures.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace qmd;
using namespace qmd::test;

namespace {

// Enough pages to reach the damage without turning a huge file into a long test.
constexpr int kPagesPerFile = 25;

void exercise(PdfDocument &doc)
{
    const int count = std::min(doc.pageCount(), kPagesPerFile);
    for (int i = 0; i < count; ++i) {
        auto page = doc.page(i);
        if (!page)
            continue;
        (void)page->render(PdfRenderOptions::atScale(0.25));
        (void)page->string();
        (void)page->bounds(PdfDisplayBox::Crop);
    }
    (void)doc.outlineRoot();
    (void)doc.documentAttributes();
    // What opened can be saved, pages kept in number (an unreadable page stays blank).
    const auto bytes = doc.dataRepresentation();
    ASSERT_TRUE(bytes.has_value());
    PdfOpenResult again = PdfDocument::fromData(*bytes);
    ASSERT_TRUE(again) << again.failureReason.toStdString();
    EXPECT_EQ(again.document->pageCount(), doc.pageCount());
}

} // namespace

static std::vector<std::string> hostilePaths()
{
    std::vector<std::string> paths;
    for (const QString &path : hostileFixtures())
        paths.push_back(path.toStdString());
    return paths;
}

class PdfHostileFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(PdfHostileFiles, OpenToAValueOrARefusal)
{
    const QString path = QString::fromStdString(GetParam());
    PdfOpenResult result = PdfDocument::open(path);
    if (!result) {
        EXPECT_FALSE(result.failureReason.isEmpty());
        return;
    }
    PdfDocument &doc = *result.document;
    if (doc.isLocked())
        (void)doc.unlock(QStringLiteral("guess"));
    if (!doc.isLocked())
        exercise(doc);
}

INSTANTIATE_TEST_SUITE_P(PdfShared, PdfHostileFiles, ::testing::ValuesIn(hostilePaths()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             QString name = QFileInfo(QString::fromStdString(info.param)).fileName();
                             for (QChar &c : name) {
                                 if (!c.isLetterOrNumber())
                                     c = QLatin1Char('_');
                             }
                             return name.toStdString();
                         });

TEST(PdfValidFiles, SharedValidFixturesOpenRenderAndSave)
{
    const struct {
        const char *name;
        const char *password;
    } files[] = {
        {"11-pages-with-labels.pdf", ""},
        {"V4-aes.pdf", ""},
        {"annotations-rotated-90.pdf", ""},
        {"appearances-1.pdf", ""},
        {"enc-XI-R6,V5,U=view,O=master.pdf", "view"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        PdfOpenResult r = PdfDocument::open(validFixture(QString::fromUtf8(f.name)));
        ASSERT_TRUE(r) << r.failureReason.toStdString();
        if (r.document->isLocked()) {
            ASSERT_TRUE(r.document->unlock(QString::fromUtf8(f.password)));
        }
        ASSERT_GT(r.document->pageCount(), 0);
        for (int i = 0; i < r.document->pageCount(); ++i)
            EXPECT_FALSE(r.document->page(i)->render(PdfRenderOptions::atScale(0.5)).isNull());
        const auto bytes = r.document->dataRepresentation();
        ASSERT_TRUE(bytes);
        auto again = openBytes(*bytes);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pageCount(), r.document->pageCount());
    }
    EXPECT_EQ(PdfDocument::open(validFixture(QStringLiteral("11-pages-with-labels.pdf"))).document->pageCount(), 11);
}

TEST(PdfHostileInline, SizesAFileControlsAreBounded)
{
    // A page as large as the format allows, an image claiming billions of pixels, an
    // annotation rectangle far beyond the page and arrays nested deeper than any reader goes.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += '[';
    for (int i = 0; i < 5000; ++i)
        deep += ']';
    const QByteArray bytes = rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R "
        "/Resources << /XObject << /Huge 5 0 R >> >> /Annots [7 0 R] >>",
        rawStream("", "q 14400 0 0 14400 0 0 cm /Huge Do Q"),
        rawStream("/Type /XObject /Subtype /Image /Width 200000 /Height 200000 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /Filter /FlateDecode",
                  QByteArray::fromHex("789c030000000001")),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Deep " + deep + " >>",
        "<< /Type /Annot /Subtype /Square /Rect [-1e30 -1e30 1e30 1e30] /C [1 0 0] >>",
    });
    auto doc = openBytes(bytes);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 2);
    auto huge = doc->page(0);
    EXPECT_EQ(huge->bounds(PdfDisplayBox::Media), Rect(0, 0, 14400, 14400));
    EXPECT_TRUE(huge->render(PdfRenderOptions::atScale(1)).isNull()); // 207 million pixels: refused
    EXPECT_EQ(huge->thumbnail(QSize(256, 256)).size(), QSize(256, 256));
    EXPECT_EQ(huge->string(), QString());
    (void)huge->annotations();
    EXPECT_FALSE(doc->page(1)->render(PdfRenderOptions::atScale(1)).isNull());
    const auto written = doc->dataRepresentation();
    ASSERT_TRUE(written);
    EXPECT_EQ(openBytes(*written)->pageCount(), 2);
}

// A page tree's /Count is only the file's claim: two billion pages for one once ran the
// program out of memory before a page was drawn.
TEST(PdfHostileInline, PageCountIsThePagesTheTreeHolds)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    const struct {
        const char *what;
        QList<QByteArray> objects;
        int pages;
    } cases[] = {
        {"two billion claimed", {"<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>", page}, 1},
        {"one too many claimed", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", page, page}, 2},
        {"a node claiming a million", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1000002 >>", page,
                                       "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1000000 >>", page}, 2},
        {"the tree inside itself", {"<< /Type /Pages /Kids [3 0 R 2 0 R 2 0 R] /Count 1000000 >>", page}, 1},
        {"the claim is true", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page}, 2},
        // No tree at all: the catalog's /Pages is an untyped page (more below).
        {"the catalog points at an untyped page", {"<< /MediaBox [0 0 612 792] >>"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = openBytes(rawPdf(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>"} + c.objects));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pageCount(), c.pages);
        ASSERT_TRUE(doc->page(0));
        EXPECT_FALSE(doc->page(0)->render(PdfRenderOptions::atScale(0.25)).isNull());
        const auto written = doc->dataRepresentation();
        ASSERT_TRUE(written);
        EXPECT_EQ(openBytes(*written)->pageCount(), c.pages);
    }
}

// A catalog whose /Pages is the page itself once opened as a document of no pages, with no
// reason given; other readers show its one page.
TEST(PdfHostileInline, ACatalogPointingStraightAtAPageOpensWithThatPage)
{
    auto doc = openBytes(pagesIsThePagePdf());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(doc->page(0)->string().trimmed(), QStringLiteral("Lone page"));
    const auto written = doc->dataRepresentation();
    ASSERT_TRUE(written);
    const QString path = writeTemp(*written, QStringLiteral("lone-page.pdf"));
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(check.available);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const ToolResult pages = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    EXPECT_EQ(pages.output.trimmed(), QByteArray("1"));
}

TEST(PdfHostileInline, LoopsInPageTreeAndOutlineEnd)
{
    const QByteArray bytes = rawPdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        rawStream("", "BT /F1 12 Tf 72 720 Td (Loop) Tj ET"),
        "<< /Type /Outlines /First 6 0 R /Last 6 0 R >>",
        "<< /Title (Again) /Parent 5 0 R /Next 6 0 R /First 6 0 R >>",
    });
    PdfOpenResult r = PdfDocument::fromData(bytes);
    ASSERT_TRUE(r) << r.failureReason.toStdString();
    PdfDocument &doc = *r.document;
    // The tree claims two pages; its second kid is the tree itself, which is no page: the
    // document has the one page it holds.
    ASSERT_EQ(doc.pageCount(), 1);
    ASSERT_TRUE(doc.page(0));
    EXPECT_FALSE(doc.page(0)->render(PdfRenderOptions::atScale(0.5)).isNull());
    // The item that is its own next sibling and its own first child is listed once, alone.
    const auto outline = doc.outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->numberOfChildren(), 1);
    EXPECT_EQ(outline->child(0)->label(), QStringLiteral("Again"));
    EXPECT_EQ(outline->child(0)->numberOfChildren(), 0);
    EXPECT_TRUE(doc.dataRepresentation().has_value());
}

TEST(PdfHostileInline, PageTreeCountsThatLieAreCountedFromTheTree)
{
    // A count far beyond the objects the file holds once asked for room for billions of
    // pages; a negative count, or one that is no number, gave a document without pages.
    const QByteArray counts[] = {"9999999999", "-3", "6 0 R"};
    for (const QByteArray &count : counts) {
        SCOPED_TRACE(count.toStdString());
        const QByteArray bytes = rawPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count " + count + " >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>",
            rawStream("", "BT /F1 24 Tf 72 700 Td (One) Tj ET"),
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
            rawStream("", "not a number"),
            "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 400000 >>",
            "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 612 792] /Contents 9 0 R /Resources 5 0 R >>",
            rawStream("", "BT /F1 24 Tf 72 700 Td (Two) Tj ET"),
        });
        auto doc = openBytes(bytes);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pageCount(), 2);
        ASSERT_TRUE(doc->page(1));
        EXPECT_EQ(doc->page(1)->string().trimmed(), QStringLiteral("Two"));
        EXPECT_FALSE(doc->page(1)->render(PdfRenderOptions::atScale(0.25)).isNull());
        const auto written = doc->dataRepresentation();
        ASSERT_TRUE(written);
        auto again = openBytes(*written);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pageCount(), 2);
    }
}

// Opening takes the count the page tree states; whether its last page is there is found on a
// worker. A count found wrong there is put right without anyone asking for it, the page
// objects already made follow their pages, and the document says its pages were read again.
TEST(PdfHostileInline, ACountClaimingAMissingPageIsPutRightInTheBackground)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents ";
    const QByteArray font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const struct {
        const char *what;
        QList<QByteArray> objects;
        QStringList texts;     // the pages, in order
        int madeEarly;         // a page object made before the check answers
        QString madeEarlyText; // what that object shows
    } cases[] = {
        {"one page too many claimed",
         {"<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 >>", font, page + "6 0 R >>", page + "7 0 R >>",
          rawStream("", "BT /F1 24 Tf 72 700 Td (One) Tj ET"), rawStream("", "BT /F1 24 Tf 72 700 Td (Two) Tj ET")},
         {"One", "Two"}, 1, "Two"},
        // A node claiming one page of its two: before the count is mended, the third page is
        // found second.
        {"a node claiming too few",
         {"<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 3 >>", font,
          "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents 8 0 R >>",
          "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents 9 0 R >>",
          page + "10 0 R >>", rawStream("", "BT /F1 24 Tf 72 700 Td (One) Tj ET"),
          rawStream("", "BT /F1 24 Tf 72 700 Td (Two) Tj ET"), rawStream("", "BT /F1 24 Tf 72 700 Td (Three) Tj ET")},
         {"One", "Two", "Three"}, 1, "Three"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = openBytes(rawPdf(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>"} + c.objects));
        ASSERT_TRUE(doc);
        QSignalSpy reread(doc.get(), &PdfDocument::pagesReread);
        const std::shared_ptr<PdfPage> early = doc->page(c.madeEarly);
        ASSERT_TRUE(early);
        ASSERT_EQ(early->string().trimmed(), c.madeEarlyText);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reread.isEmpty(); }, 20000));
        ASSERT_EQ(doc->statedPageCount(), int(c.texts.size()));
        EXPECT_EQ(doc->pageCount(), int(c.texts.size()));
        for (int i = 0; i < int(c.texts.size()); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(doc->page(i));
            EXPECT_EQ(doc->page(i)->string().trimmed(), c.texts[i]);
        }
        EXPECT_EQ(doc->page(int(c.texts.indexOf(c.madeEarlyText))), early);
        // Each page keeps an identity of its own, the early one its own at its new place.
        const std::vector<quint64> ids = doc->pageIdentities();
        EXPECT_EQ(std::set<quint64>(ids.begin(), ids.end()).size(), ids.size());
        EXPECT_EQ(reread.size(), 1);
    }
}

// An edit made before the check answers counts the pages the tree really holds.
TEST(PdfHostileInline, AnEditBeforeTheCountIsCheckedSeesTheRealPages)
{
    auto doc = openBytes(rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources 7 0 R >>",
        rawStream("", "BT /F1 24 Tf 72 700 Td (One) Tj ET"),
        rawStream("", "BT /F1 24 Tf 72 700 Td (Two) Tj ET"),
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
    }));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->removePage(0));
    EXPECT_EQ(doc->statedPageCount(), 1);
    EXPECT_EQ(doc->page(0)->string().trimmed(), QStringLiteral("Two"));
    const auto written = doc->dataRepresentation();
    ASSERT_TRUE(written);
    const QString path = writeTemp(*written, QStringLiteral("count-checked-before-edit.pdf"));
    const ToolResult pages = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    ASSERT_TRUE(pages.available);
    EXPECT_EQ(pages.output.trimmed(), QByteArray("1"));
}

// A tree claiming a page that isn't there holds no page at all. Mended as it opens, such a
// file is refused; read as it stands, it opens, and no copy without pages is handed out.
TEST(PdfHostileInline, PagesClaimedAndNotThereLeaveNothingToSave)
{
    const QByteArray file = rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 2 >>",
    });
    // A cross-reference offset pointing into the header makes MuPDF mend the file as it opens.
    QByteArray broken = file;
    const qsizetype offset = broken.lastIndexOf("startxref\n") + 10;
    broken.replace(offset, broken.indexOf('\n', offset) - offset, "7");
    const PdfOpenResult mended = PdfDocument::fromData(broken);
    EXPECT_FALSE(mended);
    EXPECT_FALSE(mended.failureReason.isEmpty());

    auto doc = openBytes(file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_FALSE(doc->dataRepresentation());
}

TEST(PdfHostileInline, ParametersShorterThanTheFilterListStillSave)
{
    // An empty /DecodeParms beside two filters, as some writers leave it.
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (Hex then flate) Tj ET";
    const QByteArray bytes = rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        rawStream("/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms []", qCompress(content).mid(4).toHex() + '>'),
    });
    auto doc = openBytes(bytes);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->page(0)->string().trimmed(), QStringLiteral("Hex then flate"));
    for (const auto &written : {doc->dataRepresentation(), doc->page(0)->dataRepresentation()}) {
        ASSERT_TRUE(written);
        auto again = openBytes(*written);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->page(0)->string().trimmed(), QStringLiteral("Hex then flate"));
    }
}
