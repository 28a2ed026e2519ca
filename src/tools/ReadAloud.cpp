/*
 * Speaks text as a chain of utterances. start() and speakPage() hand one text to the synthesiser
 * through say(), which keeps the returned number in continuing_. When utteranceEnded() reports
 * that number, the chain goes on at nextPage_ or stops. Reports cross over to the main queue and
 * can arrive after the reading has moved on, so both handlers drop numbers other than continuing_.
 * Time limits are handled the same way: they are left to run out, and outdated ones do nothing.
 */
#include "tools/ReadAloud.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "workspace/AppState.h"
#include "workspace/ShowAlert.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace qmd {

SpeechReader &SpeechReader::shared()
{
    // Kept for the life of the process: windows come and go around it.
    static SpeechReader *reader = new SpeechReader(SpeechSynthesizer::makePlatformSynthesizer());
    return *reader;
}

namespace {

constexpr int kStartLimitMs = 10'000;
constexpr int kSpeakingLimitMs = 10'000;
constexpr int kSpeakingLimitPerCharacterMs = 200;

} // namespace

SpeechReader::SpeechReader(std::unique_ptr<SpeechSynthesizer> synthesizer, Scheduler schedule)
    : synthesizer_(std::move(synthesizer)), schedule_(std::move(schedule))
{
    if (!schedule_) {
        // The reader is the timer's context object, so a step still pending when the reader is
        // destroyed is not run.
        schedule_ = [this](int delayMs, std::function<void()> step) {
            QTimer::singleShot(delayMs, this, std::move(step));
        };
    }
    // The synthesiser's reports may come from another thread; the steps they start run on
    // the main queue.
    connect(synthesizer_.get(), &SpeechSynthesizer::utteranceStarted, this,
            [this](int utterance) {
                const QPointer<SpeechReader> self(this);
                MainQueue::async([self, utterance] {
                    if (self)
                        self->utteranceStarted(utterance);
                });
            },
            Qt::DirectConnection);
    connect(synthesizer_.get(), &SpeechSynthesizer::utteranceEnded, this,
            [this](int utterance, bool finished) {
                const QPointer<SpeechReader> self(this);
                MainQueue::async([self, utterance, finished] {
                    if (self)
                        self->utteranceEnded(utterance, finished);
                });
            },
            Qt::DirectConnection);
}

SpeechReader::~SpeechReader() = default;

void SpeechReader::start(const std::optional<QString> &selectedText, int pageIndex, AppState &state)
{
    // Must come before state_ changes: it clears the reading flag of the window served until now,
    // which may be another one.
    stop();
    state_ = &state;
    state.setIsReadingAloud(true);
    if (selectedText && !selectedText->trimmed().isEmpty()) {
        nextPage_.reset();
        say(*selectedText);
        return;
    }
    speakPage(pageIndex);
}

void SpeechReader::stop()
{
    // With the number cleared, a late report of the cut-off utterance matches nothing, so it
    // neither speaks another page nor raises the alert.
    nextPage_.reset();
    continuing_ = 0;
    synthesizer_->stopSpeaking();
    if (state_)
        state_->setIsReadingAloud(false);
}

void SpeechReader::speakPage(int pageIndex)
{
    // state_ turns null when its window's state is destroyed; the reading then ends here like one
    // without a tab.
    const std::shared_ptr<PDFTabDocument> tab = state_ ? state_->activeTab() : nullptr;
    if (!tab) {
        stop();
        return;
    }
    const PdfDocument &document = *tab->pdfDocument();
    for (int index = std::max(0, pageIndex); index < document.pageCount(); ++index) {
        const std::shared_ptr<PdfPage> page = document.page(index);
        const QString text = page ? page->string().trimmed() : QString();
        if (text.isEmpty())
            continue;
        // Set past the page found, not past the one asked for: if index 3 is blank and 4 has text,
        // nextPage_ becomes 5.
        nextPage_ = index + 1;
        state_->goToPage(index);
        say(text);
        return;
    }
    stop();
}

void SpeechReader::say(const QString &text)
{
    continuing_ = synthesizer_->speak(text);
    continuingLength_ = text.size();
    awaitWithin(kStartLimitMs);
}

void SpeechReader::utteranceStarted(int utterance)
{
    if (utterance != continuing_)
        return;
    // A page of 300 characters gets 10,000 + 200 × 300 = 70,000 ms. The sum is made in 64 bits and
    // capped, as the scheduler takes an int.
    const qint64 limit = kSpeakingLimitMs + qint64(kSpeakingLimitPerCharacterMs) * continuingLength_;
    awaitWithin(int(std::min<qint64>(limit, std::numeric_limits<int>::max())));
}

void SpeechReader::awaitWithin(int delayMs)
{
    // If the start limit gets count 1 and the speaking limit count 2, the first finds awaiting_ at
    // 2 when it fires and leaves the reading alone.
    const int awaiting = ++awaiting_;
    const int utterance = continuing_;
    const QPointer<SpeechReader> self(this);
    schedule_(delayMs, [self, awaiting, utterance] {
        if (self && utterance != 0 && self->continuing_ == utterance && self->awaiting_ == awaiting)
            self->fail();
    });
}

// An utterance that could not be spoken ends the reading rather than leaving the window
// reading forever, and says why nothing was heard.
void SpeechReader::fail()
{
    stop();
    showAlert(QStringLiteral("Can't Read Aloud"),
              QStringLiteral("The text couldn't be spoken. Check that a sound output is available and not "
                             "muted, then choose Read Aloud again."));
}

void SpeechReader::utteranceEnded(int utterance, bool finished)
{
    // Only the end of the utterance this reading waits for counts: one that was stopped, or
    // one of a reading that was restarted since, leaves the current reading alone.
    if (utterance != continuing_)
        return;
    // Cleared before anything else, so the limit still running for this utterance can no longer
    // fail the reading.
    continuing_ = 0;
    if (!finished) {
        fail();
        return;
    }
    if (!nextPage_) {
        stop();
        return;
    }
    speakPage(*nextPage_);
}

void toggleReadAloud(AppState &state, SpeechReader &reader)
{
    // The flag belongs to this window. While another window is being read it is false here, and
    // start() takes the reader over.
    if (state.isReadingAloud()) {
        reader.stop();
        return;
    }
    if (!state.activeTab())
        return;
    std::optional<QString> selected;
    if (PdfView *view = state.activePDFView()) {
        const QString text = view->currentSelection().string();
        if (!text.isEmpty())
            selected = text;
    }
    reader.start(selected, state.activeTab()->currentPageIndex(), state);
}

} // namespace qmd
