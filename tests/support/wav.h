// WAV files read back with libsndfile, and the first frame where two
// recordings part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace support {

using Samples = std::vector<std::int16_t>;

struct Wav {
    bool ok = false;  // libsndfile could read it
    int rate = 0;
    int channels = 0;
    int format = 0;   // SF_FORMAT_* of the file
    Samples frames;   // every channel's samples, interleaved
};

Wav read_wav(const std::filesystem::path &path);

// The index of the first sample where two streams differ (the shorter
// one's length when one is the start of the other), or -1 when they agree.
long first_difference(const Samples &a, const Samples &b);

}  // namespace support
