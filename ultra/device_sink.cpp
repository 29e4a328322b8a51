// The device sink: plays the card's output on the PulseAudio server's
// default output (pulse_stream.h) or on a PortAudio output device.
// The card's frames (9000 a second, or the rate the sink was made for) are
// resampled with libsoxr to the device's own rate on the program's thread
// and queued in a single-producer, single-consumer ring that the device's
// callback empties. A sound goes into the ring whole (up to `filled`
// seconds at a time), so that nothing needs to wake while it plays; when it
// has been written, the wait for it ends once the ring holds no more than
// `ahead` seconds. So what the card has rendered is heard within that
// bound, the resampler's delay (5 to 15 ms) and the device's own latency,
// and the program only needs to be on time between one sound and the next.
#include <cstdarg>  // before alsa/error.h, which needs va_list
#include <cerrno>
#include <cstdio>

#include <alsa/error.h>
#include <fcntl.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>
#include <soxr.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ultra/pulse_stream.h"
#include "ultra/sink.h"
#include "ultra/sink_module.h"

namespace ultra {
namespace {

using Clock = std::chrono::steady_clock;

bool stop_asked() { return sink_host().stopping() != 0; }

// The device takes its frames in buffers of 5 ms and may take two at once,
// so the ring keeps 10 ms when a sound has been written. With the device's
// own latency (10 ms on the server's own stream, about 30 ms through
// PortAudio) a string is heard some 20 to 30 ms (45 to 55 ms) after its
// text is written; the TEXTALK_CARD_LOG line says how long it was.
constexpr double ahead = 0.010;            // seconds queued beyond the device
constexpr double Ahead_step = 0.005;       // added each time the ring ran dry
constexpr double Ahead_most = 0.040;       // the most it grows to
constexpr double filled = 0.250;           // the ring's fill while a sound is written
// The device is asked for 20 ms of latency in buffers of 5 ms; with them the
// whole program, speaking, uses about 3% of a core.
constexpr double Device_latency = 0.020;
// Straight on a sound server, whose own latency is then the one asked for.
constexpr double Pulse_latency = 0.010;
constexpr double Buffer_seconds = 0.005;
constexpr auto Stall_limit = std::chrono::seconds(2);
// Closing gives up on a device that has not let go this long after it
// began; a terminating signal waits for it this long.
constexpr auto Close_limit = std::chrono::seconds(2);
constexpr auto Abort_limit = std::chrono::milliseconds(200);

// The audio libraries print their probing of ALSA, JACK and friends on
// standard error. While one of these lives, fd 2 goes to /dev/null.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, 2);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int saved_ = -1;
};

// While a stream runs, the audio libraries' own threads may print on
// standard error when the device fails (PortAudio's failed expressions,
// for one). Standard error is then a stream that passes on what the
// program's own thread writes and drops what other threads write.
class LibraryTextFilter {
public:
    LibraryTextFilter() : owner_(pthread_self())
    {
        cookie_io_functions_t io{};
        io.write = &LibraryTextFilter::write;
        filtered_ = fopencookie(this, "w", io);
        if (!filtered_)
            return;
        setvbuf(filtered_, nullptr, _IONBF, 0);
        std::fflush(stderr);
        saved_ = stderr;
        stderr = filtered_;
    }
    // Called only once no thread of the libraries is left to print.
    ~LibraryTextFilter()
    {
        if (!filtered_)
            return;
        stderr = saved_;
        std::fclose(filtered_);
    }
    LibraryTextFilter(const LibraryTextFilter &) = delete;
    LibraryTextFilter &operator=(const LibraryTextFilter &) = delete;

private:
    static ssize_t write(void *cookie, const char *buf, size_t size)
    {
        auto *self = static_cast<LibraryTextFilter *>(cookie);
        if (!pthread_equal(pthread_self(), self->owner_))
            return static_cast<ssize_t>(size);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(2, buf + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    pthread_t owner_;
    FILE *filtered_ = nullptr;
    FILE *saved_ = nullptr;
};

bool contains_nocase(const char *text, const char *part)
{
    std::string t(text), p(part);
    auto lower = [](std::string &s) {
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(t);
    lower(p);
    return t.find(p) != std::string::npos;
}

// ALSA reports recoveries such as underruns on standard error at any time
// while a stream runs; the program says nothing of them.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

PaDeviceIndex find_device(const char *name_part)
{
    if (!name_part || !*name_part)
        return Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0 && info->name && contains_nocase(info->name, name_part))
            return i;
    }
    return paNoDevice;
}

// The device and its stream. The card owns it through a DeviceSink; a
// device that would not let go within the time allowed is abandoned to
// the thread still waiting on it, and never freed, since the library may
// still call into it.
class Device {
public:
    ~Device()
    {
        release(false);
        if (soxr_)
            soxr_delete(soxr_);
    }

