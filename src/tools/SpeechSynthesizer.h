#pragma once
// The speech synthesiser the reader speaks through: one utterance at a time at the default
// rate and voice, each known by the number `speak` returns. It tells an utterance that was
// spoken to its end from one that was stopped or could not be spoken, so that only a
// finished utterance lets reading go on.

#include <QObject>
#include <QString>

#include <memory>

namespace qmd {

class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    // Starts speaking `text`, ending the utterance in progress; returns its number.
    virtual int speak(const QString &text) = 0;
    // Ends the utterance in progress at once, mid-word.
    virtual void stopSpeaking() = 0;

    // The platform's synthesiser: flite's English voice, played through the sound server.
    static std::unique_ptr<SpeechSynthesizer> makePlatformSynthesizer();

signals:
    // The utterance began to sound. May be sent from another thread.
    void utteranceStarted(int utterance);
    // The utterance ended; `finished` when it was spoken to its end. May be sent from another
    // thread.
    void utteranceEnded(int utterance, bool finished);
};

} // namespace qmd
