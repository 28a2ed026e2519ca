// Read aloud: the reader's states driven by a stand-in synthesiser that ends utterances when
// the test says so (finished or stopped); and the real speech engine: reading to its end, under
// the reader (a closed window, no sound server), and started and stopped over and over on a
// busy core.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/loader/OnDemandLibrary.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "tools/ReadAloud.h"
#include "support/SystemFiles.h"
#include "workspace/AppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace qmd;
using namespace qmd::test;

namespace {

class StandInSynthesizer final : public SpeechSynthesizer {
public:
    int speak(const QString &text) override
    {
        if (current)
            emit utteranceEnded(current, false);
        spoken << text;
        current = ++counter;
        return current;
    }
    void stopSpeaking() override
    {
        ++stops;
        if (const int stopped = std::exchange(current, 0))
            emit utteranceEnded(stopped, false);
    }
    // The utterance in progress began to sound.
    void begin()
    {
        ASSERT_NE(current, 0) << "nothing is being spoken";
        emit utteranceStarted(current);
    }
    // The utterance in progress was spoken to its end.
    void finish()
    {
        ASSERT_NE(current, 0) << "nothing is being spoken";
        emit utteranceEnded(std::exchange(current, 0), true);
    }

    QStringList spoken;
    int stops = 0;
    int current = 0;
    int counter = 0;
};

// Pages 1 and 3 have text, page 2 is blank (a scan without a text layer), page 4 has text.
QByteArray pagesWithAGap()
{
    QList<PageSpec> pages(4);
    pages[0].lines = {QStringLiteral("First page words")};
    pages[2].lines = {QStringLiteral("Third page words")};
    pages[3].lines = {QStringLiteral("Fourth page words")};
    return textPdf(pages);
}

class ReadAloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<StandInSynthesizer>();
        speech = owned.get();
        reader = std::make_unique<SpeechReader>(std::move(owned), [this](int delayMs, std::function<void()> step) {
            timers.push_back({now + delayMs, std::move(step)});
        });
    }
    // Moves the reader's clock on, running the steps that come due, in order.
    void elapse(qint64 ms)
    {
        const qint64 until = now + ms;
        for (;;) {
            auto due = std::min_element(timers.begin(), timers.end(),
                                        [](const auto &a, const auto &b) { return a.first < b.first; });
            if (due == timers.end() || due->first > until)
                break;
            now = due->first;
            const std::function<void()> step = std::move(due->second);
            timers.erase(due);
            step();
        }
        now = until;
    }
    void open(const QByteArray &bytes)
    {
        state->open(files.write(QStringLiteral("Read.pdf"), bytes));
        ASSERT_TRUE(state->activeTab());
    }
    // The end reports go through the main queue.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    int currentPage() const { return state->activeTab()->currentPageIndex(); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    StandInSynthesizer *speech = nullptr;
    std::unique_ptr<SpeechReader> reader;
    qint64 now = 0;
    std::vector<std::pair<qint64, std::function<void()>>> timers;
};

TEST_F(ReadAloudTest, PagesAreReadInTurnSkippingPagesWithoutTextAndTheEndStops)
{
    open(pagesWithAGap());
    toggleReadAloud(*state, *reader);
    EXPECT_TRUE(state->isReadingAloud());
    ASSERT_EQ(speech->spoken.size(), 1);
    EXPECT_EQ(speech->spoken[0], QStringLiteral("First page words"));
    EXPECT_EQ(reader->nextPage(), 1);

    speech->finish();
    EXPECT_EQ(speech->spoken.size(), 1) << "the next page waits for the main queue";
    settle();
    ASSERT_EQ(speech->spoken.size(), 2);
    EXPECT_EQ(speech->spoken[1], QStringLiteral("Third page words"));
    EXPECT_EQ(currentPage(), 2) << "the view moves to the page being read";
    speech->finish();
    settle();
    EXPECT_EQ(speech->spoken.value(2), QStringLiteral("Fourth page words"));
    EXPECT_EQ(currentPage(), 3);
    EXPECT_TRUE(state->isReadingAloud());
    speech->finish();
    settle();
    EXPECT_FALSE(state->isReadingAloud());
    EXPECT_EQ(speech->spoken.size(), 3);
    EXPECT_FALSE(reader->nextPage());
}