    // Opens and starts the stream; false when the device cannot play.
    bool start(PaDeviceIndex device)
    {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
        if (!info || info->maxOutputChannels < 1)
            return false;
        const double rates[] = {info->defaultSampleRate, 48000, 44100};
        for (int channels = 1; channels <= std::min(2, info->maxOutputChannels) && !stream_; ++channels)
            for (double rate : rates) {
                if (rate <= 0)
                    continue;
                PaStreamParameters out{};
                out.device = device;
                out.channelCount = channels;
                out.sampleFormat = paFloat32;
                out.suggestedLatency = std::max(info->defaultLowOutputLatency, Device_latency);
                auto per_buffer = static_cast<unsigned long>(rate * Buffer_seconds);
                if (Pa_OpenStream(&stream_, nullptr, &out, rate, per_buffer,
                                  paNoFlag, &Device::callback, this) == paNoError) {
                    channels_ = channels;
                    rate_ = rate;
                    break;
                }
                stream_ = nullptr;
            }
        if (!stream_)
            return false;
        if (!prepare())
            return false;
        // The callback thread runs at real-time priority where the system
        // allows it, as sound programs do; elsewhere this changes nothing.
        const PaHostApiInfo *host = Pa_GetHostApiInfo(info->hostApi);
        if (host && host->type == paALSA)
            PaAlsa_EnableRealtimeScheduling(stream_, 1);
        // A stream that ends by itself has lost its device (a sound server
        // that went away, a device unplugged).
        Pa_SetStreamFinishedCallback(stream_, &Device::finished);
        filter_.emplace();
        if (Pa_StartStream(stream_) != paNoError) {
            // Most often a thread that could not be made.
            start_failed_ = true;
            return false;
        }
        wait_for_flow();
        if (const PaStreamInfo *si = Pa_GetStreamInfo(stream_))
            latency_ = si->outputLatency;
        name_ = info->name ? info->name : "";
        return true;
    }

    // The default output of a PulseAudio server, reached at once: no
    // device of any other kind is probed. False when no server answers.
    bool start_pulse()
    {
        pulse::Callbacks callbacks{&Device::pulse_fill, &Device::finished, &Device::ran_dry, this};
        std::string why;
        filter_.emplace();
        pulse_ = pulse::open_stream(nullptr, 0, Pulse_latency, Buffer_seconds,
                                      std::chrono::duration<double>(Stall_limit).count(), callbacks, why);
        if (!pulse_ || !prepare()) {
            release(true);
            return false;
        }
        channels_ = 1;
        prepared_.store(true, std::memory_order_release);
        wait_for_flow();
        latency_ = pulse_->latency();
        name_ = "pulse";
        return true;
    }

private:
    // The resampler and the ring, for a stream of rate_ frames a second.
    bool prepare()
    {
        if (pulse_)
            rate_ = pulse_->rate();
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
        // The low-quality recipe is still a proper 16-bit resampler, and it
        // holds back a fraction of what the high-quality one does (100 ms
        // from 9000 to 48000 per second), which the latency bound needs.
        // Speech has little near its larger rolloff, at 9000 per second or
        // more.
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
        // Small transforms keep what the resampler holds back to 5-15 ms.
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        runtime.log2_min_dft_size = 8;
        runtime.log2_large_dft_size = 8;
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(next_card_rate(), rate_, 1, &error, &io, &quality, &runtime);
        if (error || !soxr_)
            return false;
        std::size_t size = 1;
        while (size < static_cast<std::size_t>(2 * rate_))  // two seconds of room
            size <<= 1;
        ring_.assign(size, 0.0f);
        bound_ = static_cast<std::uint64_t>(ahead * rate_);
        return true;
    }

public:

    std::size_t block_frames() const { return 4096; }

