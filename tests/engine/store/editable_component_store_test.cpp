// The editable item store: what a page's items are made of, when they are built again, hiding,
// recognition of scanned pages and its stale results, following the page list, and warm-up.

#include "support/AnalysisFixtures.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"

#include "engine/EditableComponentStore.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <mutex>

namespace qmd {
namespace {

// Checks the editable item store by opening a PDF, attaching a store to it, asking for a page's
// components or shapes, and comparing the answers before and after some event. Component ids are
// the evidence for caching: equal ids mean the kept list came back, different ids mean the page
// was built again. The generation number shows in the same way whether the caches were thrown
// away. Recognition jobs are awaited by draining the thread pool or by waiting for requests, while
// warm-up and page list notices need the event loop, which qWait and qWaitFor run. WatchedStore
// joins a store to a fake recogniser, so that the test decides when a recognition ends.
std::shared_ptr<PdfDocument> open(const QByteArray &pdf)
{
    const auto opened = PdfDocument::fromData(pdf);
    // The ASSERT macros work only in functions that return void, so a failed open is recorded here
    // with its reason and the null document still goes back to the caller.
    EXPECT_TRUE(opened.document) << opened.failureReason.toStdString();
    return opened.document;
}

// The order of the components is kept, so comparing two of these lists also checks that the order
// did not change.
QList<QUuid> idsOf(const QList<EditableComponent> &components)
{
    QList<QUuid> ids;
    for (const EditableComponent &c : components)
        ids.append(c.id());
    return ids;
}

// The line break between texts keeps a search for a one-line phrase from matching across two
// components.
QString textOf(const QList<EditableComponent> &components)
{
    QStringList texts;
    for (const EditableComponent &c : components)
        texts.append(c.text);
    return texts.join(QLatin1Char('\n'));
}

// One component with references is enough: a page is read either through the engine or from the
// text layer, and only the engine path fills pdfiumRefs.
bool anyEngineRefs(const QList<EditableComponent> &components)
{
    for (const EditableComponent &c : components)
        if (!c.pdfiumRefs.isEmpty())
            return true;
    return false;
}

// Every job started in the background has run (the recogniser is called from one).
bool backgroundWorkDone()
{
    // Gives false when jobs are still running after 60 seconds. Waiting here does not run the
    // event loop, so calls queued for the main thread stay queued.
    return QThreadPool::globalInstance()->waitForDone(60000);
}

// Stands in for the text recogniser: records each request and lets the test answer it.
struct FakeRecognizer {
    // Guards pending, which a background job appends to while the test reads it on the main
    // thread.
    std::mutex mutex;
    // Completions stay in the order of the requests and are not removed when answered, so an index
    // stays valid and the size is the total number of requests.
    QList<PDFContentAnalyzer::RecognitionCompletion> pending;