TEST_F(ReadAloudTest, ASelectionIsReadUnchangedInOneUtteranceAndWhiteSpaceReadsPages)
{
    open(pagesWithAGap());
    state->activeTab()->setCurrentPageIndex(2);
    reader->start(QStringLiteral("  chosen words\n"), 0, *state);
    EXPECT_EQ(speech->spoken, QStringList{QStringLiteral("  chosen words\n")});
    EXPECT_FALSE(reader->nextPage());
    speech->finish();
    settle();
    EXPECT_FALSE(state->isReadingAloud()) << "reading a selection ends with it";
    EXPECT_EQ(speech->spoken.size(), 1);

    reader->start(QStringLiteral(" \n\t "), 2, *state);
    EXPECT_EQ(speech->spoken.value(1), QStringLiteral("Third page words"));
    EXPECT_EQ(reader->nextPage(), 3);
}

TEST_F(ReadAloudTest, TheCanvasSelectionIsReadWhenThereIsOne)
{
    open(pagesWithAGap());
    PdfView view;
    view.setDocument(state->activeTab()->pdfDocument());
    state->setActivePDFView(&view);
    const std::shared_ptr<PdfPage> third = state->activeTab()->pdfDocument()->page(2);
    view.setCurrentSelection(third->selection(0, 5));
    toggleReadAloud(*state, *reader);
    EXPECT_EQ(speech->spoken, QStringList{QStringLiteral("Third")});
    EXPECT_FALSE(reader->nextPage());
    toggleReadAloud(*state, *reader);
    EXPECT_FALSE(state->isReadingAloud());

    view.clearSelection();
    toggleReadAloud(*state, *reader);
    EXPECT_EQ(speech->spoken.value(1), QStringLiteral("First page words")) << "no selection: the pages from the current one";
    state->setActivePDFView(nullptr);
}

TEST_F(ReadAloudTest, ADocumentWithoutTextStartsAndStopsAtOnce)
{
    open(textPdf({PageSpec{}, PageSpec{}}));
    toggleReadAloud(*state, *reader);
    EXPECT_FALSE(state->isReadingAloud());
    EXPECT_TRUE(speech->spoken.isEmpty());
}

TEST_F(ReadAloudTest, StoppingMidWordDoesNotGoOnToTheNextPage)
{
    open(pagesWithAGap());
    toggleReadAloud(*state, *reader);
    const int stopsBefore = speech->stops;
    toggleReadAloud(*state, *reader);
    EXPECT_EQ(speech->stops, stopsBefore + 1) << "the synthesiser is stopped at once";
    EXPECT_FALSE(state->isReadingAloud());
    settle();
    EXPECT_EQ(speech->spoken.size(), 1) << "a stopped utterance is not a finished one";
    EXPECT_EQ(currentPage(), 0);
}

// The first page's end is reported (its continuation waits on the main queue), then the
// reading is restarted from page 4 before that continuation runs: the new reading stays on
// page 4 instead of being moved on to page 3.
TEST_F(ReadAloudTest, AContinuationQueuedBeforeARestartLeavesTheNewReadingAlone)
{
    open(pagesWithAGap());
    toggleReadAloud(*state, *reader);
    speech->finish();
    reader->start(std::nullopt, 3, *state);
    settle();
    EXPECT_EQ(speech->spoken, (QStringList{QStringLiteral("First page words"), QStringLiteral("Fourth page words")}));
    EXPECT_EQ(currentPage(), 3);
    EXPECT_EQ(reader->nextPage(), 4);
    EXPECT_TRUE(state->isReadingAloud());
}

TEST_F(ReadAloudTest, StartingFromAnotherWindowStopsTheFirstOne)
{
    open(pagesWithAGap());
    std::shared_ptr<AppState> other = AppState::create();
    other->open(files.write(QStringLiteral("Other.pdf"), numberedPdf(2)));
    toggleReadAloud(*state, *reader);
    toggleReadAloud(*other, *reader);
    EXPECT_FALSE(state->isReadingAloud());
    EXPECT_TRUE(other->isReadingAloud());
    EXPECT_TRUE(speech->spoken.last().contains(QStringLiteral("Fixture page 1")));
}

