// Engine documents: opening bytes, refusing what cannot be edited, saving to new bytes, and
// keeping the engine's memory alive for as long as the engine reads it.

#include "EngineTestSupport.h"

#include "support/FixturePdfs.h"

#include <cstring>

namespace qmd {
namespace {

// With the engine missing the test still checks that opening gives null, then stops, since the
// rest needs a document.
TEST(PDFiumDocument, OpensSavesAndReopensUnchangedDocuments)
{
    const QByteArray bytes =
        test::textPdf({{.lines = {"First page words"}}, {.lines = {"Second page"}}});
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_EQ(document, nullptr);
        return;
    }
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);

    const std::optional<QByteArray> first = document->savedData();
    std::optional<QByteArray> second = document->savedData();
    ASSERT_TRUE(first && second);
    // Saving must not change the document, so two saves in a row give equal bytes.
    EXPECT_EQ(*first, *second);
    // Growing one result must leave the other as it was, so the two saves may not share a buffer
    // that later changes.
    second->append("tail");
    EXPECT_NE(*first, *second);

    const std::unique_ptr<PDFiumDocument> reopened = PDFiumDocument::open(*first);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageCount(), 2);
    const QString text = test::extractedText(*first);
    EXPECT_TRUE(text.contains(QStringLiteral("First page words")));
    EXPECT_TRUE(text.contains(QStringLiteral("Second page")));
}

// Counts the engine's open calls, so a test can see that empty bytes never reach it.
int engineOpenCalls = 0;
// Starts from the real table and replaces one entry. The lambda captures nothing, so it can serve
// as a plain function pointer, which is why the counter is a global.
PDFiumLibrary::Functions countingTable()
{
    PDFiumLibrary::Functions fn = test::engineFunctions();
    fn.loadMemDocument64 = [](const void *data, std::size_t size, const char *password) {
        ++engineOpenCalls;
        return test::engineFunctions().loadMemDocument64(data, size, password);
    };
    return fn;
}

TEST(PDFiumDocument, RefusesEmptyUnreadableAndProtectedBytes)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int engineCalls;
    };
    // Empty input is refused before the engine is asked, hence 0 calls. The other two take exactly
    // one call each, so a failed open is not tried again.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"not a PDF", test::notAPdf(), 1},
        {"password protected", test::encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFiumDocument::open(c.bytes), nullptr);
        if (test::engineIsAbsentInThisRun())
            continue;
        // The counter runs on across cases, so it starts from 0 for each one.
        engineOpenCalls = 0;
        EXPECT_EQ(PDFiumDocument::open(c.bytes, countingTable()), nullptr);
        EXPECT_EQ(engineOpenCalls, c.engineCalls);
    }
}

// What the engine was reading when it closed the document.
const unsigned char *openedBuffer = nullptr;
// Holds its own copy of five bytes, which can still be compared after the document and its buffer
// are gone.
QByteArray bufferAtClose;
// Remembers the address given to the engine on opening and reads from it again at closing, before
// passing the call on. If the bytes were freed first, the copy would not reliably be the PDF
// header.
PDFiumLibrary::Functions watchingTable()
{
    PDFiumLibrary::Functions fn = test::engineFunctions();
    fn.loadMemDocument64 = [](const void *data, std::size_t size, const char *password) {
        openedBuffer = static_cast<const unsigned char *>(data);
        return test::engineFunctions().loadMemDocument64(data, size, password);
    };
    fn.closeDocument = [](EngineDocument document) {
        bufferAtClose = QByteArray(reinterpret_cast<const char *>(openedBuffer), 5);
        test::engineFunctions().closeDocument(document);
    };
    return fn;
}

TEST(PDFiumDocument, ClosesTheEngineDocumentBeforeFreeingItsBytes)
{
    QMD_REQUIRE_ENGINE();
    bufferAtClose.clear();
    {
        // The PDF passed in is a temporary that ends with this statement, so from the next line on
        // the document itself has to keep the bytes alive. The inner block then makes the document
        // close before the last check.
        const auto document = PDFiumDocument::open(test::textPdf({{.lines = {"Kept"}}}), watchingTable());
        ASSERT_TRUE(document);
        const QByteArray bytes(reinterpret_cast<const char *>(openedBuffer), 5);
        EXPECT_EQ(bytes, QByteArray("%PDF-"));
    }
    EXPECT_EQ(bufferAtClose, QByteArray("%PDF-"));
}

TEST(PDFiumDocument, LoadsOnlyPagesInRange)
{
    QMD_REQUIRE_ENGINE();
    const auto document = PDFiumDocument::open(test::textPdf({{}, {}}));
    ASSERT_TRUE(document);
    // Two pages make 0 and 1 the valid indexes, so -1 and 2 are the nearest values outside on
    // either side.
    EXPECT_FALSE(document->loadPage(-1));
    EXPECT_FALSE(document->loadPage(2));
    EXPECT_TRUE(document->loadPage(1));
}

} // namespace
} // namespace qmd

QMD_ENGINE_ABSENT_PASS(PDFiumEngine)
