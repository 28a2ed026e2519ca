#include "tools/SpeechSynthesizer.h"

#include <QTextToSpeech>

#include <utility>

namespace qmd {

namespace {

// The text-to-speech service reports only its state. An utterance ends when the service
// is ready again after speaking; it ended because we stopped it when we asked it to, and
// it failed when the service reports an error.
class PlatformSynthesizer final : public SpeechSynthesizer {
public:
    PlatformSynthesizer()
    {
        // The speech engine the bootstrap installs; the service's default otherwise.
        const QStringList engines = QTextToSpeech::availableEngines();
        speech_ = engines.contains(QStringLiteral("flite")) ? new QTextToSpeech(QStringLiteral("flite"), this)
                                                              : new QTextToSpeech(this);
        connect(speech_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { stateChanged(state); });
    }

    int speak(const QString &text) override
    {
        endCurrent(false);
        current_ = ++counter_;
        speaking_ = false;
        text_ = text;
        speech_->say(text);
        return current_;
    }

    void stopSpeaking() override
    {
        const int stopped = current_;
        endCurrent(false);
        if (stopped)
            speech_->stop(QTextToSpeech::BoundaryHint::Immediate);
    }

private:
    void stateChanged(QTextToSpeech::State state)
    {
        if (!current_)
            return;
        if (state == QTextToSpeech::Speaking) {
            if (!std::exchange(speaking_, true))
                emit utteranceStarted(current_);
        } else if (state == QTextToSpeech::Error) {
            // The speech engine of this Qt version fails the first utterance of a process
            // while the sound server is still opening its output; said once more, it plays.
            if (!outputOpened_) {
                outputOpened_ = true;
                speaking_ = false;
                speech_->say(text_);
                return;
            }
            endCurrent(false);
        } else if (state == QTextToSpeech::Ready && speaking_) {
            outputOpened_ = true;
            endCurrent(true);
        }
    }

    void endCurrent(bool finished)
    {
        if (!current_)
            return;
        const int ended = current_;
        current_ = 0;
        speaking_ = false;
        emit utteranceEnded(ended, finished);
    }

    QTextToSpeech *speech_ = nullptr;
    int counter_ = 0;
    int current_ = 0; // the utterance being spoken; 0 for none
    bool speaking_ = false;
    QString text_;              // of the utterance being spoken
    bool outputOpened_ = false; // an utterance has been played, or the first one retried
};

} // namespace

std::unique_ptr<SpeechSynthesizer> SpeechSynthesizer::makePlatformSynthesizer()
{
    return std::make_unique<PlatformSynthesizer>();
}

} // namespace qmd