TEST_F(ReadAloudTest, AClosedWindowLetsTheUtteranceEndAndThenTheReaderStops)
{
    open(pagesWithAGap());
    toggleReadAloud(*state, *reader);
    const int stopsBefore = speech->stops;
    state.reset();
    EXPECT_EQ(speech->stops, stopsBefore) << "the current utterance goes on";
    speech->finish();
    settle();
    EXPECT_EQ(speech->spoken.size(), 1);
    EXPECT_FALSE(reader->nextPage());
}

TEST_F(ReadAloudTest, AnUtteranceThatCannotBeSpokenEndsTheReading)
{
    open(pagesWithAGap());
    toggleReadAloud(*state, *reader);
    emit speech->utteranceEnded(std::exchange(speech->current, 0), false);
    settle();
    EXPECT_FALSE(state->isReadingAloud());
    EXPECT_EQ(speech->spoken.size(), 1);
    // Nothing was heard, and the reader says so.
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Can't Read Aloud"));
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(QStringLiteral("sound output")));

    // Stopped by the user, or read to the end: no message.
    ui.alerts.clear();
    toggleReadAloud(*state, *reader);
    toggleReadAloud(*state, *reader);
    settle();
    toggleReadAloud(*state, *reader);
    for (int page = 0; page < 3; ++page) {
        speech->finish();
        settle();
    }
    EXPECT_FALSE(state->isReadingAloud());
    EXPECT_TRUE(ui.alerts.empty());
}

// A synthesiser that never reports: the reading ends with the message once the utterance has
// not started 10 seconds after it was asked for, or has not ended 10 seconds plus 0.2 seconds
// a character after it started ("First page words": 13.2 seconds). Limits of utterances that
// did end leave the reading alone.
TEST_F(ReadAloudTest, ASynthesiserThatStaysSilentEndsTheReadingWithAMessage)
{
    open(pagesWithAGap());
    const auto expectEndedWithMessage = [&] {
        settle();
        EXPECT_FALSE(state->isReadingAloud());
        EXPECT_EQ(speech->current, 0) << "the synthesiser is stopped";
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Can't Read Aloud"));
        ui.alerts.clear();
    };

    // Never starts.
    toggleReadAloud(*state, *reader);
    elapse(9'999);
    EXPECT_TRUE(state->isReadingAloud());
    elapse(1);
    expectEndedWithMessage();

    // Starts, never ends.
    toggleReadAloud(*state, *reader);
    elapse(4'000);
    speech->begin();
    settle();
    elapse(13'199);
    EXPECT_TRUE(state->isReadingAloud()) << "the start limit no longer counts";
    EXPECT_TRUE(ui.alerts.empty());
    elapse(1);
    expectEndedWithMessage();

    // Every page starts and ends in time: the reading goes to its end without a message,
    // however long the limits of earlier pages run on.
    toggleReadAloud(*state, *reader);
    for (int page = 0; page < 3; ++page) {
        elapse(3'000);
        speech->begin();
        settle();
        elapse(9'000);
        EXPECT_TRUE(state->isReadingAloud());
        speech->finish();
        settle();
    }
    EXPECT_FALSE(state->isReadingAloud());
    elapse(60'000);
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(speech->spoken.size(), 3 + 2);
}

// The real speech engine. A machine without a sound device (a build machine) has no sound
// server either, and the engine cannot open an output without one: each test runs a private
// sound server whose only output is a null sink, which plays in real time into nothing. The
// server is told to end when this process does, so that a test that crashes leaves none
// behind.
class PlatformSpeech : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString program = systemFilePath(QStringLiteral("pulseaudio"));
        ASSERT_TRUE(QFileInfo::exists(program)) << "the sound server is missing; run scripts/bootstrap";
        ASSERT_TRUE(runtime.isValid());
        const QString socket = runtime.filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), runtime.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::MergedChannels);
        const pid_t testProcess = getpid();
        server.setChildProcessModifier([testProcess] {
            // The signal comes when the thread that started the server ends: the main thread.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != testProcess)
                _exit(1); // this process ended before the request took hold
        });
        server.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("--use-pid-file=false"), QStringLiteral("--load=module-null-sink sink_name=silence"),
                               QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000))
            << server.readAll().toStdString();
        previousServer = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    }
    void TearDown() override
    {
        qputenv("PULSE_SERVER", previousServer);
        server.terminate();
        server.waitForFinished(5000);
    }

    QTemporaryDir runtime;
    QProcess server;
    QByteArray previousServer;
};

