#pragma once
// Read aloud: the selected text, or else the document's text page by page from the current
// page on. One reader for the whole process serves the window that started it last; it moves
// that window's view to each page as its reading starts. Its state lives on the main thread;
// the synthesiser's reports are handed to the main queue. A synthesiser that stays silent
// (an utterance that does not start within 10 seconds, or has not ended 10 seconds plus
// 0.2 seconds a character after it started) ends the reading as one that failed.

#include "tools/SpeechSynthesizer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qmd {

class AppState;

class SpeechReader : public QObject {
    Q_OBJECT
public:
    // The process's reader with the platform synthesiser, made on first use.
    static SpeechReader &shared();

    // Runs `step` once, `delayMs` milliseconds later, on the main thread.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    // `schedule` times the silence limits; empty: a main-thread timer. Tests pass their own.
    explicit SpeechReader(std::unique_ptr<SpeechSynthesizer> synthesizer, Scheduler schedule = {});
    ~SpeechReader() override;

    // Stops first, then serves `state`: speaks the selection when it holds more than white
    // space, else the pages from `pageIndex` on.
    void start(const std::optional<QString> &selectedText, int pageIndex, AppState &state);
    // Ends reading at once; the served window's isReadingAloud becomes false.
    void stop();
    // Speaks the first page with text from `pageIndex` on; stops at the document's end.
    void speakPage(int pageIndex);

    std::optional<int> nextPage() const { return nextPage_; }
    SpeechSynthesizer &synthesizer() const { return *synthesizer_; }

private:
    void say(const QString &text);
    void utteranceStarted(int utterance);
    void utteranceEnded(int utterance, bool finished);
    // Ends the reading with a message when the utterance is still the one awaited after
    // `delayMs`, and nothing else was awaited meanwhile.
    void awaitWithin(int delayMs);
    void fail();

    std::unique_ptr<SpeechSynthesizer> synthesizer_;
    QPointer<AppState> state_;
    std::optional<int> nextPage_;
    // The utterance whose end may continue the reading; 0 when none may.
    int continuing_ = 0;
    qsizetype continuingLength_ = 0;
    Scheduler schedule_;
    int awaiting_ = 0; // counts the limits set; only the latest one may end the reading
};

// The Tools menu's "Read Aloud" ("Stop Reading" while reading): stops the shared reader when
// the window is reading, else starts it on the canvas's selected text or the current page.
void toggleReadAloud(AppState &state, SpeechReader &reader = SpeechReader::shared());

} // namespace qmd
