// Text blocks of files made by real producers, judged by pdftotext's words: a producer that
// starts a new text object inside a word (justified lines, kerning, letter spacing) must not
// cut that word between two blocks, or moving or deleting one block leaves a fragment behind.

#include "support/EngineFixtures.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextBlocks.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QFile>
#include <QFileInfo>

namespace qmd {
namespace {

// Words that lie in the lines of two or more blocks, as "word (block text | block text)".
QStringList wordsCutBetweenBlocks(const test::OutsidePage &outside, const QList<EditableComponent> &blocks,
                                  const Rect &crop)
{
    QStringList cut;
    for (const test::OutsideWord &word : outside.words) {
        QStringList holders;
        for (const EditableComponent &block : blocks) {
            for (const Rect &line : block.lines) {
                const QRectF overlap = test::shownRect(line, crop).intersected(word.box);
                // A real share of the word's box, not an edge touching it.
                if (overlap.width() > 0.25 * word.box.width() && overlap.height() > 0.25 * word.box.height()) {
                    holders.append(block.text.left(40));
                    break;
                }
            }
        }
        if (holders.size() > 1)
            cut.append(word.text + QStringLiteral(" (") + holders.join(QStringLiteral(" | ")) + QLatin1Char(')'));
    }
    return cut;
}

TEST(ProducerBlocks, NoWordIsCutBetweenTwoBlocks)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        QString path;
        QStringList words; // the words checked; every word when empty
    };
    QList<Case> cases;
    for (const QString &path : test::sharedFixtureFiles(QStringLiteral("producers")).filter(QStringLiteral(".pdf")))
        cases.append({path, {}});
    // Words whose later letters the engine reports at less than half the line's size.
    cases.append({test::sharedFixturesDir() + QStringLiteral("/realworld/pdfjs_wikipedia.pdf"),
                  {QStringLiteral("for"), QStringLiteral("from"), QStringLiteral("Its")}});
    ASSERT_GT(cases.size(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<PDFiumDocument> engine = PDFiumDocument::open(file.readAll());
        const PdfOpenResult opened = PdfDocument::open(c.path);
        ASSERT_TRUE(engine && opened);
        for (int i = 0; i < engine->pageCount(); ++i) {
            SCOPED_TRACE(i + 1);
            const std::shared_ptr<PdfPage> page = opened.document->page(i);
            ASSERT_TRUE(page);
            const QList<EditableComponent> blocks = PDFiumTextEngine::components(*engine, i);
            ASSERT_FALSE(blocks.isEmpty());
            test::OutsidePage outside = test::readOutside(c.path, i);
            ASSERT_TRUE(outside.read);
            if (!c.words.isEmpty())
                outside.words.removeIf([&](const test::OutsideWord &word) { return !c.words.contains(word.text); });
            EXPECT_EQ(wordsCutBetweenBlocks(outside, blocks, page->bounds(PdfDisplayBox::Crop)), QStringList());
        }
    }
}

} // namespace
} // namespace qmd