// Squeezes this process, and the sound server, onto one core of those it may use, and keeps
// that core busy with spinning threads for as long as it lives, so that the threads of the
// speech engine and of the sound library are preempted at every point and interleave in
// orders an idle machine rarely shows. Only that one core is loaded.
class OneBusyCore {
public:
    explicit OneBusyCore(qint64 serverPid)
        : serverPid_(pid_t(serverPid))
    {
        sched_getaffinity(0, sizeof allowed_, &allowed_);
        int core = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed_))
                core = cpu;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        pinAll(one);
        for (int spinner = 0; spinner < 3; ++spinner) {
            spinners_.emplace_back([this] {
                while (!done_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~OneBusyCore()
    {
        done_ = true;
        for (std::thread &spinner : spinners_)
            spinner.join();
        pinAll(allowed_);
    }

private:
    // Every thread of this process (those started later inherit it) and the server.
    void pinAll(const cpu_set_t &cores)
    {
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setaffinity(pid_t(task.toInt()), sizeof cores, &cores);
        sched_setaffinity(serverPid_, sizeof cores, &cores);
    }

    pid_t serverPid_;
    cpu_set_t allowed_;
    std::atomic<bool> done_{false};
    std::vector<std::thread> spinners_;
};

TEST_F(PlatformSpeech, ReadsAShortTextToItsEnd)
{
    std::unique_ptr<SpeechSynthesizer> speech = SpeechSynthesizer::makePlatformSynthesizer();
    QSignalSpy started(speech.get(), &SpeechSynthesizer::utteranceStarted);
    QSignalSpy ended(speech.get(), &SpeechSynthesizer::utteranceEnded);
    const int utterance = speech->speak(QStringLiteral("Hello there."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000)) << "the utterance never ended";
    ASSERT_EQ(started.size(), 1) << "its start is told once";
    EXPECT_EQ(started[0][0].toInt(), utterance);
    EXPECT_EQ(ended[0][0].toInt(), utterance);
    EXPECT_TRUE(ended[0][1].toBool()) << "spoken to its end";

    // A second utterance in the same process, stopped at once, ends as stopped.
    const int stopped = speech->speak(QStringLiteral("A longer sentence that is stopped before it can end."));
    speech->stopSpeaking();
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended[1][0].toInt(), stopped);
    EXPECT_FALSE(ended[1][1].toBool());
    QTest::qWait(300);
    EXPECT_EQ(ended.size(), 2) << "the stopped utterance does not end twice";
}

// The reader with the real engine, as the menu drives it: pages read to the end; stopped at
// once and started again; the window closed while it speaks, after which the reading ends
// quietly; and, without a sound server, the message that nothing could be spoken.
TEST_F(PlatformSpeech, TheReaderReadsPagesOutlivesItsWindowAndSaysWhenThereIsNoSound)
{
    WorkspaceFiles files;
    ScriptedUi ui;
    QList<PageSpec> pages(2);
    pages[0].lines = {QStringLiteral("One.")};
    pages[1].lines = {QStringLiteral("Two.")};
    const QString path = files.write(QStringLiteral("Read.pdf"), textPdf(pages));
    SpeechReader reader(SpeechSynthesizer::makePlatformSynthesizer());

    std::shared_ptr<AppState> state = AppState::create();
    state->open(path);
    ASSERT_TRUE(state->activeTab());
    toggleReadAloud(*state, reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isReadingAloud(); }, 60000)) << "the reading never ended";
    EXPECT_EQ(state->activeTab()->currentPageIndex(), 1) << "both pages were read";
    EXPECT_TRUE(ui.alerts.empty());

    state->activeTab()->setCurrentPageIndex(0);
    toggleReadAloud(*state, reader);
    toggleReadAloud(*state, reader);
    EXPECT_FALSE(state->isReadingAloud()) << "stopped at once";
    toggleReadAloud(*state, reader);
    EXPECT_EQ(reader.nextPage(), 1);
    state.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.nextPage(); }, 60000)) << "the reader went on without its window";
    QTest::qWait(200);
    EXPECT_TRUE(ui.alerts.empty());

    const QTemporaryDir nowhere;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(nowhere.filePath(QStringLiteral("no-server"))));
    state = AppState::create();
    state->open(path);
    toggleReadAloud(*state, reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.alerts.empty(); }, 60000));
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Can't Read Aloud"));
    EXPECT_FALSE(state->isReadingAloud());
}