    void write(const std::int16_t *frames, std::size_t n)
    {
        if (frames && n > 0 && settled_) {
            settled_ = false;
            mark(soxr_delay(soxr_));
        }
        // The server's stream has only silence queued before the first
        // sound: the sound takes its place, so that it is heard at once.
        if (frames && n > 0 && pulse_ && !sounded_) {
            sounded_ = true;
            struct Block {
                Device *device;
                const std::int16_t *frames;
                std::size_t n;
            } block{this, frames, n};
            pulse_->replace_queued(
                [](void *user) {
                    auto *b = static_cast<Block *>(user);
                    b->device->resample(b->frames, b->n);
                },
                &block);
            return;
        }
        resample(frames, n);
    }

private:
    // Through the resampler into the ring; `frames` null flushes its tail.
    void resample(const std::int16_t *frames, std::size_t n)
    {
        while (n > 0 || frames == nullptr) {
            std::size_t done = 0, made = 0;
            soxr_process(soxr_, frames, n, &done, out_.data(), out_.size(), &made);
            push(out_.data(), made);
            if (frames == nullptr) {  // flushing the resampler's tail
                if (made == 0)
                    break;
                continue;
            }
            if (done == 0 && made == 0)
                break;
            frames += done;
            n -= done;
        }
    }

public:

    // A machine too busy to wake the program in time lets the ring run dry
    // mid-speech; each time that happens the ring is allowed to hold a
    // little more, up to a limit that keeps the latency bound.
    void pace() { wait_until(static_cast<std::uint64_t>(filled * rate_)); }

    void settle()
    {
        std::uint64_t starved = starved_.load(std::memory_order_relaxed);
        if (starved != seen_starved_) {
            seen_starved_ = starved;
            bound_ = std::min(bound_ + static_cast<std::uint64_t>(Ahead_step * rate_),
                              static_cast<std::uint64_t>(Ahead_most * rate_));
        }
        wait_until(bound_);
        settled_ = true;
    }

    // Plays out what is queued and lets go of the device, all within
    // Close_limit: false when the device is abandoned.
    bool drain()
    {
        if (!stream_ && !pulse_)
            return release_within(false, Close_limit);
        Clock::time_point give_up = Clock::now() + Close_limit;
        write(nullptr, 0);
        draining_.store(true, std::memory_order_relaxed);
        wait_until(0, give_up);
        if (stop_asked())
            return release_within(true, Abort_limit);
        report();
        // The ring is empty; let the device play what it still holds.
        auto hold = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(latency_ + 0.02));
        sleep_unless_stopping(std::min(Clock::now() + hold, give_up));
        auto left = std::max<Clock::duration>(give_up - Clock::now(), Abort_limit);
        return release_within(stop_asked(), left);
    }

    bool abort() { return release_within(true, Abort_limit); }

    bool failed() const { return lost_reported_; }

    // TEXTALK_CARD_LOG names a file that gets one line per run on the device:
    // which device, its rate, its latency, how many of its frames were filled
    // with silence because the program fell behind, and how often the device
    // reported running dry itself; and how long after it was handed over
    // the first frame of a sound was due at the device's output, on average
    // and at most, over the sounds that followed a wait (that is when a
    // string's text has just been written).
    void report() const
    {
        const char *log = sink_host().card_log();
        if (!log)
            return;
        if (FILE *f = std::fopen(log, "a")) {
            std::uint64_t heard = heard_count_.load();
            double mean = heard ? static_cast<double>(heard_sum_us_.load()) / static_cast<double>(heard) / 1e6 : 0;
            std::fprintf(f, "device \"%s\" rate %g channels %d latency %.4f s ahead %.4f s frames %llu starved %llu underflows %llu heard after %.4f s mean %.4f s most over %llu sounds\n",
                         name_.c_str(), rate_, channels_, latency_, static_cast<double>(bound_) / rate_,
                         static_cast<unsigned long long>(written_.load()),
                         static_cast<unsigned long long>(starved_.load()),
                         static_cast<unsigned long long>(underflows_.load()),
                         mean, static_cast<double>(heard_most_us_.load()) / 1e6,
                         static_cast<unsigned long long>(heard));
            std::fclose(f);
        }
    }

private:
    static void finished(void *user)
    {
        static_cast<Device *>(user)->finished_.store(true, std::memory_order_release);
    }

