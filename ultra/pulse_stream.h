// A playback stream on the PulseAudio server, opened straight away: one
// connection to the server, no look at any other device. The server asks
// for frames as it needs them, and `fill` gives them (on the library's
// thread, which must not wait, at real-time priority where the system
// allows it); `ended` says once that the stream or the server went away. The device sink uses it for the default output, where
// the audio library's start would first probe every device there is.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ultra::pulse {

struct Timing {
    double now = 0;  // seconds on a steady clock (see clock())
    double due = 0;  // when the first frame asked for now will be heard, on that clock
};

struct Callbacks {
    void (*fill)(void *user, float *frames, std::size_t n, const Timing &timing) = nullptr;
    void (*ended)(void *user) = nullptr;
    void (*ran_dry)(void *user) = nullptr;  // the server had nothing to play
    void *user = nullptr;
};

// The steady clock of Timing, in seconds.
double clock();

class Stream {
public:
    virtual ~Stream() = default;
    virtual double rate() const = 0;     // frames per second the stream takes
    virtual double latency() const = 0;  // seconds from a frame given to the frame heard
    // The server has begun to play the stream: from then on it asks for
    // frames at its pace. Until then (a sink that wakes only now and then
    // may take a good part of a second) what is given waits.
    virtual bool playing() const = 0;
    // Runs `give(user)` while no request of the server is answered, then
    // drops what the server holds and has not played: what `give` queued
    // for the requests is heard next, not after that.
    virtual void replace_queued(void (*give)(void *), void *user) = 0;
    // Stops the stream (at once, or once the server has played what it
    // holds, within a few tens of milliseconds) and lets go of the server.
    // Called once, never from a callback; may wait on a server that is gone.
    virtual void close(bool now) = 0;
};

// Mono float frames at `rate` frames a second (the server resamples them
// to its sink's; 0 for the server's own rate) on the server's default sink (`device` null) or the sink
// of that name, asked for `latency` seconds in buffers of `buffer` seconds.
// nullptr, with the reason in `why`, when no server answers within `limit`
// seconds or the stream cannot be made.
std::unique_ptr<Stream> open_stream(const char *device, unsigned rate, double latency, double buffer, double limit,
                                   const Callbacks &callbacks, std::string &why);

}  // namespace ultra::pulse