    void install(EditableComponentStore &store)
    {
        // The image and the rectangle are ignored and only the completion is kept, so no
        // recognition ends before the test calls answer().
        store.recognizer = [this](const QImage &, const Rect &, PDFContentAnalyzer::RecognitionCompletion done) {
            std::lock_guard lock(mutex);
            pending.append(std::move(done));
        };
    }
    int requests()
    {
        std::lock_guard lock(mutex);
        return int(pending.size());
    }
    // Runs the event loop while it waits. It accepts more requests than asked for, so a test that
    // needs an exact number has to compare requests() itself.
    bool waitForRequests(int count) { return QTest::qWaitFor([&] { return requests() >= count; }, 5000); }
    // Answers request `index` on the main thread with one recognised block.
    void answer(int index, const QString &text)
    {
        // The completion is copied under the lock but called after the lock is released. Called
        // inside it, a completion that led to a new request on this thread would lock the same
        // non-recursive mutex twice.
        PDFContentAnalyzer::RecognitionCompletion done;
        {
            std::lock_guard lock(mutex);
            done = pending.at(index);
        }
        EditableComponent block(EditableComponentKind::text, EditableComponentSource::ocr);
        block.text = text;
        block.bounds = Rect(72, 690, 200, 20);
        done({block});
    }
};

// A store attached to `document` whose recognition the test answers, counting its changes.
struct WatchedStore {
    EditableComponentStore store;
    FakeRecognizer recognizer;
    int changes = 0;
    explicit WatchedStore(const std::shared_ptr<PdfDocument> &document)
    {
        // The recogniser and the change counter are in place before attach(), so nothing that
        // attaching sets off can go to the real recogniser or escape the count.
        recognizer.install(store);
        store.onChange = [this] { ++changes; };
        store.attach(document);
    }
};

TEST(EditableItemStore, ItemsAreBuiltOncePerPageAndRotationAndComeFromTheRightSource)
{
    const auto document = open(test::letterPdf(1));
    EditableComponentStore store;
    store.attach(document);
    const auto page = document->page(0);

    const QList<EditableComponent> first = store.components(page, true);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(textOf(first).contains(QStringLiteral("Re: Delivery of order 4471")));
    // Engine-read blocks name their text objects; without the engine the text layer is read.
    EXPECT_EQ(anyEngineRefs(first), !test::engineIsAbsentInThisRun());
    EXPECT_EQ(store.hasEngineDocument(), !test::engineIsAbsentInThisRun());
    // The second call has to return the kept list; building it again would give new ids, as the
    // end of this test shows.
    EXPECT_EQ(idsOf(store.components(page, true)), idsOf(first));

    // Turning the page to 90 degrees and back must not bring the first list back: the rebuilt one
    // has as many items, but under new ids.
    ASSERT_TRUE(page->setRotation(90));
    EXPECT_TRUE(store.components(page, true).isEmpty()); // a rotated page offers nothing
    EXPECT_TRUE(store.shapes(page).isEmpty());
    ASSERT_TRUE(page->setRotation(0));
    const QList<EditableComponent> rebuilt = store.components(page, true);
    EXPECT_EQ(rebuilt.size(), first.size());
    EXPECT_NE(rebuilt.first().id(), first.first().id());
}

TEST(EditableItemStore, PagesWithoutTextCountAsScannedOnlyWithAPicture)
{
    const auto scanned = open(test::scannedPagePdf({QStringLiteral("Scanned words")}));
    const auto blank = open(test::textPdf({test::PageSpec{}}));
    // The two pages differ in having a picture: the scan gives one item, the picture itself, and
    // one request, while the blank page gives none of either.
    for (const auto &[document, looksScanned] : {std::pair{scanned, true}, std::pair{blank, false}}) {
        WatchedStore watched(document);
        const QList<EditableComponent> items = watched.store.components(document->page(0), true);
        EXPECT_EQ(items.size(), looksScanned ? 1 : 0);
        // Without draining the pool first, a count of zero for the blank page could just mean that
        // its job had not run yet.
        ASSERT_TRUE(backgroundWorkDone());
        EXPECT_EQ(watched.recognizer.requests(), looksScanned ? 1 : 0);
    }
}

TEST(EditableItemStore, AScannedPageIsRecognisedOnceAndItsBlocksAppended)
{
    const auto document = open(test::scannedPagePdf({QStringLiteral("Scanned words")}));
    const auto page = document->page(0);
    WatchedStore watched(document);
    // The names are bound to the members by reference, so changes shows the live count and not a
    // copy taken here.
    auto &[store, recognizer, changes] = watched;

    // Callers that only look (warm-up, reference rectangles) never start recognition.
    const QList<EditableComponent> picture = store.components(page, false);
    ASSERT_EQ(picture.size(), 1);
    EXPECT_EQ(picture.first().kind(), EditableComponentKind::image);
    // Asked twice before any answer arrives: the second call must see that recognition is already
    // under way and not start another.
    store.components(page, true);
    store.components(page, true);
    ASSERT_TRUE(backgroundWorkDone());
    EXPECT_EQ(recognizer.requests(), 1);

    recognizer.answer(0, QStringLiteral("Scanned words"));
    // No event loop runs between the answer and this check, so onChange has to be called before
    // the completion returns.
    EXPECT_EQ(changes, 1);
    const QList<EditableComponent> items = store.components(page, true);
    ASSERT_EQ(items.size(), 2);
    // The picture keeps its id, which shows that the recognised block was added to the existing
    // entry and the page was not built again.
    EXPECT_EQ(items[0].id(), picture.first().id());
    EXPECT_EQ(items[1].source(), EditableComponentSource::ocr);
    EXPECT_EQ(items[1].text, QStringLiteral("Scanned words"));
}

TEST(EditableItemStore, TheRecogniserReadsTheScannedPageWhereItIs)
{
    const auto document = open(test::scannedPagePdf({QStringLiteral("INVOICE 4471")}));
    const auto page = document->page(0);
    // No fake is installed here, so the store's own recogniser reads the page, which is why the
    // wait below allows up to a minute.
    EditableComponentStore store;
    bool changed = false;
    store.onChange = [&] { changed = true; };
    store.attach(document);
    store.components(page, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed; }, 60000));
    const QList<EditableComponent> items = store.components(page, true);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[1].text.contains(QStringLiteral("4471")));
    // On the first line of the scan: its baseline at 700, letters 20 points high.
    EXPECT_NEAR(items[1].bounds.minX(), test::kScannedLeft, 6);
    // Page coordinates grow upwards, so minY is the lower edge of the box and can be compared with
    // the baseline. The slack of 8 points is less than half the height of a 20 point letter.
    EXPECT_NEAR(items[1].bounds.minY(), test::kScannedFirstBaseline, 8);
}

