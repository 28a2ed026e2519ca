#pragma once
// One utterance made audible on the calling thread: flite makes the samples piece by piece
// and each piece goes to the sound server as soon as it is made, so that speech starts at
// once and a cancel is heard within one piece (a few hundredths of a second).

#include <QString>

#include <atomic>
#include <functional>

namespace qmd {

enum class PlaybackOutcome {
    Finished,  // played to its end
    Cancelled, // `cancelled` turned true first; what the server still held is dropped
    Failed,    // no sound server, or the server or the synthesis failed
};

// Blocks until the outcome is known. `started` runs (on this thread) once the first samples
// have gone to the server. One utterance at a time in the process: a second call waits.
PlaybackOutcome playSpeech(const QString &text, const std::atomic<bool> &cancelled,
                           const std::function<void()> &started);

} // namespace qmd
