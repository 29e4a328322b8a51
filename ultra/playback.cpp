// The playback stream on PulseAudio's simple API or on ALSA, each asked
// for a buffer of a few tens of milliseconds that starts playing at once.
#include "ultra/playback.h"

#include <alsa/asoundlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace ultra {
namespace {

// Turns a method name into an open stream: open_playback picks PulseAudio or ALSA, and the opener
// for it configures the device and hands the handle to a Playback subclass, which releases it when
// destroyed. Frames go in through write, which adds them to written_. played takes what the device
// still holds off that count, by way of heard, and cancel sets the count back to zero. Each
// subclass also keeps failed_, which is never cleared: after a failure, later writes return false
// without touching the device.
constexpr unsigned Latency_ms = 25;  // the most queued ahead of the speaker
constexpr unsigned Start_ms = 5;     // queued before the sound starts

// Stops at zero because the subtraction is unsigned: with 240 frames written and 551 reported as
// queued, it would otherwise wrap to a huge count.
std::uint64_t heard(std::uint64_t written, std::uint64_t queued)
{
    return written > queued ? written - queued : 0;
}

class PulsePlayback final : public Playback {
public:
    PulsePlayback(pa_simple *stream, unsigned rate) : Playback(rate), stream_(stream) {}
    ~PulsePlayback() override { pa_simple_free(stream_); }

    bool write(const std::int16_t *frames, std::size_t n) override
    {
        int error = 0;
        if (failed_ || pa_simple_write(stream_, frames, n * sizeof *frames, &error) < 0)
            return !(failed_ = true);
        written_ += n;
        return true;
    }
    void drain() override
    {
        int error = 0;
        if (!failed_ && pa_simple_drain(stream_, &error) < 0)
            failed_ = true;
    }
    void cancel() override
    {
        int error = 0;
        if (!failed_ && pa_simple_flush(stream_, &error) < 0)
            failed_ = true;
        // The queue is now empty, so the count restarts with it; otherwise played() would report
        // the dropped frames as heard.
        written_ = 0;
    }
    std::uint64_t played() override
    {
        int error = 0;
        // A failed stream is not asked: latency and error both stay 0, and the result is written_.
        const pa_usec_t latency = failed_ ? 0 : pa_simple_get_latency(stream_, &error);
        if (error)
            return written_;
        // Latency comes in microseconds: 10000 at 22050 frames per second is 220 frames, so of
        // 1000 written 780 have been heard.
        return heard(written_, latency * rate() / 1000000);
    }

private:
    pa_simple *stream_;
    bool failed_ = false;
};

std::unique_ptr<Playback> open_pulse(const std::string &device, unsigned rate, std::string *error)
{
    pa_sample_spec sample_spec{};
    sample_spec.format = PA_SAMPLE_S16NE;
    sample_spec.rate = rate;
    sample_spec.channels = 1;
    // Divides before doubling, so the size is a whole number of 2-byte frames: 25 ms at 22050 is
    // 551 frames, 1102 bytes.
    const auto bytes = [rate](unsigned ms) { return static_cast<std::uint32_t>(rate * ms / 1000 * 2); };
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytes(Latency_ms);
    attr.prebuf = bytes(Start_ms);
    attr.minreq = bytes(Start_ms);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // A null sink name lets the server choose its default.
    const char *sink = device.empty() || device == "default" ? nullptr : device.c_str();
    int status = 0;
    pa_simple *stream = pa_simple_new(nullptr, "textalk", PA_STREAM_PLAYBACK, sink, "speech", &sample_spec,
                                      nullptr, &attr, &status);
    if (!stream) {
        *error = std::string("PulseAudio: ") + pa_strerror(status);
        return nullptr;
    }
    return std::make_unique<PulsePlayback>(stream, rate);
}

class AlsaPlayback final : public Playback {
public:
    AlsaPlayback(snd_pcm_t *pcm, unsigned rate) : Playback(rate), pcm_(pcm) {}
    ~AlsaPlayback() override { snd_pcm_close(pcm_); }

