// The PulseAudio stream of pulse_stream.h, on libpulse's threaded main loop:
// the server's requests for data come on the loop's thread and are
// answered from the caller's fill at once.
#include "ultra/pulse_stream.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace ultra::pulse {

// Plays mono float sound that the caller produces on demand. open_stream builds a PulseStream,
// whose open connects to the server, settles the rate and waits until the stream is ready; from
// then on the loop's thread calls wanted, which passes each request to the caller's fill with the
// time its first frame is due, in seconds of this steady clock. The library's callbacks run with
// the loop's lock held, and the other threads take that lock before touching the shared state,
// apart from the atomic playing_. close undoes whatever open achieved, so it also serves an open
// that failed halfway.
double clock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// The callbacks are copied, but their user pointer is only passed along, so what it points to must
// outlive the stream. fill, ran_dry and ended run on the loop's thread under its lock; they must
// not call close or replace_queued, which take the lock from outside and, in the case of close,
// wait for that very thread to end.
class PulseStream final : public Stream {
public:
    explicit PulseStream(const Callbacks &callbacks) : callbacks_(callbacks) {}
    ~PulseStream() override { close(true); }

    // Times are in seconds, and a rate of 0 means the server's own. A failure returns at once with
    // the reason in why and leaves what was built so far to close(), which the destructor calls.
    bool open(const char *device, unsigned rate, double latency, double buffer, double limit, std::string &why)
    {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) {
            why = "no main loop";
            return false;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "textalk");
        if (!context_) {
            why = "no context";
            return false;
        }
        pa_context_set_state_callback(context_, &PulseStream::context_changed, this);
        // With NOAUTOSPAWN a missing server is an error; none is started for it.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            why = pa_strerror(pa_context_errno(context_));
            return false;
        }
        // Taken before the thread starts, so that no callback runs until this thread gives up the
        // lock in pa_threaded_mainloop_wait.
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            why = "the main loop's thread cannot start";
            return false;
        }
        started_ = true;
        // A server that is there but does not answer is given up in time:
        // the loop's waits have no limit, so a timer of its own ends them.
        const double give_up = clock() + limit;
        // The one limit covers connecting, asking for the rate and readying the stream together.
        // When the timer fires, timed_out sets late_ and wakes the wait, which then sees that time
        // is up.
        pa_time_event *timer = pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(limit * 1e6),
                                                     &PulseStream::timed_out, this);
        rate_ = rate;
        const bool ok = wait_ready(give_up, why) && make_stream(device, latency, buffer, give_up, why);
        if (timer)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    double rate() const override { return rate_; }
    double latency() const override { return latency_; }
    // Read without the loop's lock, hence the atomic. It turns true when the server first starts
    // playing, and an underflow does not reset it.
    bool playing() const override { return playing_.load(std::memory_order_acquire); }

    // Swaps the sound still waiting at the server for new sound. The lock is held across both
    // steps, so wanted cannot run between give and the flush: the requests that follow the flush
    // are answered from what give has set up. The flush is not waited for; dropping the reference
    // does not cancel it.
    void replace_queued(void (*give)(void *), void *user) override
    {
        pa_threaded_mainloop_lock(loop_);
        give(user);
        if (pa_operation *o = pa_stream_flush(stream_, nullptr, nullptr))
            pa_operation_unref(o);
        pa_threaded_mainloop_unlock(loop_);
    }

    // With now false, the sound already sent gets a chance to finish first. A second call finds
    // loop_ null and returns, so the destructor may follow an explicit close.
    void close(bool now) override
    {
        if (!loop_)
            return;
        if (started_) {
            pa_threaded_mainloop_lock(loop_);
            if (stream_ && !now && pa_stream_get_state(stream_) == PA_STREAM_READY) {
                // What the server still holds plays out, or is given up
                // after twice the latency asked for.
                closing_ = true;
                // closing_ is already set, so wanted sends nothing more and the drain can come to
                // an end.
                if (pa_operation *o = pa_stream_drain(stream_, &PulseStream::drained, this)) {
                    // For a latency of 0.02 s this allows 0.09 s; the constant keeps some time
                    // even when latency_ is 0.
                    const double limit = 2 * latency_ + 0.05;
                    // The timer of open() may have left this set, which would end the wait before
                    // it began.
                    late_ = false;
                    pa_time_event *timer = pa_context_rttime_new(
                        context_, pa_rtclock_now() + static_cast<pa_usec_t>(limit * 1e6), &PulseStream::timed_out, this);
                    // A connection lost meanwhile sets dead_ and ends the wait too. Without a
                    // timer there is no wait at all, since nothing would bound it.
                    while (!drained_ && !late_ && !dead_ && timer)
                        pa_threaded_mainloop_wait(loop_);
                    if (timer)
                        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
                    pa_operation_unref(o);
                }
            }
            if (stream_) {
                // The callbacks go before the disconnect, so that the state changes it causes do
                // not reach end() and tell the caller of a failure.
                pa_stream_set_write_callback(stream_, nullptr, nullptr);
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_set_started_callback(stream_, nullptr, nullptr);
                pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
            }
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            // Stopping waits for the loop's thread to finish, and that thread may need the lock to
            // do so; holding it here would deadlock.
            pa_threaded_mainloop_unlock(loop_);
            pa_threaded_mainloop_stop(loop_);
        }
        if (stream_)
            pa_stream_unref(stream_);
        if (context_)
            pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        stream_ = nullptr;
        context_ = nullptr;
        loop_ = nullptr;
    }

