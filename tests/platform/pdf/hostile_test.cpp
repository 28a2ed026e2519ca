// Damaged and malicious files: each opens to a document or a clear refusal, and whatever
// opened renders, gives its text and saves without crashing or hanging.
#include "PdfTestSupport.h"

#include "support/SharedFixtures.h"

#include <QElapsedTimer>
#include <QFileInfo>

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
    if (const auto bytes = doc.dataRepresentation()) {
        PdfOpenResult again = PdfDocument::fromData(*bytes);
        if (again)
            EXPECT_GE(again.document->pageCount(), 0);
    }
}

} // namespace

class PdfHostileFiles : public ::testing::TestWithParam<QString> {};

TEST_P(PdfHostileFiles, OpenToAValueOrARefusal)
{
    const QString path = GetParam();
    QElapsedTimer timer;
    timer.start();
    PdfOpenResult result = PdfDocument::open(path);
    if (!result) {
        EXPECT_FALSE(result.failureReason.isEmpty());
        return;
    }
    PdfDocument &doc = *result.document;
    if (doc.isLocked())
        EXPECT_FALSE(doc.unlock(QStringLiteral("guess")) && doc.pageCount() < 0);
    else
        exercise(doc);
    EXPECT_LT(timer.elapsed(), 60000) << "took too long";
}

INSTANTIATE_TEST_SUITE_P(Shared, PdfHostileFiles, ::testing::ValuesIn(hostileFixtures()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             QString name = QFileInfo(info.param).fileName();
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
        if (r.document->isLocked())
            ASSERT_TRUE(r.document->unlock(QString::fromUtf8(f.password)));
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
