// A voice made for the tests: 42 short, distinct samples (a tone of its own
// pitch and length per code, with a little noise so that no two stretches
// of speech look alike), and the stream that the card must render for a
// run of -v phoneme text spoken with it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "phonemes/inventory.h"
#include "speech/speaker.h"
#include "ultra/ultra.h"

namespace fixture {

// ORDER PHONEMES
inline constexpr const auto &codes = phoneme_name;

// Texts every way of speaking must write the same phoneme text for: words,
// numbers, money and punctuation, no final newline, empty lines.
inline constexpr const char *mode_texts[] = {
    "hello world\n",
    "The quick brown fox, 42 jumps; over $3.50 the lazy dog's 1st kennel!\nIs it? Yes.\n",
    "no newline at the end",
    "\n\n",
};

using Samples = std::vector<std::int16_t>;

// The sample of code i; `frames` 0 picks its own short length.
inline Samples sample(int i, std::size_t frames = 0)
{
    if (frames == 0)
        frames = 300 + 17 * static_cast<std::size_t>(i);
    Samples s(frames);
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(i);
    double period = double{Sample_rate} / (140 + 31 * i);
    for (std::size_t k = 0; k < frames; ++k) {
        noise = noise * 1664525u + 1013904223u;
        double phase = static_cast<double>(k) / period;
        double tone = (phase - std::floor(phase)) < 0.5 ? 1.0 : -1.0;
        s[k] = static_cast<std::int16_t>(tone * (5000 + 400 * (i % 11)) +
                                         static_cast<int>(noise >> 22) - 512);
    }
    return s;
}

inline void write_file(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string bytes_of(const Samples &s)
{
    std::string b;
    for (std::int16_t v : s) {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>((v >> 8) & 0xff);
    }
    return b;
}

// Writes every code's sample file into dir; returns the samples.
inline std::vector<Samples> write_voice(const std::filesystem::path &dir, std::size_t frames = 0)
{
    std::filesystem::create_directories(dir);
    std::vector<Samples> voice;
    for (int i = 0; i < Phoneme_count; ++i) {
        voice.push_back(sample(i, frames));
        write_file(dir / (std::string(codes[i]) + Sample_suffix), bytes_of(voice.back()));
    }
    return voice;
}

// A sample as the card plays it at the speaking volume, rounded to nearest.
inline Samples at_volume_510(const Samples &s)
{
    static_assert(Speaking_volume == 510 && Ultra_max_volume == 511);
    Samples out;
    for (std::int16_t v : s) {
        long n = static_cast<long>(v) * 510;
        out.push_back(static_cast<std::int16_t>(n >= 0 ? (n + 255) / 511 : -((-n + 255) / 511)));
    }
    return out;
}

inline void append(Samples &to, const Samples &s) { to.insert(to.end(), s.begin(), s.end()); }

// What speaking `text` renders: each code's sample in order and a pause of
// zero frames for each blank. Other characters are skipped one at a time, as the
// speaker does. `voice` holds what each code plays (empty for a code that
// was not loaded).
inline Samples expected_speech(const std::string &text, const std::vector<Samples> &voice)
{
    Samples out;
    for (std::size_t p = 0; p < text.size();) {
        if (text[p] == ' ') {
            out.insert(out.end(), Blank_pause_ms * Sample_rate / 1000, 0);
            ++p;
            continue;
        }
        std::size_t len = static_cast<std::size_t>(code_length(text.c_str() + p));
        int found = find_phon_index(text.c_str() + p);
        if (found < 0) {
            ++p;
            continue;
        }
        append(out, at_volume_510(voice[static_cast<std::size_t>(found)]));
        p += len;
    }
    return out;
}

}  // namespace fixture