    // The server played silence for want of frames, as a device's underflow.
    static void ran_dry(void *user)
    {
        auto *self = static_cast<Device *>(user);
        if (self->prepared_.load(std::memory_order_acquire))
            self->underflows_.fetch_add(1, std::memory_order_relaxed);
    }

    // The PulseAudio stream's request, answered as PortAudio's callback.
    static void pulse_fill(void *user, float *frames, std::size_t n, const pulse::Timing &timing)
    {
        auto *self = static_cast<Device *>(user);
        if (!self->prepared_.load(std::memory_order_acquire)) {
            std::fill(frames, frames + n, 0.0f);
            return;
        }
        PaStreamCallbackTimeInfo time{0, timing.due, timing.now};
        callback(nullptr, frames, n, &time, 0, user);
    }

    // Now, on the clock of the stream's timing.
    double stream_time() const { return pulse_ ? pulse::clock() : Pa_GetStreamTime(stream_); }

    // Said once, on the program's thread: the device will not play what
    // is still to come.
    void lose(const char *reason)
    {
        dead_ = true;
        if (lost_reported_ || stop_asked())
            return;
        lost_reported_ = true;
        std::fprintf(stderr, "Error: The sound device was lost: %s\n", reason);
    }

    void sleep_unless_stopping(Clock::time_point until)
    {
        while (!stop_asked() && Clock::now() < until)
            std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(10)));
    }

    static int callback(const void *, void *output, unsigned long frames,
                        const PaStreamCallbackTimeInfo *time, PaStreamCallbackFlags flags, void *user)
    {
        auto *self = static_cast<Device *>(user);
        if (flags & paOutputUnderflow)
            self->underflows_.fetch_add(1, std::memory_order_relaxed);
        auto *out = static_cast<float *>(output);
        std::uint64_t r = self->read_.load(std::memory_order_relaxed);
        std::uint64_t w = self->written_.load(std::memory_order_acquire);
        std::uint64_t n = std::min<std::uint64_t>(w - r, frames);
        self->time_marked(r, n, time);
        self->note_flow(time);
        std::size_t mask = self->ring_.size() - 1;
        for (std::uint64_t k = 0; k < n; ++k)
            for (int c = 0; c < self->channels_; ++c)
                *out++ = self->ring_[(r + k) & mask];
        std::fill(out, out + (frames - n) * self->channels_, 0.0f);
        self->read_.store(r + n, std::memory_order_release);
        // The ring ran dry after speech began and before the end.
        if (n < frames && w > 0 && !self->draining_.load(std::memory_order_relaxed))
            self->starved_.fetch_add(frames - n, std::memory_order_relaxed);
        return paContinue;
    }

    void push(const float *frames, std::size_t n)
    {
        if (dead_)
            return;
        std::uint64_t w = written_.load(std::memory_order_relaxed);
        std::uint64_t r = read_.load(std::memory_order_acquire);
        std::size_t room = ring_.size() - static_cast<std::size_t>(w - r);
        n = std::min(n, room);  // pacing keeps the ring far from full
        std::size_t mask = ring_.size() - 1;
        for (std::size_t k = 0; k < n; ++k)
            ring_[(w + k) & mask] = frames[k];
        written_.store(w + n, std::memory_order_release);
    }

    // A sound server may take the stream's first buffers at once and then
    // ask for no more for a good part of a second while it sets the stream
    // up. Whatever was written meanwhile would be heard that much later than
    // its text appears, so the card opens only once the device has begun to
    // take buffers at its pace (or after a while, if it never seems to).
    void wait_for_flow()
    {
        Clock::time_point give_up = Clock::now() + Stall_limit;
        auto flowing = [this] { return pulse_ ? pulse_->playing() : flowing_.load(std::memory_order_acquire); };
        while (!flowing() && !stop_asked() && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Notes when the frame that the resampler will put out `delay` frames
    // from now was handed over, unless an earlier note is still open.
    void mark(double delay)
    {
        if (marked_.load(std::memory_order_acquire))
            return;
        mark_frame_ = written_.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(std::max(delay, 0.0) + 0.5);
        mark_time_ = stream_time();
        marked_.store(true, std::memory_order_release);
    }

    // In the callback: the device takes buffers at its pace once a callback
    // comes half a buffer or more after the first one.
    void note_flow(const PaStreamCallbackTimeInfo *time)
    {
        if (flowing_.load(std::memory_order_relaxed))
            return;
        double now = time && time->currentTime > 0 ? time->currentTime : stream_time();
        if (first_callback_ == 0)
            first_callback_ = now;
        else if (now - first_callback_ >= Buffer_seconds / 2)
            flowing_.store(true, std::memory_order_release);
    }

    // In the callback: once the noted frame is in the buffer being filled,
    // the time it is due at the output, less the time it was handed over, is
    // how long the device and the ring kept it from being heard.
    void time_marked(std::uint64_t r, std::uint64_t n, const PaStreamCallbackTimeInfo *time)
    {
        if (!marked_.load(std::memory_order_acquire) || mark_frame_ >= r + n)
            return;
        if (time && time->outputBufferDacTime > 0 && mark_time_ > 0) {
            std::uint64_t into = mark_frame_ > r ? mark_frame_ - r : 0;
            double due = time->outputBufferDacTime + static_cast<double>(into) / rate_;
            auto us = static_cast<std::uint64_t>(std::max(due - mark_time_, 0.0) * 1e6 + 0.5);
            heard_sum_us_.fetch_add(us, std::memory_order_relaxed);
            heard_count_.fetch_add(1, std::memory_order_relaxed);
            if (us > heard_most_us_.load(std::memory_order_relaxed))
                heard_most_us_.store(us, std::memory_order_relaxed);
        }
        marked_.store(false, std::memory_order_release);
    }

    // Waits until at most `target` device frames are queued in the ring. The
    // resampler's own delay is fixed and needs more input to move, so it is
    // not waited for. A device that stops taking frames for a
    // while is given up, so that the program never hangs on it.
    void wait_until(std::uint64_t target, Clock::time_point give_up = Clock::time_point::max())
    {
        std::uint64_t last_read = read_.load(std::memory_order_acquire);
        Clock::time_point last_progress = Clock::now();
        while (!dead_ && !stop_asked()) {
            if (finished_.load(std::memory_order_acquire)) {
                lose("it stopped playing");
                return;
            }
            std::uint64_t r = read_.load(std::memory_order_acquire);
            std::uint64_t queued = written_.load(std::memory_order_relaxed) - r;
            if (queued <= target)
                return;
            Clock::time_point now = Clock::now();
            if (r != last_read) {
                last_read = r;
                last_progress = now;
            } else if (now - last_progress > Stall_limit) {
                lose("it took no sound for 2 seconds");
                return;
            }
            if (now >= give_up)
                return;
            // Wake a little before the target is reached; the device takes
            // its frames in buffers of 5 ms.
            double seconds = static_cast<double>(queued - target) / rate_ - 0.005;
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::clamp(seconds, 0.001, 0.050)));
        }
    }

    // Stops the stream (at once when `now`, else after what the device
    // holds) and lets go of the device and of PortAudio.
    // release() on a thread of its own, waited for at most `limit` (less
    // once a terminating signal is being handled). False when it did not
    // finish in time: the device is then abandoned to that thread.
    bool release_within(bool now, Clock::duration limit)
    {
        if (!stream_ && !initialized_ && !pulse_)
            return true;
        struct Done {
            std::mutex lock;
            std::condition_variable cv;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        try {
            std::thread([this, now, done] {
                release(now);
                std::lock_guard<std::mutex> held(done->lock);
                done->done = true;
                done->cv.notify_all();
            }).detach();
        } catch (const std::system_error &) {
            abandoned_ = true;  // no thread to wait on it safely
            return false;
        }
        Clock::time_point give_up = Clock::now() + limit;
        std::unique_lock<std::mutex> held(done->lock);
        while (!done->done) {
            Clock::time_point now_time = Clock::now();
            if (now_time >= give_up)
                break;
            // A signal shortens the wait to what the signal path allows.
            if (stop_asked())
                give_up = std::min(give_up, now_time + Abort_limit);
            done->cv.wait_for(held, std::chrono::milliseconds(10));
        }
        if (!done->done)
            abandoned_ = true;
        return done->done;
    }

    void release(bool now)
    {
        if (!stream_ && !initialized_ && !pulse_)
            return;
        QuietStderr quiet;
        if (pulse_) {
            pulse_->close(now);
            pulse_.reset();
        }
        if (stream_) {
            if (now)
                Pa_AbortStream(stream_);
            else
                Pa_StopStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        // No thread of the libraries is left to print.
        filter_.reset();
        if (initialized_)
            Pa_Terminate();

        initialized_ = false;
    }

public:
    bool initialized_ = false;  // this sink owns PortAudio's initialisation
    bool abandoned_ = false;    // a thread may still be inside the library with it
    bool start_failed_ = false; // the stream opened but would not start

private:

    PaStream *stream_ = nullptr;
    std::unique_ptr<pulse::Stream> pulse_;  // instead of stream_, on a PulseAudio server
    std::atomic<bool> prepared_{false};        // the ring is there for pulse_'s requests
    soxr_t soxr_ = nullptr;
    int channels_ = 1;
    double rate_ = 0;
    double latency_ = 0;
    std::uint64_t bound_ = 0;        // device frames the ring may hold
    std::uint64_t seen_starved_ = 0;
    bool dead_ = false;              // nothing more reaches the device
    bool lost_reported_ = false;
    std::atomic<bool> finished_{false};  // the stream ended by itself
    std::optional<LibraryTextFilter> filter_;
    std::vector<float> out_ = std::vector<float>(4096);
    std::vector<float> ring_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> starved_{0};     // device frames filled with silence
    std::atomic<std::uint64_t> underflows_{0};  // times the device itself ran dry
    std::atomic<bool> draining_{false};
    bool settled_ = true;            // the next sound follows a wait
    bool sounded_ = false;           // the card has written to the device
    double first_callback_ = 0;      // the callback's own
    std::atomic<bool> flowing_{false};
    // The frame whose way to the output is being timed, and when it was
    // handed over; the program thread writes them while `marked_` is false,
    // the callback reads them while it is true.
    std::uint64_t mark_frame_ = 0;
    double mark_time_ = 0;
    std::atomic<bool> marked_{false};
    std::atomic<std::uint64_t> heard_sum_us_{0};
    std::atomic<std::uint64_t> heard_count_{0};
    std::atomic<std::uint64_t> heard_most_us_{0};  // written by the callback only
    std::string name_;
};

class DeviceSink final : public Sink {
public:
    explicit DeviceSink(Device *device) : device_(device) {}
    ~DeviceSink() override
    {
        if (!device_->abandoned_)
            delete device_;
    }

    std::size_t block_frames() const override { return device_->block_frames(); }
    void write(const std::int16_t *frames, std::size_t n) override { device_->write(frames, n); }
    void pace() override { device_->pace(); }
    void settle() override { device_->settle(); }
    void drain() override { device_->drain(); }
    bool realtime() const override { return true; }
    void abort(std::uint64_t) override { device_->abort(); }
    bool failed() const override { return device_->failed(); }

private:
    Device *device_;
};

bool initialize()
{
    QuietStderr quiet;
    if (Pa_Initialize() != paNoError)
        return false;
    snd_lib_error_set_handler(quiet_alsa);
    return true;
}

}  // namespace

