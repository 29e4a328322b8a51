// A low-latency playback stream of mono 16-bit frames on PulseAudio or ALSA,
// for a program that must start and stop sound within a few milliseconds.
// One thread uses a stream at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ultra {

class Playback {
public:
    virtual ~Playback() = default;
    unsigned rate() const { return rate_; }
    // Queues n frames, waiting while the stream's small buffer is full.
    // False once the device has failed.
    virtual bool write(const std::int16_t *frames, std::size_t n) = 0;
    // Waits until everything written has been heard.
    virtual void drain() = 0;
    // Drops everything not yet heard: silent within a few milliseconds,
    // and ready for more frames.
    virtual void cancel() = 0;
    // Frames heard since the stream was opened or last cancelled.
    virtual std::uint64_t played() = 0;
    // Frames written since then.
    std::uint64_t written() const { return written_; }

protected:
    explicit Playback(unsigned rate) : rate_(rate) {}
    std::uint64_t written_ = 0;

private:
    unsigned rate_;
};

// Opens a stream at `rate` frames per second. `method` is "pulse" (device:
// a sink's name, "" or "default" for the server's default) or "alsa"
// (device: a PCM name, "" for "default"). On failure, null and *error says why.
std::unique_ptr<Playback> open_playback(const std::string &method, const std::string &device,
                                        unsigned rate, std::string *error);

}  // namespace ultra