// The voice and the sound server's client are opened on the first utterance; without the
// voice the reading ends with the message given when nothing can be spoken. In a process of
// its own, where nothing opened them yet.
TEST(SpeechLibraries, WithoutTheVoiceTheReaderSaysItCannotReadAloud)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            redirectOnDemandLibraryForTesting(QStringLiteral("libflite_cmu_us_awb.so.1"), QStringLiteral("libqmd-absent.so.0"));
            WorkspaceFiles files;
            ScriptedUi ui;
            QList<PageSpec> pages(1);
            pages[0].lines = {QStringLiteral("One.")};
            const QString path = files.write(QStringLiteral("Read.pdf"), textPdf(pages));
            SpeechReader reader(SpeechSynthesizer::makePlatformSynthesizer());
            const std::shared_ptr<AppState> state = AppState::create();
            state->open(path);
            toggleReadAloud(*state, reader);
            const bool told = QTest::qWaitFor([&] { return !ui.alerts.empty(); }, 30000);
            std::fputs(told ? qPrintable(ui.alerts[0].messageText) : "no message", stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^Can't Read Aloud$");
}

// What the user can do to a reading, over and over on one busy core: start and stop at once,
// stop once the sound has begun, start again while speaking, and go (the synthesiser
// destroyed) while it speaks. Nothing may crash or hang; every stop is told at once and only
// once; and afterwards the engine still reads a text to its end.
TEST_F(PlatformSpeech, StartingAndStoppingOnABusyCoreNeverCrashesAndReadingStillWorks)
{
    const QString sentence = QStringLiteral("Reading goes on for a while here, until it is stopped.");
    {
        const OneBusyCore busy(server.processId());
        for (int round = 0; round < 12; ++round) {
            std::unique_ptr<SpeechSynthesizer> speech = SpeechSynthesizer::makePlatformSynthesizer();
            QSignalSpy started(speech.get(), &SpeechSynthesizer::utteranceStarted);
            QSignalSpy ended(speech.get(), &SpeechSynthesizer::utteranceEnded);
            for (int turn = 0; turn < 4; ++turn) {
                const int utterance = speech->speak(sentence);
                if (turn == 1) {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty() && started.last()[0].toInt() == utterance; }, 30000))
                        << "round " << round << ": the sound never began";
                } else if (turn >= 2) {
                    QTest::qWait(round * 5);
                }
                const qsizetype endsBefore = ended.size();
                if (turn == 3) {
                    speech->speak(sentence); // starting again ends the utterance in progress
                } else {
                    speech->stopSpeaking();
                }
                ASSERT_EQ(ended.size(), endsBefore + 1) << "round " << round << ", turn " << turn;
                EXPECT_EQ(ended.last()[0].toInt(), utterance);
                EXPECT_FALSE(ended.last()[1].toBool());
            }
            // The engine's own reports of the utterances stopped early have had time to come.
            QTest::qWait(20);
            QList<int> endedUtterances;
            for (const QList<QVariant> &end : ended)
                endedUtterances << end[0].toInt();
            for (const int utterance : std::as_const(endedUtterances))
                EXPECT_EQ(endedUtterances.count(utterance), 1) << "round " << round << ": utterance " << utterance << " ended twice";
            // The last utterance is still being spoken when the synthesiser goes.
        }
    }

    std::unique_ptr<SpeechSynthesizer> speech = SpeechSynthesizer::makePlatformSynthesizer();
    QSignalSpy ended(speech.get(), &SpeechSynthesizer::utteranceEnded);
    const int utterance = speech->speak(QStringLiteral("Still here."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000)) << "the utterance never ended";
    EXPECT_EQ(ended[0][0].toInt(), utterance);
    EXPECT_TRUE(ended[0][1].toBool()) << "spoken to its end";
}

} // namespace
