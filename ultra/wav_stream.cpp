// The WAV stream sink: the card's output as a mono 16-bit WAV stream into
// something that cannot seek (a pipe, a FIFO, a socket, standard output).
// Nothing can go back to fill in the sizes, so the header carries the
// sizes that readers take as "read to the end" (0x7ffff024 for the RIFF
// chunk, 0x7ffff000 for the data), and the samples follow as they are
// rendered. Writes wait for the reader, so rendering runs as fast as it
// takes the stream; a signal never waits for it for long.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ultra/sink.h"

namespace ultra {
namespace {

// What one write gives the reader: at most a pipe's atomic write, so that a
// write after the pipe has room never blocks.
constexpr std::size_t Chunk_bytes = 4096;
constexpr std::size_t Chunk_frames = Chunk_bytes / 2;
// The frames gathered into a piece before it goes out (1.8 s of sound):
// the program's text goes out with each piece.
constexpr std::size_t Piece_bytes = 16 * Chunk_bytes;
// How long a wait for the reader lasts before it looks at `stopping`, and
// how long the signal path waits for it at most.
constexpr int Poll_ms = 20;
constexpr int Abort_wait_ms = 200;

constexpr std::uint32_t Unknown_riff_size = 0x7ffff024;
constexpr std::uint32_t Unknown_data_size = 0x7ffff000;

void put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t *p, std::uint32_t v)
{
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::array<std::uint8_t, 44> stream_header(std::uint32_t rate)
{
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, Unknown_riff_size);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);            // fmt chunk size
    put16(h.data() + 20, 1);             // PCM
    put16(h.data() + 22, 1);             // mono
    put32(h.data() + 24, rate);
    put32(h.data() + 28, rate * 2);      // bytes per second
    put16(h.data() + 32, 2);             // bytes per frame
    put16(h.data() + 34, 16);            // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, Unknown_data_size);
    return h;
}

class WavStreamSink final : public Sink {
public:
    WavStreamSink(int fd, std::string name) : fd_(fd), name_(std::move(name))
    {
        auto header = stream_header(rate());
        pending_.assign(header.begin(), header.end());
        pending_.reserve(Piece_bytes + 2 * Chunk_bytes);
    }
    ~WavStreamSink() override { finish(-1); }

    std::size_t block_frames() const override { return Chunk_frames; }

    void write(const std::int16_t *frames, std::size_t n) override
    {
        if (failed_ || full_ || fd_ < 0)
            return;
        // Past what a WAV's sizes can say, the stream ends with what fits.
        const std::uint64_t room = (wav_data_most - std::min(wav_data_most, taken_)) / 2;
        if (n > room) {
            n = static_cast<std::size_t>(room);
            full_ = true;
            report(EFBIG);
        }
        taken_ += 2 * std::uint64_t{n};
        for (std::size_t k = 0; k < n; ++k) {
            std::uint16_t v = static_cast<std::uint16_t>(frames[k]);
            pending_.push_back(static_cast<std::uint8_t>(v));
            pending_.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    bool piece_ready() const override { return pending_.size() >= Piece_bytes; }
    // Waits for the reader, unless a signal is being handled.
    void record() override
    {
        while (!pending_.empty() && !failed_ && fd_ >= 0 && !stopping.load())
            if (!send(std::min(pending_.size(), Chunk_bytes), -1))
                break;
    }

    void drain() override { finish(-1); }
    // The last `drop` frames are left out: their text has not gone out.
    void abort(std::uint64_t drop) override
    {
        std::size_t header_pending = sent_ < 44 ? static_cast<std::size_t>(44 - sent_) : 0;
        std::size_t samples = pending_.size() - std::min(pending_.size(), header_pending);
        pending_.resize(pending_.size() - static_cast<std::size_t>(std::min<std::uint64_t>(samples, 2 * drop)));
        finish(Abort_wait_ms);
    }
    bool failed() const override { return failed_ || full_; }

private:
    // Writes out what is pending, then closes the stream. With a limit,
    // gives up on a reader that takes nothing for that many milliseconds.
    void finish(int limit_ms)
    {
        while (!pending_.empty() && !failed_ && fd_ >= 0)
            if (!send(std::min(pending_.size(), Chunk_bytes), limit_ms))
                break;
        if (fd_ >= 0 && close(fd_) != 0 && !failed_)
            fail(errno);
        fd_ = -1;
    }

    // Writes the first `n` pending bytes once the reader has room. Without a
    // limit it waits as long as the reader needs, unless a signal is being
    // handled. False when nothing could be written.
    bool send(std::size_t n, int limit_ms)
    {
        int waited = 0;
        for (;;) {
            pollfd p{fd_, POLLOUT, 0};
            int ready = poll(&p, 1, Poll_ms);
            if (ready > 0)
                break;
            if (ready < 0 && errno != EINTR) {
                fail(errno);
                return false;
            }
            waited += Poll_ms;
            if ((limit_ms >= 0 && waited >= limit_ms) || (limit_ms < 0 && stopping.load()))
                return false;
        }
        ssize_t done = ::write(fd_, pending_.data(), n);
        if (done < 0) {
            if (errno == EINTR || errno == EAGAIN)
                return true;
            fail(errno);
            return false;
        }
        pending_.erase(pending_.begin(), pending_.begin() + done);
        sent_ += static_cast<std::uint64_t>(done);
        return true;
    }

    void fail(int error)
    {
        failed_ = true;
        // A reader that has gone ends the program by SIGPIPE, unless the
        // program was started with SIGPIPE ignored.
        struct sigaction pipe;
        if (error == EPIPE && sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler != SIG_IGN)
            return;
        if (!full_)
            report(error);
    }

    void report(int error) const
    {
        std::fprintf(stderr, "Error: Cannot write the WAV file %s: %s\n", name_.c_str(),
                     std::strerror(error));
    }

    int fd_;
    std::string name_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t sent_ = 0;  // bytes written, header included
    std::uint64_t taken_ = 0;  // bytes of samples taken from the card
    bool failed_ = false;
    bool full_ = false;  // the stream holds all a WAV can
};

}  // namespace

std::uint64_t wav_data_most = Wav_data_limit;

std::unique_ptr<Sink> open_wav_stream(int fd, const char *name)
{
    try {
        return std::make_unique<WavStreamSink>(fd, name);
    } catch (const std::bad_alloc &) {
        close(fd);
        return nullptr;
    }
}

}  // namespace ultra
