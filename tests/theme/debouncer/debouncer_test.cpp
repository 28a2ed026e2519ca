// UxDebouncer: only the last action of a burst runs, once, one delay after its call;
// nothing runs inside schedule; a waiting action outlives its owner, and runs at once when
// the window's document is about to be read.
#include "theme/UxDebouncer.h"

#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimerEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The waits the event loop holds for `object`: the debouncer's pending action, seen without
// waiting for it.
QList<QAbstractEventDispatcher::TimerInfo> waitsOf(QObject *object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}

// Ends a wait now, as the event loop does when its time has come.
void endWait(QObject *object, int timerId)
{
    QTimerEvent event(timerId);
    QCoreApplication::sendEvent(object, &event);
}

TEST(UxDebouncer, OnlyTheLastActionOfABurstRunsOneDelayAfterItsCall)
{
    QObject owner;
    auto *debouncer = new qmd::UxDebouncer(&owner);
    std::vector<int> runs;
    debouncer->schedule(0.5, [&] { runs.push_back(1); });
    debouncer->schedule(0.25, [&] { runs.push_back(2); });

    // One wait, the last call's, stands for the whole burst.
    const auto waits = waitsOf(debouncer);
    ASSERT_EQ(waits.size(), 1);
    EXPECT_EQ(waits[0].interval, 250);
    EXPECT_EQ(waits[0].timerType, Qt::PreciseTimer);
    EXPECT_TRUE(runs.empty());

    endWait(debouncer, waits[0].timerId);
    EXPECT_EQ(runs, std::vector<int>{2});
    EXPECT_TRUE(waitsOf(debouncer).isEmpty());
}

TEST(UxDebouncer, ZeroOrNegativeDelayRunsOnALaterTurnNeverInsideSchedule)
{
    for (double delay : {0.0, -1.0}) {
        QObject owner;
        qmd::UxDebouncer debouncer(&owner);
        int runs = 0;
        debouncer.schedule(delay, [&] { ++runs; });
        EXPECT_EQ(runs, 0) << delay;
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 1000)) << delay;
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1) << delay;
    }
}

TEST(UxDebouncer, SchedulingAfterARunWorksAgainAlsoFromInsideTheAction)
{
    QObject owner;
    auto *debouncer = new qmd::UxDebouncer(&owner);
    std::vector<int> runs;
    debouncer->schedule(0.01, [&] { runs.push_back(1); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.size() == 1; }, 1000));

    debouncer->schedule(0.01, [&] {
        runs.push_back(2);
        debouncer->schedule(0.01, [&] { runs.push_back(3); });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.size() == 3; }, 1000));
    QTest::qWait(50);
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 3}));
}

TEST(UxDebouncer, APendingActionRunsOnceAtItsTimeAfterItsOwnerIsGone)
{
    // Deleted at once, and deleted the way views usually go (later, from the event loop).
    for (bool deferred : {false, true}) {
        auto *view = new QWidget;
        QPointer<qmd::UxDebouncer> debouncer = new qmd::UxDebouncer(view);
        int runs = 0;
        debouncer->schedule(0.05, [&] { ++runs; });
        if (deferred) {
            view->deleteLater();
            // Only the deletion is delivered: a turn of the event loop could run the action
            // too, had its time come meanwhile.
            QCoreApplication::sendPostedEvents(view, QEvent::DeferredDelete);
        } else {
            delete view;
        }
        ASSERT_TRUE(debouncer.isNull());
        EXPECT_EQ(runs, 0) << "not at the owner's end, at the action's time";
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 1000)) << (deferred ? "deleteLater" : "delete");
        QTest::qWait(100);
        EXPECT_EQ(runs, 1) << (deferred ? "deleteLater" : "delete");
    }
}

TEST(UxDebouncer, TheWindowsLiveEditsRunAWaitingActionAtOnceAlsoAfterItsOwnerIsGone)
{
    const std::shared_ptr<qmd::AppState> window = qmd::AppState::create();
    qmd::LiveEdits &edits = qmd::LiveEdits::of(*window);
    for (bool ownerGone : {false, true}) {
        SCOPED_TRACE(ownerGone ? "owner gone" : "owner there");
        auto *view = new QWidget;
        auto *debouncer = new qmd::UxDebouncer(view, &edits);
        std::vector<int> runs;
        debouncer->schedule(0.5, [&] { runs.push_back(1); });
        debouncer->schedule(0.5, [&] { runs.push_back(2); });
        if (ownerGone)
            delete view;
        edits.endAll();
        EXPECT_EQ(runs, std::vector<int>{2}) << "the last action, now, once";
        edits.endAll();
        QTest::qWait(700);
        EXPECT_EQ(runs, std::vector<int>{2}) << "and never again at its time";
        if (!ownerGone)
            delete view;
    }
}

TEST(UxDebouncer, AnActionMayEndItsOwner)
{
    auto *view = new QWidget;
    QPointer<QWidget> watch = view;
    auto *debouncer = new qmd::UxDebouncer(view);
    int runs = 0;
    debouncer->schedule(0, [&] {
        ++runs;
        delete view;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 1000));
    EXPECT_EQ(runs, 1);
}

} // namespace
