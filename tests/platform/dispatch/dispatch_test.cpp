/*
 * Checks on which thread and in what order queued work runs, that cancelled work is skipped, and
 * where shared objects are destroyed. The tests run on the thread of the application object, which
 * must exist beforehand, so main-queue work advances only while waitFor pumps the event loop. Many
 * callbacks write to locals of the test by reference, so the test waits for them before it reads
 * the results or returns.
 */
#include "platform/dispatch/BackgroundQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThreadDeleter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace qmd;

namespace {

// Spins the event loop until `done` holds or a generous timeout passes.
template <typename Pred>
bool waitFor(Pred done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked again so that a condition met during the last pass counts even if the time has run
    // out.
    return done();
}

} // namespace

TEST(DispatchMainQueue, AsyncRunsLaterInSubmissionOrder)
{
    std::vector<int> order;
    MainQueue::async([&] { order.push_back(1); });
    MainQueue::async([&] { order.push_back(2); });
    // A work item and plain callables must share one order, so the third entry is submitted in the
    // other form.
    MainQueue::async(DispatchWorkItem([&] { order.push_back(3); }));
    EXPECT_TRUE(order.empty()) << "work must not run inside the submitting call";
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchMainQueue, AsyncFromWorkerThreadRunsOnMainThread)
{
    QThread *ranOn = nullptr;
    std::thread worker([&] { MainQueue::async([&] { ranOn = QThread::currentThread(); }); });
    // The worker merely submits. Once it has been joined, ranOn is touched by the main thread
    // alone and can be polled without a lock.
    worker.join();
    ASSERT_TRUE(waitFor([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(DispatchMainQueue, AsyncAfterWaitsForItsDelay)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // -1 means not run yet, since 0 would be a possible elapsed time. The clock starts before the
    // submission, so the measured time includes the whole delay.
    qint64 ranAfter = -1;
    MainQueue::asyncAfter(80, [&] { ranAfter = elapsed.elapsed(); });
    ASSERT_TRUE(waitFor([&] { return ranAfter >= 0; }));
    EXPECT_GE(ranAfter, 80);
}

TEST(DispatchMainQueue, CancelledDelayedWorkNeverRuns)
{
    int runs = 0;
    DispatchWorkItem cancelled = MainQueue::asyncAfter(20, [&] { ++runs; });
    bool markerRan = false;
    // Due at 60 ms, well after the cancelled item's 20 ms. Once the marker has run, a count of 0
    // means the item was skipped and is not just still waiting.
    MainQueue::asyncAfter(60, [&] { markerRan = true; });
    cancelled.cancel();
    EXPECT_TRUE(cancelled.isCancelled());
    ASSERT_TRUE(waitFor([&] { return markerRan; }));
    EXPECT_EQ(runs, 0);

    // Cancelling from another thread before the main loop reaches the item works too.
    DispatchWorkItem item([&] { ++runs; });
    MainQueue::async(item);
    // The thread cancels its own copy of the item, so copies have to share their cancelled state
    // with the queued one. Joining before the loop is pumped makes sure the cancel comes first.
    std::thread([item] { item.cancel(); }).join();
    bool after = false;
    MainQueue::async([&] { after = true; });
    ASSERT_TRUE(waitFor([&] { return after; }));
    EXPECT_EQ(runs, 0);
}

TEST(DispatchMainQueue, AsyncAfterFromWorkerThreadRunsOnMainThread)
{
    QThread *ranOn = nullptr;
    std::thread worker([&] { MainQueue::asyncAfter(10, [&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(DispatchBackgroundQueue, WorkRunsOffMainAndResultReturnsOnMain)
{
    QThread *workThread = nullptr;
    QThread *completionThread = nullptr;
    int result = 0;
    BackgroundQueue::async(
        [&] {
            workThread = QThread::currentThread();
            return 6 * 7;
        },
        [&](int value) {
            completionThread = QThread::currentThread();
            result = value;
        });
    // Polling completionThread is enough for result too: both are set in one callback on this
    // thread, and the condition is not checked halfway through it.
    ASSERT_TRUE(waitFor([&] { return completionThread != nullptr; }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(completionThread, QCoreApplication::instance()->thread());
}

TEST(DispatchBackgroundQueue, VoidWorkCompletesOnMainAfterTheWork)
{
    // Atomic because the worker writes it and the main thread reads it.
    std::atomic<bool> workDone = false;
    bool completionSawWork = false;
    bool completed = false;
    BackgroundQueue::async([&] { workDone = true; },
                           [&] {
                               completionSawWork = workDone.load();
                               // Stores the thread check and not plain true, so a completion on
                               // the wrong thread leaves the flag false and the wait fails.
                               completed = MainQueue::isMainThread();
                           });
    ASSERT_TRUE(waitFor([&] { return completed; }));
    EXPECT_TRUE(completionSawWork);
}

namespace {
// Writes the destroying thread into a variable of the test. That variable starts as null, so it
// also tells whether the object is gone yet, and it must outlive the object.
struct TeardownProbe {
    explicit TeardownProbe(QThread **destroyedOn) : destroyedOn(destroyedOn) {}
    ~TeardownProbe() { *destroyedOn = QThread::currentThread(); }
    QThread **destroyedOn;
};
} // namespace

TEST(DispatchMainThreadDeleter, LastReleaseOnWorkerTearsDownOnMain)
{
    QThread *destroyedOn = nullptr;
    auto object = makeMainThreadShared<TeardownProbe>(&destroyedOn);
    QSemaphore mainReleased;
    QSemaphore workerReleased;
    // The worker holds its copy until the main thread has dropped its own reference, which makes
    // the reset on the worker the last one. The lambda is mutable because reset changes the
    // captured pointer.
    BackgroundQueue::async([copy = object, &mainReleased, &workerReleased]() mutable {
        mainReleased.acquire();
        copy.reset(); // the last reference
        workerReleased.release();
    });
    object.reset();
    mainReleased.release();
    // Blocks without pumping events, so the handed-over teardown gets its turn in the wait that
    // follows.
    workerReleased.acquire();
    ASSERT_TRUE(waitFor([&] { return destroyedOn != nullptr; }));
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
}

// When the program ends before its main loop gets to the handed-over object, the queued task
// is thrown away on the main thread, and the object with it: it must not leak.
TEST(DispatchMainThreadDeleter, HandedOverObjectIsTornDownWhenItsTaskIsDropped)
{
    QThread *destroyedOn = nullptr;
    auto object = makeMainThreadShared<TeardownProbe>(&destroyedOn);
    // Moved and not copied, so the worker holds the sole reference and its reset is the final
    // release.
    std::thread worker([released = std::move(object)]() mutable { released.reset(); });
    worker.join();
    EXPECT_EQ(destroyedOn, nullptr) << "handed to the main thread, not torn down on the worker";
    // Discards the calls posted to the application object without running them. Deleting such an
    // event also deletes what it captured, so the probe is destroyed here, on the main thread.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
}

TEST(DispatchMainThreadDeleter, ReleaseOnMainTearsDownAtOnce)
{
    QThread *destroyedOn = nullptr;
    auto object = makeMainThreadShared<TeardownProbe>(&destroyedOn);
    // No wait follows: on the main thread the destructor has to run inside reset itself.
    object.reset();
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
}
