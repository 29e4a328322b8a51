// The WAV sink: records the card's output into a mono 16-bit WAV file at the
// card's rate, as fast as it is rendered, and the null sink that renders
// into nothing.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ultra/sink.h"

namespace ultra {
namespace {

// Frames gathered into a piece before they go to the file. libsndfile
// rewrites the header after every write, so the file on disk is a complete
// WAV file at every moment, holding all but the last few frames; closing
// writes those too, and so does the signal path unless the program keeps
// its text in step with the pieces (see card_on_recorded).
// 14.6 s of sound: every piece also costs a header update, which in pieces
// of 3.6 s took a third of the time of rendering into a file.
constexpr std::size_t chunk_frames = 131072;

class WavSink final : public Sink {
public:
    explicit WavSink(SNDFILE *file) : file_(file) { pending_.reserve(chunk_frames); }
    ~WavSink() override { finish(); }

    std::size_t block_frames() const override { return chunk_frames; }

    void write(const std::int16_t *frames, std::size_t n) override
    {
        pending_.insert(pending_.end(), frames, frames + n);
    }
    bool piece_ready() const override { return pending_.size() >= chunk_frames; }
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
        if (pending_.empty() || !file_)
            return;
        sf_count_t n = static_cast<sf_count_t>(pending_.size());
        if (sf_write_short(file_, pending_.data(), n) != n && !failed_) {
            failed_ = true;
            std::fprintf(stderr, "textalk: cannot write the WAV file: %s\n", sf_strerror(file_));
        }
        pending_.clear();
    }

    void finish()
    {
        flush();
        // Closing writes the final header; a failure there loses the file too.
        if (file_ && sf_close(file_) != 0 && !failed_) {
            failed_ = true;
            std::fprintf(stderr, "textalk: cannot write the WAV file: %s\n", sf_strerror(nullptr));
        }
        file_ = nullptr;
    }

    SNDFILE *file_;
    std::vector<std::int16_t> pending_;
    bool failed_ = false;
};

class NullSink final : public Sink {
public:
    std::size_t block_frames() const override { return chunk_frames; }
    void write(const std::int16_t *, std::size_t) override {}
    void drain() override {}
    void abort(std::uint64_t) override {}
};

}  // namespace

std::unique_ptr<Sink> open_wav_sink(const char *path)
{
    SF_INFO info{};
    info.samplerate = card_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path, SFM_WRITE, &info);
    if (!file)
        return nullptr;
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::make_unique<WavSink>(file);
}

std::unique_ptr<Sink> open_null_sink()
{
    return std::make_unique<NullSink>();
}

}  // namespace ultra
