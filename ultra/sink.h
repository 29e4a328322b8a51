// The software card's outputs. The card renders its voices into a stream of
// mono 16-bit frames at its own rate and hands them to exactly one sink,
// chosen by UltraOpen: the sound device, a WAV file, or nothing at all.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ultra {

constexpr unsigned card_rate = 9000;  // frames per second on the card's clock, unless asked otherwise
constexpr unsigned Min_card_rate = 4000, Max_card_rate = 48000;
constexpr std::size_t Max_render_frames = 4096;  // the most frames one write hands a sink

// The clock of the sinks this thread makes next, and of the card opened on
// them: card_rate unless card_use_rate asked for another.
unsigned next_card_rate();

class Sink {
public:
    virtual ~Sink() = default;

    // Frames per second of what the sink takes, fixed when it is made.
    unsigned rate() const { return rate_; }

    // Most frames the card should render before handing them over: small
    // for a device that plays in real time, large for a file.
    virtual std::size_t block_frames() const = 0;
    // Takes n frames. Called with the card locked; never waits long.
    virtual void write(const std::int16_t *frames, std::size_t n) = 0;
    // A sink that records into a file gathers frames into pieces: true once
    // a piece is ready to go to the file.
    virtual bool piece_ready() const { return false; }
    // Puts what the sink holds into its file now. Called with the card locked.
    virtual void record() {}
    // True for a sink that is heard as it is written (the sound device).
    virtual bool realtime() const { return false; }
    // Called without the card lock after each write: waits while the sink
    // holds more than it needs to keep playing. Returns at once for sinks
    // that do not play in real time.
    virtual void pace() {}
    // Called without the card lock when a wait on the card ends (a voice
    // has stopped, a delay is over): waits until what was written is within
    // the latency bound of being heard.
    virtual void settle() {}
    // Everything written reaches its destination, then the sink lets go of
    // it (device released, file closed). Called once, with the card locked.
    virtual void drain() = 0;
    // Silences the sink at once and lets go of it, keeping what was already
    // written to a file, and what it holds but the last `drop` frames.
    // Called on a signal, with the card locked; may follow nothing or a drain.
    virtual void abort(std::uint64_t drop) = 0;
    // True once something written could not reach its destination.
    virtual bool failed() const { return false; }

private:
    const unsigned rate_ = next_card_rate();
};

// The most bytes of samples a WAV file or stream holds: what its 32-bit
// sizes can describe (4 GiB less the header's own 36 bytes, whole frames).
// The sinks stop there with "File too large". Tests lower it.
constexpr std::uint64_t Wav_data_limit = (0xffffffffu - 36) & ~std::uint64_t{1};
extern std::uint64_t wav_data_most;

// A WAV file written from the start of `fd`, a regular file that the sink
// then owns; `name` is what messages call it. nullptr when it cannot be
// made (the descriptor is then closed), with the reason in `why`.
std::unique_ptr<Sink> open_wav_sink(int fd, const char *name, std::string &why);
// A card that renders into nothing, for /dev/null.
std::unique_ptr<Sink> open_null_sink();
// The first output device whose name contains `name_part` (any case), or the
// system's default output when it is null or empty. nullptr when there is no
// usable device; then *not_found, when given, tells whether a name was given
// that no output device has.
std::unique_ptr<Sink> open_device_sink(const char *name_part, bool *not_found = nullptr);
// The names of the output devices, in the order they are searched.
std::vector<std::string> device_names();
// A WAV stream into `fd`, which cannot seek; the sink owns the descriptor.
// `name` is what messages call it. nullptr when there is no memory for it.
std::unique_ptr<Sink> open_wav_stream(int fd, const char *name);

// When set, the next UltraOpen of this thread takes this sink instead of
// the one the environment names, and leaves the process's signals alone.
extern constinit thread_local std::unique_ptr<Sink> given_sink;

// Set once a terminating signal is being handled: every wait gives up.
extern std::atomic<bool> stopping;

}  // namespace ultra