    bool write(const std::int16_t *frames, std::size_t n) override
    {
        while (n > 0 && !failed_) {
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_, frames, n);
            if (done < 0) {
                // Recovery prepares the device again after an underrun or a suspend. The loop then
                // retries the same frames, since neither the pointer nor n has moved.
                if (snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0)
                    failed_ = true;
                continue;
            }
            // The device may take fewer frames than offered; the rest goes in the next round.
            frames += done;
            n -= static_cast<std::size_t>(done);
            written_ += static_cast<std::uint64_t>(done);
        }
        return !failed_;
    }
    void drain() override
    {
        // Draining leaves the device stopped, and it must be prepared again before it accepts
        // another write. The same holds for the drop in cancel().
        if (!failed_ && (snd_pcm_drain(pcm_) < 0 || snd_pcm_prepare(pcm_) < 0))
            failed_ = true;
    }
    void cancel() override
    {
        if (!failed_ && (snd_pcm_drop(pcm_) < 0 || snd_pcm_prepare(pcm_) < 0))
            failed_ = true;
        written_ = 0;
    }
    std::uint64_t played() override
    {
        snd_pcm_sframes_t delay = 0;
        // Not running: everything written has been heard (an underrun), or
        // nothing has started yet.
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &delay) < 0)
            return snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN ? written_ : 0;
        // ALSA can report a negative delay; cast to unsigned, it would look like an enormous queue
        // and give 0 frames heard.
        return heard(written_, static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0)));
    }

private:
    snd_pcm_t *pcm_;
    bool failed_ = false;
};

std::unique_ptr<Playback> open_alsa(const std::string &device, unsigned rate, std::string *error)
{
    const char *name = device.empty() ? "default" : device.c_str();
    snd_pcm_t *pcm = nullptr;
    int status = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, 0);
    if (status >= 0)
        status = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                                    Latency_ms * 1000);
    // Playing from the first few milliseconds on, not once the whole buffer is full.
    snd_pcm_uframes_t buffer = 0, period = 0;
    snd_pcm_sw_params_t *sw = nullptr;
    // Each step runs only if those before it succeeded, so status keeps the first error for the
    // message below.
    if (status >= 0)
        status = snd_pcm_get_params(pcm, &buffer, &period);
    if (status >= 0)
        status = snd_pcm_sw_params_malloc(&sw);
    if (status >= 0) {
        status = snd_pcm_sw_params_current(pcm, sw);
        // At 22050 the threshold is 110 frames, or one period if that is shorter. The lower bound
        // of 1 covers rates under 200, where the division gives 0, and max(period, 1) keeps the
        // upper bound from falling below it, as std::clamp requires.
        if (status >= 0)
            status = snd_pcm_sw_params_set_start_threshold(
                pcm, sw, std::clamp<snd_pcm_uframes_t>(rate * Start_ms / 1000, 1, std::max<snd_pcm_uframes_t>(period, 1)));
        if (status >= 0)
            status = snd_pcm_sw_params(pcm, sw);
        snd_pcm_sw_params_free(sw);
    }
    if (status < 0) {
        *error = std::string("ALSA: ") + name + ": " + snd_strerror(status);
        // pcm is still null if the open itself failed; after a later failure the handle is closed
        // here, as no AlsaPlayback owns it yet.
        if (pcm)
            snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaPlayback>(pcm, rate);
}

}  // namespace

std::unique_ptr<Playback> open_playback(const std::string &method, const std::string &device,
                                        unsigned rate, std::string *error)
{
    if (method == "pulse")
        return open_pulse(device, rate, error);
    if (method == "alsa")
        return open_alsa(device, rate, error);
    *error = "no audio output method \"" + method + "\" (pulse and alsa are)";
    return nullptr;
}

}  // namespace ultra