TEST(EditableItemStore, RecognitionResultsOfAnEarlierStateAreDropped)
{
    const auto document = open(test::scannedPagePdf({QStringLiteral("Scanned words")}));
    const auto other = open(test::textPdf({test::PageSpec{}}));
    // Each case changes the state after the request was made and before it is answered; meanwhile
    // holds that change.
    struct Case {
        const char *name;
        std::function<void(EditableComponentStore &)> meanwhile;
    };
    const Case cases[] = {
        {"reset", [](EditableComponentStore &store) { store.reset(); }},
        {"another document attached", [&](EditableComponentStore &store) { store.attach(other); }},
        {"page list changed",
         [&](EditableComponentStore &) {
             document->insertPage(other->page(0), 1);
             QTest::qWait(20); // the page notice is handled on the main queue
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WatchedStore watched(document);
        auto &[store, recognizer, changes] = watched;
        const auto page = document->page(0);
        store.components(page, true);
        // The request has to exist before the state changes: it must belong to the earlier state,
        // and answer(0) below needs its completion.
        ASSERT_TRUE(recognizer.waitForRequests(1));
        c.meanwhile(store);
        store.components(page, false); // the page's entry is there again, in a new state
        recognizer.answer(0, QStringLiteral("Late words"));
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(textOf(store.components(page, false)).contains(QStringLiteral("Late words")));
        // Takes the inserted page out again, so that every case starts from a one-page document
        // whatever the order of the cases.
        while (document->pageCount() > 1)
            document->removePage(1);
    }
}

TEST(EditableItemStore, HidingByIdLastsUntilRebuiltAndByKeyAcrossRebuilds)
{
    const auto document = open(test::textPdf({test::PageSpec{.lines = {QStringLiteral("First paragraph")}},
                                              test::PageSpec{.lines = {QStringLiteral("Second page")}}}));
    EditableComponentStore store;
    store.attach(document);
    const auto page = document->page(0);
    const QList<EditableComponent> items = store.components(page, true);
    ASSERT_EQ(items.size(), 1);

    // The id filter works on a page that is already cached. A reset builds the item again under a
    // new id, which the old entry in hidden no longer matches, so the item comes back.
    store.hidden.insert(items.first().id());
    EXPECT_TRUE(store.components(page, true).isEmpty());
    store.reset();
    ASSERT_EQ(store.components(page, true).size(), 1);

    // The key is made from the item of the first build, whose id is gone by now. It still matches
    // because it holds the page, the position and the text, but no id.
    store.hiddenKeys.insert(EditableComponentStore::componentKey(items.first(), *page));
    EXPECT_TRUE(store.components(page, true).isEmpty());
    store.reset();
    EXPECT_TRUE(store.components(page, true).isEmpty());
    EXPECT_EQ(store.components(document->page(1), true).size(), 1); // the key names one page
}

TEST(EditableItemStore, KeysNameThePageThePositionToTheNearestPointAndTheText)
{
    const auto document = open(test::textPdf({test::PageSpec{}}));
    const auto page = document->page(0);
    const QString id = pageStableID(*page).toString(QUuid::WithoutBraces).toUpper();
    struct Case {
        Rect bounds;
        QString text;
        QString key;
    };
    // Halves round away from zero: 10.5 gives 11, 2.5 gives 3 and -0.5 gives -1, while 0.49 gives
    // 0. A bar inside the text is not escaped, and an empty text leaves the key ending in a bar.
    const Case cases[] = {
        {Rect(72.4, 699.6, 200.2, 14), QStringLiteral("Total"), QStringLiteral("|72,700,200,14|Total")},
        {Rect(10.5, -0.5, 2.5, 0.49), QStringLiteral("a|b"), QStringLiteral("|11,-1,3,0|a|b")},
        {Rect(0, 0, 50, 50), QString(), QStringLiteral("|0,0,50,50|")},
    };
    for (const Case &c : cases) {
        EditableComponent component(EditableComponentKind::text, EditableComponentSource::textLayer);
        component.bounds = c.bounds;
        component.text = c.text;
        EXPECT_EQ(EditableComponentStore::componentKey(component, *page), id + c.key);
    }
}

TEST(EditableItemStore, OnlyChangesOfThePageListThrowTheCachesAway)
{
    const auto document = open(test::manyTextPagesPdf(3));
    const auto extra = open(test::textPdf({test::PageSpec{}}));
    EditableComponentStore store;
    store.attach(document);
    const auto page = document->page(0);
    store.components(page, true);
    // The last page is waited for so that warm-up has finished and cannot blur the comparisons
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasEntry(*document->page(2)); }, 5000)); // warmed up
    const qint64 generation = store.generation();

    // Taken out and put back at its place, as a page reload does.
    store.suppressInvalidation = true;
    const auto taken = document->page(2);
    document->removePage(2);
    document->insertPage(taken, 2);
    store.suppressInvalidation = false;
    // The flag is already off again when the event loop runs, so a notice left over from the
    // removal or the insertion would be handled here and show up in the generation.
    QTest::qWait(20);
    EXPECT_EQ(store.generation(), generation);
    EXPECT_TRUE(store.hasEntry(*page));

    // The same without suppression: the page list ends as it was.
    document->removePage(2);
    // Nothing runs the event loop between the removal and this insertion, so by the time the
    // notice is handled the list equals the old one. A wait between the two would let the store
    // see a changed list.
    document->insertPage(taken, 2);
    QTest::qWait(20);
    EXPECT_EQ(store.generation(), generation);

    document->insertPage(extra->page(0), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.generation() > generation; }, 2000));
    EXPECT_FALSE(store.hasEntry(*page));
    EXPECT_FALSE(store.hasEngineDocument());

    const qint64 afterInsert = store.generation();
    // This restores the original list, yet it counts as a change, because the store has already
    // handled the insertion and now compares with the longer list.
    document->removePage(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.generation() > afterInsert; }, 2000));

    // Detached: nothing cached, the old document's changes are not followed.
    store.components(page, true);
    store.attach(nullptr);
    EXPECT_FALSE(store.hasEntry(*page));
    // Read after detaching, so that only the effect of the insertion below is measured.
    const qint64 detached = store.generation();
    document->insertPage(extra->page(0), 0);
    QTest::qWait(20);
    EXPECT_EQ(store.generation(), detached);
}