private:
    // Waits on the loop until `done` (true) or a state not `good` (false,
    // with the server's reason), or until the time allowed is over.
    template <typename Done, typename Good>
    bool wait_for(Done done, Good good, double give_up, std::string &why)
    {
        // The conditions are tested again after each wake-up, because any callback may signal the
        // loop. The wait releases the lock while it sleeps, which is what lets those callbacks
        // run.
        for (;;) {
            if (done())
                return true;
            if (!good()) {
                why = pa_strerror(pa_context_errno(context_));
                return false;
            }
            if (clock() >= give_up || late_) {
                why = "the server does not answer";
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    bool wait_ready(double give_up, std::string &why)
    {
        return wait_for([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                        [this] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }, give_up, why);
    }

    bool make_stream(const char *device, double latency, double buffer, double give_up, std::string &why)
    {
        // Unless a rate is asked for, the server's own, so that it need not resample.
        if (rate_ <= 0) {
            pa_operation *o = pa_context_get_server_info(context_, &PulseStream::server_info, this);
            if (!o) {
                why = pa_strerror(pa_context_errno(context_));
                return false;
            }
            const bool answered =
                wait_for([o] { return pa_operation_get_state(o) != PA_OPERATION_RUNNING; },
                         [this] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }, give_up, why);
            pa_operation_unref(o);
            if (!answered)
                return false;
            // server_info leaves rate_ alone when the server gives no usable answer, so it can
            // still be 0 here.
            if (rate_ <= 0) {
                why = "the server has no rate";
                return false;
            }
        }
        pa_sample_spec sample_spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 1};
        stream_ = pa_stream_new(context_, "textalk", &sample_spec, nullptr);
        if (!stream_) {
            why = pa_strerror(pa_context_errno(context_));
            return false;
        }
        // Set before connecting, so that no early event is missed. wanted can therefore call fill
        // before open_stream has returned.
        pa_stream_set_state_callback(stream_, &PulseStream::stream_changed, this);
        pa_stream_set_write_callback(stream_, &PulseStream::wanted, this);
        pa_stream_set_started_callback(stream_, &PulseStream::started, this);
        pa_stream_set_underflow_callback(stream_, &PulseStream::underflow, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // A latency of 0.02 s at 48000 frames per second is 960 frames of 4 bytes, 3840 bytes.
        // minreq is worked out from buffer in the same way and sets how small the server's
        // requests may get.
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(latency * 1e6), &sample_spec));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(buffer * 1e6), &sample_spec));
        attr.fragsize = static_cast<std::uint32_t>(-1);
        // The two timing flags keep a running latency estimate on this side, which wanted reads
        // without asking the server.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr) < 0) {
            why = pa_strerror(pa_context_errno(context_));
            return false;
        }
        if (!wait_for([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                      [this] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }, give_up, why))
            return false;
        // The server may grant another length than the one asked for, so latency_ is taken from
        // its answer: 3840 bytes at 48000 give 0.02 s.
        if (const pa_buffer_attr *got = pa_stream_get_buffer_attr(stream_))
            latency_ = static_cast<double>(pa_bytes_to_usec(got->tlength, &sample_spec)) / 1e6;
        ready_ = true;
        return true;
    }

    static void context_changed(pa_context *context, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        // Before ready_ is set, a failure is left to wait_for, which turns it into open's error
        // message; ended is meant for streams that were opened.
        if (self->ready_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            self->end();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void stream_changed(pa_stream *stream, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        if (self->ready_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->end();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void started(pa_stream *, void *user)
    {
        static_cast<PulseStream *>(user)->playing_.store(true, std::memory_order_release);
    }

    static void underflow(pa_stream *, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        if (self->callbacks_.ran_dry)
            self->callbacks_.ran_dry(self->callbacks_.user);
    }

    static void server_info(pa_context *, const pa_server_info *info, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        if (info && info->sample_spec.rate > 0)
            self->rate_ = info->sample_spec.rate;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void timed_out(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        self->late_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void drained(pa_stream *, int, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        self->drained_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    // The server wants `bytes` more: as many frames as the caller gives.
    static void wanted(pa_stream *stream, std::size_t bytes, void *user)
    {
        auto *self = static_cast<PulseStream *>(user);
        if (self->closing_)
            return;
        // Done here because the priority belongs to the calling thread, and this is the loop's.
        // The flag is set first, so a refusal is not tried again on each request.
        if (!self->prioritized_) {
            // As sound programs do; where the system does not allow it,
            // nothing changes.
            self->prioritized_ = true;
            sched_param priority{};
            priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 4;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        }
        Timing timing;
        timing.now = clock();
        pa_usec_t queued = 0;
        int negative = 0;
        // What is queued plays before the new frames: with 15000 microseconds queued, they are due
        // 0.015 s from now. If there is no estimate yet or it is negative, latency_ stands in.
        if (pa_stream_get_latency(stream, &queued, &negative) == 0 && !negative)
            timing.due = timing.now + static_cast<double>(queued) / 1e6;
        else
            timing.due = timing.now + self->latency_;
        std::size_t frames = bytes / sizeof(float);
        if (frames == 0)
            return;
        void *data = nullptr;
        std::size_t room = frames * sizeof(float);
        // Asks for the library's own memory to save a copy, and falls back on scratch_ without it.
        // room comes back as the size actually granted, so the frame count is worked out again
        // from it.
        if (pa_stream_begin_write(stream, &data, &room) < 0 || !data) {
            self->scratch_.resize(frames);
            data = self->scratch_.data();
            room = frames * sizeof(float);
        }
        frames = room / sizeof(float);
        self->callbacks_.fill(self->callbacks_.user, static_cast<float *>(data), frames, timing);
        // The whole block is sent whatever fill did, so fill must set every frame, with silence if
        // it has nothing else. No free function is given, so the library copies scratch_, which
        // can be reused next time.
        pa_stream_write(stream, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }

    // A lost connection can fail both the context and the stream, and each reports here; dead_
    // lets only the first through, so ended is called at most once.
    void end()
    {
        if (dead_)
            return;
        dead_ = true;
        if (callbacks_.ended)
            callbacks_.ended(callbacks_.user);
    }

    Callbacks callbacks_;
    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    bool started_ = false;
    bool ready_ = false;    // from then on, a context or stream that fails ends the stream
    bool late_ = false;     // the time allowed for opening is over
    bool closing_ = false;
    bool drained_ = false;
    bool dead_ = false;
    bool prioritized_ = false;  // the loop's thread has asked for real-time priority
    std::atomic<bool> playing_{false};
    double rate_ = 0;
    double latency_ = 0;
    std::vector<float> scratch_;
};

}  // namespace

// Returns null with the reason in why if opening fails; the half-built stream is then torn down by
// its destructor.
std::unique_ptr<Stream> open_stream(const char *device, unsigned rate, double latency, double buffer, double limit,
                                   const Callbacks &callbacks, std::string &why)
{
    auto stream = std::make_unique<PulseStream>(callbacks);
    if (!stream->open(device, rate, latency, buffer, limit, why))
        return nullptr;
    return stream;
}

}  // namespace ultra::pulse