std::unique_ptr<Sink> open_device_sink(const char *name_part, bool *not_found)
{
    if (not_found)
        *not_found = false;
    // The default output: a sound server's, when one answers, before the
    // audio library probes every device there is.
    if (!name_part || !*name_part) {
        auto device = std::make_unique<Device>();
        bool started;
        {
            QuietStderr quiet;
            started = device->start_pulse();
        }
        if (started)
            return std::make_unique<DeviceSink>(device.release());
    }
    if (!initialize()) {
        if (not_found && name_part && *name_part)
            *not_found = true;
        return nullptr;
    }
    auto device = std::make_unique<Device>();
    device->initialized_ = true;
    PaDeviceIndex index = find_device(name_part);
    if (index == paNoDevice && not_found && name_part && *name_part)
        *not_found = true;
    bool started = false;
    if (index != paNoDevice) {
        QuietStderr quiet;
        started = device->start(index);
    }
    if (!started && device->start_failed_) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(index);
        std::fprintf(stderr, "Error: Cannot start the sound device %s.\n", info && info->name ? info->name : "");
    }
    if (!started)
        return nullptr;  // the device's destructor lets go of PortAudio
    return std::make_unique<DeviceSink>(device.release());
}

std::vector<std::string> device_names()
{
    std::vector<std::string> names;
    if (!initialize())
        return names;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0 && info->name)
            names.emplace_back(info->name);
    }
    QuietStderr quiet;
    Pa_Terminate();
    return names;
}

}  // namespace ultra
