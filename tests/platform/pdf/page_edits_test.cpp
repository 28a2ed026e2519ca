// Edits of single pages made on a copy of the page alone and taken back into the document:
// the document reads and draws as the same edit of the whole document leaves it, what the
// page shares with other pages and its annotations stay, and nothing changes without an edit.

#include "PdfTestSupport.h"
#include "platform/pdf/PdfPageContent.h"
#include "platform/pdf/PdfPageEdits.h"
#include "support/HandWrittenPdf.h"
#include "support/OutsideJudge.h"
#include "support/OutsideReaders.h"

#include <QFile>
#include <QTemporaryDir>

using namespace qmd;
using namespace qmd::test;

namespace {

QByteArray stream(const QByteArray &content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Three pages whose parent gives them their size and font, the first with a square
// annotation, the last with resources of its own naming the same font.
QByteArray threePages()
{
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 200]"
        " /Resources << /Font << /F1 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [9 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream("BT /F1 24 Tf 20 120 Td (Alpha) Tj ET"),
        stream("BT /F1 24 Tf 20 120 Td (Beta) Tj ET"),
        "<< /Type /Annot /Subtype /Square /Rect [150 20 250 80] /P 3 0 R /C [1 0 0] /Border [0 0 4] >>",
        stream("BT /F1 24 Tf 20 120 Td (Gamma) Tj ET"),
    });
}

// The page's content replaced by `content`, as the page editors write it.
QByteArray withContent(const QByteArray &pdf, int page, const QByteArray &content)
{
    const std::unique_ptr<PdfPageContent> opened = PdfPageContent::open(pdf, page);
    EXPECT_TRUE(opened);
    return opened ? opened->writeWithStreams({PdfContentStreamEdit{-1, content}}).value_or(QByteArray()) : QByteArray();
}

} // namespace

TEST(PdfPageEdits, AnEditTakenBackReadsAndDrawsAsTheSameEditOfTheWholeDocument)
{
    const QByteArray pdf = threePages();
    const QByteArray edit = "BT /F1 24 Tf 20 120 Td (Delta) Tj ET 0 0 1 rg 20 20 60 40 re f";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const std::unique_ptr<PdfPageEdits> edits = PdfPageEdits::open(pdf);
        ASSERT_TRUE(edits);
        ASSERT_EQ(edits->pageCount(), 3);
        const std::optional<QByteArray> copy = edits->copyOut(page);
        ASSERT_TRUE(copy);
        // The copy is the page alone, as it draws in the document.
        EXPECT_EQ(outsideLayoutText(*copy, 0), outsideLayoutText(pdf, page));
        ASSERT_TRUE(edits->takeBack(page, withContent(*copy, 0, edit)));
        const std::optional<QByteArray> written = edits->write();
        ASSERT_TRUE(written);

        const QByteArray whole = withContent(pdf, page, edit);
        ASSERT_FALSE(whole.isEmpty());
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(outsideLayoutText(*written, p), outsideLayoutText(whole, p)) << "page " << p;
            // The square annotation of the first page draws too: it stayed with its page.
            EXPECT_EQ(outsideRender(*written, p), outsideRender(whole, p)) << "page " << p;
        }
        EXPECT_TRUE(outsideLayoutText(*written, page).contains(QStringLiteral("Delta")));
        const QString path = dir.filePath(QStringLiteral("edited-%1.pdf").arg(page));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*written);
        file.close();
        expectOutsideReadersAccept(path, 3);
    }
}

// A page copied out and taken back unchanged changes no byte of the written document: the
// page's objects are the document's own again, nothing copied into it twice.
TEST(PdfPageEdits, APageTakenBackUnchangedLeavesTheDocumentAsItWas)
{
    const QByteArray pdf = threePages();
    const std::optional<QByteArray> untouched = PdfPageEdits::open(pdf)->write();
    ASSERT_TRUE(untouched);
    for (int page = 0; page < 3; ++page) {
        const std::unique_ptr<PdfPageEdits> edits = PdfPageEdits::open(pdf);
        const std::optional<QByteArray> copy = edits->copyOut(page);
        ASSERT_TRUE(copy);
        ASSERT_TRUE(edits->takeBack(page, *copy));
        EXPECT_EQ(edits->write(), untouched) << "page " << page;
    }
}

// Two pages edited one after the other: both edits hold, the third page is untouched.
TEST(PdfPageEdits, EditsOfSeveralPagesAllTakeHold)
{
    const QByteArray pdf = threePages();
    const std::unique_ptr<PdfPageEdits> edits = PdfPageEdits::open(pdf);
    ASSERT_TRUE(edits);
    const std::optional<QByteArray> first = edits->copyOut(0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(edits->takeBack(0, withContent(*first, 0, "BT /F1 24 Tf 20 120 Td (One) Tj ET")));
    const std::optional<QByteArray> second = edits->copyOut(1);
    ASSERT_TRUE(second);
    ASSERT_TRUE(edits->takeBack(1, withContent(*second, 0, "BT /F1 24 Tf 20 120 Td (Two) Tj ET")));
    const std::optional<QByteArray> written = edits->write();
    ASSERT_TRUE(written);
    EXPECT_EQ(wordsOf(outsideLayoutText(*written, 0)), QStringList{QStringLiteral("One")});
    EXPECT_EQ(wordsOf(outsideLayoutText(*written, 1)), QStringList{QStringLiteral("Two")});
    EXPECT_EQ(wordsOf(outsideLayoutText(*written, 2)), QStringList{QStringLiteral("Gamma")});
}

TEST(PdfPageEdits, RefusesWhatItCannotTakeBack)
{
    const QByteArray pdf = threePages();
    const std::unique_ptr<PdfPageEdits> edits = PdfPageEdits::open(pdf);
    ASSERT_TRUE(edits);
    EXPECT_FALSE(edits->copyOut(3));
    EXPECT_FALSE(edits->copyOut(-1));
    const std::optional<QByteArray> copy = edits->copyOut(1);
    ASSERT_TRUE(copy);
    // Only the page last copied out comes back, and only from a document.
    EXPECT_FALSE(edits->takeBack(0, *copy));
    EXPECT_FALSE(edits->takeBack(1, QByteArray("not a document")));
    EXPECT_FALSE(PdfPageEdits::open(QByteArray("not a document")));
}