TEST(EditableItemStore, LargeDocumentsAndAMissingEngineFallBackToTheTextLayerWithoutRetrying)
{
    // The two sides of the limit: 400 pages are still read through the engine where there is one,
    // 401 go to the text layer.
    for (const int pages : {400, 401}) {
        SCOPED_TRACE(pages);
        const auto document = open(test::manyTextPagesPdf(pages));
        EditableComponentStore store;
        store.attach(document);
        const bool engine = pages <= 400 && !test::engineIsAbsentInThisRun();

        const QList<EditableComponent> first = store.components(document->page(0), true);
        EXPECT_TRUE(textOf(first).contains(QStringLiteral("quick brown fox")));
        EXPECT_EQ(anyEngineRefs(first), engine);
        // A document that is too large and an engine that is absent are reported by the same flag.
        EXPECT_EQ(store.pdfiumUnavailable(), !engine);
        const qint64 generation = store.generation();
        const QList<EditableComponent> second = store.components(document->page(1), true);
        // Page 0 is asked for again after page 1. If the store tried the engine anew for the
        // second page and emptied its caches over it, these ids or the generation would differ.
        EXPECT_EQ(idsOf(store.components(document->page(0), true)), idsOf(first));
        EXPECT_EQ(idsOf(store.components(document->page(1), true)), idsOf(second));
        EXPECT_EQ(store.generation(), generation);
        EXPECT_EQ(store.pdfiumUnavailable(), !engine);
    }
}

TEST(EditableItemStore, ShapesAreCachedPerPageWithTheEngineOnly)
{
    const auto document = open(test::shapesPdf());
    EditableComponentStore store;
    store.attach(document);
    const auto page = document->page(0);
    const QList<PDFiumShapeInfo> shapes = store.shapes(page);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_TRUE(shapes.isEmpty());
        EXPECT_FALSE(store.hasShapeEntry(*page)); // not cached: tried again after a reset
        return;
    }
    EXPECT_FALSE(shapes.isEmpty());
    EXPECT_TRUE(store.hasShapeEntry(*page));
    EXPECT_EQ(store.shapes(page).size(), shapes.size());
    store.removeEntries(*page);
    EXPECT_FALSE(store.hasShapeEntry(*page));

    // A page outside any document has none and nothing is cached for it.
    const auto source = open(test::shapesPdf());
    // The shared pointer keeps the page alive after it is taken out of its document, so the store
    // is given a valid page that belongs to none.
    const auto detached = source->page(0);
    source->removePage(0);
    EXPECT_TRUE(store.shapes(detached).isEmpty());
    EXPECT_FALSE(store.hasShapeEntry(*detached));
}

