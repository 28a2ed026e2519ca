#include "tools/SpeechSynthesizer.h"

#include "tools/SpeechPlayback.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qmd {

namespace {

// Utterances are made audible one after another on a thread of the synthesiser's own, which
// alone touches the voice and the sound server's connection and is joined before the
// synthesiser goes. The main thread only marks an utterance cancelled and hears back through
// its event queue, so it never waits for the sound server, and the state that tells which
// utterance is current lives on the main thread alone: a stop is reported at once and an
// utterance that was stopped is never reported again.
class PlatformSynthesizer final : public SpeechSynthesizer {
public:
    PlatformSynthesizer() : worker_([this] { run(); })
    {
        // The process's reader is never destroyed: its thread ends, silenced, before the
        // application goes, and no report can reach a main thread that is gone.
        if (QCoreApplication *application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this, [this] { endWorker(); });
    }

    ~PlatformSynthesizer() override { endWorker(); }

    int speak(const QString &text) override
    {
        endCurrent();
        auto utterance = std::make_shared<Utterance>();
        utterance->number = ++counter_;
        utterance->text = text;
        current_ = utterance;
        {
            const std::lock_guard lock(mutex_);
            waiting_ = std::move(utterance);
        }
        wake_.notify_all();
        return current_->number;
    }

    void stopSpeaking() override { endCurrent(); }

private:
    struct Utterance {
        int number = 0;
        QString text;
        std::atomic<bool> cancelled{false};
    };

    void run()
    {
        for (;;) {
            std::shared_ptr<Utterance> utterance;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quitting_ || waiting_; });
                if (quitting_)
                    return;
                utterance = std::move(waiting_);
            }
            if (utterance->cancelled)
                continue;
            const PlaybackOutcome outcome = playSpeech(utterance->text, utterance->cancelled, [&] {
                QMetaObject::invokeMethod(this, [this, utterance] { reportStarted(utterance); }, Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(
                this, [this, utterance, outcome] { reportEnded(utterance, outcome == PlaybackOutcome::Finished); },
                Qt::QueuedConnection);
        }
    }

    // On the main thread, from here on.
    void reportStarted(const std::shared_ptr<Utterance> &utterance)
    {
        if (utterance == current_)
            emit utteranceStarted(utterance->number);
    }

    void reportEnded(const std::shared_ptr<Utterance> &utterance, bool finished)
    {
        if (utterance != current_)
            return;
        current_.reset();
        emit utteranceEnded(utterance->number, finished);
    }

    // Cancels whatever is spoken or waiting and waits for the thread to end; from then on
    // nothing more is spoken.
    void endWorker()
    {
        {
            const std::lock_guard lock(mutex_);
            quitting_ = true;
            if (waiting_)
                waiting_->cancelled = true;
            if (current_)
                current_->cancelled = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    // Cancels the utterance in progress and tells that it ended unfinished.
    void endCurrent()
    {
        const std::shared_ptr<Utterance> ended = std::move(current_);
        if (!ended)
            return;
        ended->cancelled = true;
        emit utteranceEnded(ended->number, false);
    }

    int counter_ = 0;
    std::shared_ptr<Utterance> current_; // the utterance being spoken; main thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Utterance> waiting_; // handed to the worker, not yet taken
    bool quitting_ = false;
    std::thread worker_; // last: it starts once the rest is made
};

} // namespace

std::unique_ptr<SpeechSynthesizer> SpeechSynthesizer::makePlatformSynthesizer()
{
    return std::make_unique<PlatformSynthesizer>();
}

} // namespace qmd
