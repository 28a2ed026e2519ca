#include "workspace/KeepAlive.h"
#include "workspace/PageReplacement.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Runs on a clock of its own that starts long after anything earlier tests kept, so their
// entries are expired at the first insertion, and holds the prunings insertions schedule
// instead of queueing them; leaves nothing kept behind.
class KeepAliveTest : public ::testing::Test {
protected:
    struct Scheduled {
        int delayMs;
        std::function<void()> prune;
    };

    KeepAliveTest()
    {
        setKeepAliveClockForTesting([this] { return now; });
        setKeepAliveSchedulerForTesting([this](int delayMs, std::function<void()> prune) {
            scheduled.push_back({delayMs, std::move(prune)});
        });
    }
    ~KeepAliveTest() override
    {
        now += 1h;
        keepAlive({});
        setKeepAliveSchedulerForTesting({});
        setKeepAliveClockForTesting({});
    }

    Clock::time_point now = Clock::now() + 1h;
    std::vector<Scheduled> scheduled;
};

std::shared_ptr<PdfDocument> onePageDocument(const QString &line)
{
    test::PageSpec spec;
    spec.lines = {line};
    return PdfDocument::fromData(test::textPdf({spec})).document;
}

} // namespace

TEST_F(KeepAliveTest, EntriesLiveEightSeconds)
{
    const struct {
        std::chrono::milliseconds age;
        bool alive;
    } cases[] = {{7900ms, true}, {8000ms, true}, {8100ms, false}};
    for (const auto &c : cases) {
        auto object = std::make_shared<int>(1);
        std::weak_ptr<int> watch = object;
        keepAlive({object, nullptr});
        EXPECT_EQ(keepAliveCount(), 1u) << "absent objects are skipped";
        object.reset();
        now += c.age;
        keepAlive({});
        EXPECT_EQ(!watch.expired(), c.alive) << c.age.count();
        now += 1h;
        keepAlive({});
        EXPECT_TRUE(watch.expired());
    }
}

TEST_F(KeepAliveTest, FourReplacementsKeepTheNewestNine)
{
    auto document = PdfDocument::fromData(test::textPdf({{}, {}, {}, {}})).document;
    ASSERT_TRUE(document);
    std::vector<std::weak_ptr<PdfDocument>> sources;
    for (int i = 0; i < 4; ++i) {
        auto source = onePageDocument(QStringLiteral("Replacement %1").arg(i));
        sources.push_back(source);
        ASSERT_TRUE(replacePage(*document, i, source->page(0), true));
        now += 1s;
    }
    EXPECT_EQ(keepAliveCount(), 9u);
    // The first replacement's old page, source document and source page went first.
    EXPECT_TRUE(sources[0].expired());
    EXPECT_FALSE(sources[1].expired());
    EXPECT_FALSE(sources[3].expired());
}

// The pruning scheduled with each insertion ends the entry without any later insertion.
TEST_F(KeepAliveTest, EachInsertionSchedulesAPruningEightAndAHalfSecondsLater)
{
    auto object = std::make_shared<int>(2);
    std::weak_ptr<int> watch = object;
    keepAlive({object});
    object.reset();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delayMs, 8500);
    now += 8500ms;
    scheduled[0].prune();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(keepAliveCount(), 0u);
}
