// The WAV sink: records the card's output into a mono 16-bit WAV file at the
// card's rate, as fast as it is rendered.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ultra/sink.h"
#include "ultra/sink_module.h"

namespace ultra {
namespace {

// Frames gathered into a piece before they go to the file. libsndfile
// rewrites the header after every write, so the file on disk is a complete
// WAV file at every moment, holding all but the last few frames; closing
// writes those too, and so does the signal path unless the program keeps
// its text in step with the pieces (see card_on_recorded).
// 14.6 s of sound: every piece also costs a header update, which in pieces
// of 3.6 s took a third of the time of rendering into a file.
constexpr std::size_t Chunk_frames = 131072;

// libsndfile's header of a mono 16-bit PCM file: RIFF, fmt and data chunks.
constexpr off_t Header_bytes = 44;

void put32(unsigned char *p, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<unsigned char>(v >> (8 * k));
}

class WavSink final : public Sink {
public:
    WavSink(SNDFILE *file, int fd, std::string name) : file_(file), fd_(fd), name_(std::move(name))
    {
        pending_.reserve(Chunk_frames + Max_render_frames);  // never grown while rendering
    }
    ~WavSink() override { finish(); }

    std::size_t block_frames() const override { return Chunk_frames; }

    void write(const std::int16_t *frames, std::size_t n) override
    {
        if (failed_)
            return;
        try {
            pending_.insert(pending_.end(), frames, frames + n);
        } catch (const std::bad_alloc &) {
            fail(ENOMEM);  // the recording stops there; the program goes on
        }
    }
    bool piece_ready() const override { return pending_.size() >= Chunk_frames; }
    void record() override { flush(); }

    void drain() override { finish(); }
    void abort(std::uint64_t drop) override
    {
        pending_.resize(pending_.size() - std::min<std::uint64_t>(drop, pending_.size()));
        finish();
    }
    bool failed() const override { return failed_; }

private:
    void flush()
    {
        if (pending_.empty() || !file_ || failed_)
            return;
        // Past what the header's sizes can say, the file stops, whole.
        const std::uint64_t most = sink_host().wav_data_most();
        const std::uint64_t room = (most - std::min(most, 2 * written_)) / 2;
        sf_count_t n = static_cast<sf_count_t>(std::min<std::uint64_t>(pending_.size(), room));
        errno = 0;
        if (n > 0 && sf_write_short(file_, pending_.data(), n) != n)
            fail(errno ? errno : EIO);
        else if (static_cast<std::size_t>(n) < pending_.size())
            fail(EFBIG);
        written_ += static_cast<std::uint64_t>(n);
        pending_.clear();
    }

    void fail(int error)
    {
        if (failed_)
            return;
        failed_ = true;
        std::fprintf(stderr, "Error: Cannot write the WAV file %s: %s\n", name_.c_str(), std::strerror(error));
    }

    void finish()
    {
        flush();
        if (file_) {
            // Closing writes the final header; a failure there loses the file too.
            errno = 0;
            if (sf_close(file_) != 0)
                fail(errno ? errno : EIO);
            file_ = nullptr;
        }
        if (fd_ < 0)
            return;
        // After a write error the header claims what could not be written:
        // it is made to describe exactly the whole frames in the file.
        if (failed_)
            describe_what_is_there();
        if (close(fd_) != 0)
            fail(errno);
        fd_ = -1;
    }

    void describe_what_is_there()
    {
        struct stat st;
        if (fstat(fd_, &st) != 0 || st.st_size < Header_bytes)
            return;
        std::uint64_t data = static_cast<std::uint64_t>(st.st_size - Header_bytes) & ~std::uint64_t{1};
        data = std::min<std::uint64_t>(data, Wav_data_limit);
        if (ftruncate(fd_, Header_bytes + static_cast<off_t>(data)) != 0)
            return;
        unsigned char size[4];
        put32(size, static_cast<std::uint32_t>(data + Header_bytes - 8));
        if (pwrite(fd_, size, 4, 4) != 4)
            return;
        put32(size, static_cast<std::uint32_t>(data));
        if (pwrite(fd_, size, 4, 40) != 4)
            return;
    }

    SNDFILE *file_;
    int fd_;
    std::string name_;
    std::vector<std::int16_t> pending_;
    std::uint64_t written_ = 0;  // frames in the file
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<Sink> open_wav_sink(int fd, const char *name, std::string &why)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(next_card_rate());
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        why = sf_strerror(nullptr);
        close(fd);
        return nullptr;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    try {
        return std::make_unique<WavSink>(file, fd, name);
    } catch (const std::bad_alloc &) {
        why = std::string(std::strerror(ENOMEM)) + " (the recording's buffer)";
        sf_close(file);
        close(fd);
        return nullptr;
    }
}

}  // namespace ultra