TEST(EditableItemStore, TheFilesOwnStampsAreLeftAsTheyAre)
{
    const auto document = open(test::textPdf({test::PageSpec{.lines = {QStringLiteral("Stamped page")}}}));
    const auto page = document->page(0);
    auto stamp = std::make_shared<PdfAnnotation>(PdfAnnotationKind::stamp, Rect(100, 500, 120, 60));
    stamp->setStampName(QStringLiteral("Approved"));
    page->addAnnotation(stamp);
    // Taken after the stamp is added, so any difference later comes from the store and not from
    // this setup.
    const QByteArray before = *document->dataRepresentation();

    EditableComponentStore store;
    store.attach(document);
    store.components(page, true);
    // Shared pointers compare by address, so this fails if the stamp is replaced by an equal copy
    // as well as when an annotation is added or lost.
    EXPECT_EQ(page->annotations(), std::vector<std::shared_ptr<PdfAnnotation>>{stamp});
    EXPECT_EQ(*document->dataRepresentation(), before);
}

TEST(EditableItemStore, WarmUpBuildsTheFirstFortyPagesAndStopsOnReset)
{
    // Five pages more than warm-up builds, so that there is a page 40 that must stay without an
    // entry.
    const auto document = open(test::manyTextPagesPdf(45));
    EditableComponentStore store;
    store.attach(document);
    const qint64 generation = store.generation();
    EXPECT_FALSE(store.hasEntry(*document->page(0))); // nothing is built inside attach
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasEntry(*document->page(39)); }, 10000));
    // Leaves time for warm-up to go on past index 39 if it did not stop there.
    QTest::qWait(100);
    EXPECT_FALSE(store.hasEntry(*document->page(40)));
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(store.hasEntry(*document->page(i))) << i;
    EXPECT_EQ(store.generation(), generation); // opening the engine document emptied nothing

    // With fewer than forty pages, warm-up has to end at the last page.
    const auto shorter = open(test::manyTextPagesPdf(3));
    store.attach(shorter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasEntry(*shorter->page(2)); }, 5000));

    store.attach(document);
    // Waits for the first page only, so that the reset can fall while warm-up still has pages to
    // build. If it went on regardless, page 39 could have an entry again after the wait below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasEntry(*document->page(0)); }, 5000));
    store.reset();
    QTest::qWait(200);
    EXPECT_FALSE(store.hasEntry(*document->page(39)));
}

// Damaged and malicious files that open at all give their pages' items and shapes, read by
// the engine, the text layer and the picture scan, without crashing or hanging.
TEST(EditableItemStore, HostileAndOutsideFilesGiveTheirItems)
{
    QStringList paths = test::hostileFixtures();
    const QDir valid(test::sharedFixturesDir() + QStringLiteral("/valid"));
    for (const QString &name : valid.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        paths.append(valid.filePath(name));
    // With an empty list the loop would check nothing and still pass.
    ASSERT_FALSE(paths.isEmpty());
    int opened = 0;
    for (const QString &path : paths) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const PdfOpenResult result = PdfDocument::open(path);
        // A file that does not open or is locked is skipped and not counted as a failure; the
        // count at the end makes sure that some were really read.
        if (!result || result.document->isLocked())
            continue;
        ++opened;
        EditableComponentStore store;
        store.attach(result.document);
        // The cap keeps long documents from stretching the run.
        const int pages = std::min(result.document->pageCount(), 25);
        for (int i = 0; i < pages; ++i) {
            const auto page = result.document->page(i);
            // A damaged file can count a page that cannot be loaded, so an index below pageCount()
            // may still give null.
            if (!page)
                continue;
            // Passing false keeps recognition from starting for these pages. The check catches
            // both infinite and not-a-number bounds.
            for (const EditableComponent &component : store.components(page, false))
                EXPECT_TRUE(std::isfinite(component.bounds.minX()) && std::isfinite(component.bounds.width()));
            store.shapes(page);
        }
    }
    EXPECT_GT(opened, 0);
}

} // namespace
} // namespace qmd

QMD_ENGINE_ABSENT_PASS(EditableItemStore)
