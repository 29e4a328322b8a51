/*
 * Loads a whole sound file into memory as 16-bit samples and finds where two such sample lists
 * part, so that recordings can be compared.
 */
#include "wav.h"

#include <sndfile.h>

#include <algorithm>

namespace support {

Wav read_wav(const std::filesystem::path &path)
{
    Wav w;
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return w;
    w.ok = true;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format;
    w.frames.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_read_short(f, w.frames.data(), static_cast<sf_count_t>(w.frames.size()));
    // Fewer samples than the header promised may come back; the list is cut to what was read.
    w.frames.resize(static_cast<std::size_t>(got));
    sf_close(f);
    return w;
}

long first_difference(const Samples &a, const Samples &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    const auto at = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first;
    const std::size_t i = static_cast<std::size_t>(at - a.begin());
    // {1, 2} against {1, 2, 3} gives 2, the shorter length.
    if (i == n && a.size() == b.size())
        return -1;
    return static_cast<long>(i);
}

}  // namespace support
