#include "tools/SpeechPlayback.h"

#include "platform/loader/OnDemandLibrary.h"

#include <flite/flite.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

extern "C" cst_voice *register_cmu_us_awb(const char *voxdir);

namespace qmd {

namespace {

// The voice and the sound server's client, with the many libraries they bring, are opened on
// the first utterance, not at start. Without them every utterance fails.
struct Speech {
    // Through the voice's library, which brings flite's own.
    QMD_ON_DEMAND_FUNCTION(register_cmu_us_awb);
    QMD_ON_DEMAND_FUNCTION(flite_init);
    QMD_ON_DEMAND_FUNCTION(flite_text_to_speech);
    QMD_ON_DEMAND_FUNCTION(new_audio_streaming_info);
    QMD_ON_DEMAND_FUNCTION(audio_streaming_info_val);
    QMD_ON_DEMAND_FUNCTION(feat_set);
    QMD_ON_DEMAND_FUNCTION(feat_remove);
    QMD_ON_DEMAND_FUNCTION(cst_errjmp); // flite's jump target, a variable
    // Through the simple client's library, which brings the full client's.
    QMD_ON_DEMAND_FUNCTION(pa_simple_new);
    QMD_ON_DEMAND_FUNCTION(pa_simple_free);
    QMD_ON_DEMAND_FUNCTION(pa_simple_write);
    QMD_ON_DEMAND_FUNCTION(pa_simple_get_latency);
    QMD_ON_DEMAND_FUNCTION(pa_simple_flush);
    QMD_ON_DEMAND_FUNCTION(pa_simple_drain);
    QMD_ON_DEMAND_FUNCTION(pa_usec_to_bytes);
};

std::optional<Speech> bindSpeech()
{
    DynamicLibrary::OpenResult voice = openOnDemandLibrary(QStringLiteral("libflite_cmu_us_awb.so.1"));
    DynamicLibrary::OpenResult sound = openOnDemandLibrary(QStringLiteral("libpulse-simple.so.0"));
    if (!voice.library || !sound.library)
        return std::nullopt;
    const DynamicLibrary &v = *voice.library;
    const DynamicLibrary &p = *sound.library;
    Speech s;
    const bool bound = QMD_BIND_ON_DEMAND(v, s, register_cmu_us_awb) && QMD_BIND_ON_DEMAND(v, s, flite_init)
        && QMD_BIND_ON_DEMAND(v, s, flite_text_to_speech) && QMD_BIND_ON_DEMAND(v, s, new_audio_streaming_info)
        && QMD_BIND_ON_DEMAND(v, s, audio_streaming_info_val) && QMD_BIND_ON_DEMAND(v, s, feat_set)
        && QMD_BIND_ON_DEMAND(v, s, feat_remove) && QMD_BIND_ON_DEMAND(v, s, cst_errjmp)
        && QMD_BIND_ON_DEMAND(p, s, pa_simple_new) && QMD_BIND_ON_DEMAND(p, s, pa_simple_free)
        && QMD_BIND_ON_DEMAND(p, s, pa_simple_write) && QMD_BIND_ON_DEMAND(p, s, pa_simple_get_latency)
        && QMD_BIND_ON_DEMAND(p, s, pa_simple_flush) && QMD_BIND_ON_DEMAND(p, s, pa_simple_drain)
        && QMD_BIND_ON_DEMAND(p, s, pa_usec_to_bytes);
    if (!bound)
        return std::nullopt;
    return s;
}

const Speech *speech()
{
    static const std::optional<Speech> bound = bindSpeech();
    return bound ? &*bound : nullptr;
}

// flite's English voice, made once; it lives as long as the process.
cst_voice *voice(const Speech &s)
{
    static cst_voice *const made = [&s] {
        s.flite_init();
        return s.register_cmu_us_awb(nullptr);
    }();
    return made;
}

struct StreamCloser {
    const Speech *s = nullptr;
    void operator()(pa_simple *stream) const { s->pa_simple_free(stream); }
};
using Stream = std::unique_ptr<pa_simple, StreamCloser>;

Stream openStream(const Speech &s, int sampleRate, int channels)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    // A short server buffer keeps each write short, and with it the wait for a cancel.
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(s.pa_usec_to_bytes(200'000, &spec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    int error = 0;
    return Stream(s.pa_simple_new(nullptr, "Quill Mark Desk", PA_STREAM_PLAYBACK, nullptr, "Read Aloud", &spec, nullptr,
                                  &buffer, &error),
                  StreamCloser{&s});
}

struct Playback {
    const Speech &s;
    const std::atomic<bool> &cancelled;
    const std::function<void()> &started;
    Stream stream;
    bool failed = false;
};

// flite hands over each piece of samples as it makes them; stop ends the synthesis.
int playPiece(const cst_wave *wave, int start, int size, int /*last*/, cst_audio_streaming_info *info)
{
    auto &playback = *static_cast<Playback *>(info->userdata);
    if (playback.cancelled.load())
        return CST_AUDIO_STREAM_STOP;
    if (size <= 0)
        return CST_AUDIO_STREAM_CONT;
    const bool first = !playback.stream;
    if (first)
        playback.stream = openStream(playback.s, wave->sample_rate, wave->num_channels);
    int error = 0;
    if (!playback.stream
        || playback.s.pa_simple_write(playback.stream.get(), wave->samples + std::size_t(start) * wave->num_channels,
                           std::size_t(size) * wave->num_channels * sizeof(short), &error)
               < 0) {
        playback.failed = true;
        return CST_AUDIO_STREAM_STOP;
    }
    if (first && playback.started)
        playback.started();
    return playback.cancelled.load() ? CST_AUDIO_STREAM_STOP : CST_AUDIO_STREAM_CONT;
}

// flite ends the whole process on an internal error unless a jump target is set; with one,
// the utterance fails instead. Only flite's own frames lie between here and its jump.
bool synthesize(cst_voice *voice, const char *text, Playback &playback)
{
    const Speech &s = playback.s;
    cst_audio_streaming_info *info = s.new_audio_streaming_info();
    info->asc = playPiece;
    info->userdata = &playback;
    s.feat_set(voice->features, "streaming_info", s.audio_streaming_info_val(info));
    jmp_buf target;
    jmp_buf *const previous = *s.cst_errjmp;
    *s.cst_errjmp = &target;
    volatile bool completed = false;
    if (setjmp(target) == 0) {
        s.flite_text_to_speech(text, voice, "none");
        completed = true;
    }
    *s.cst_errjmp = previous;
    s.feat_remove(voice->features, "streaming_info"); // frees `info`
    return completed;
}

} // namespace

PlaybackOutcome playSpeech(const QString &text, const std::atomic<bool> &cancelled,
                           const std::function<void()> &started)
{
    // One voice, and flite's jump target, for the whole process: one utterance at a time.
    static std::mutex speaking;
    const std::lock_guard lock(speaking);
    const Speech *const s = speech();
    if (!s)
        return PlaybackOutcome::Failed;
    cst_voice *const speaker = voice(*s);
    if (!speaker)
        return PlaybackOutcome::Failed;
    Playback playback{*s, cancelled, started, Stream(nullptr, StreamCloser{s})};
    const QByteArray utf8 = text.toUtf8();
    const bool completed = synthesize(speaker, utf8.constData(), playback);
    if (playback.failed)
        return PlaybackOutcome::Failed;
    int error = 0;
    // Waits for the server to play what it holds, a little at a time so that a cancel
    // still cuts the end short.
    // The wait is bounded by what the server said it held, in case its count stalls.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> giveUp;
    while (playback.stream && !cancelled.load()) {
        const pa_usec_t left = s->pa_simple_get_latency(playback.stream.get(), &error);
        if (left == pa_usec_t(-1))
            return PlaybackOutcome::Failed;
        const auto now = Clock::now();
        if (!giveUp)
            giveUp = now + std::chrono::microseconds(left) + std::chrono::milliseconds(500);
        if (left < 20'000 || now > *giveUp)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(std::chrono::microseconds(left),
                                                                         std::chrono::milliseconds(20)));
    }
    if (cancelled.load()) {
        if (playback.stream)
            s->pa_simple_flush(playback.stream.get(), &error);
        return PlaybackOutcome::Cancelled;
    }
    if (!completed)
        return PlaybackOutcome::Failed;
    if (playback.stream && s->pa_simple_drain(playback.stream.get(), &error) < 0)
        return PlaybackOutcome::Failed;
    return PlaybackOutcome::Finished;
}

} // namespace qmd
