// Renders smooth speech from phoneme strings at any rate and noise seed, for
// measuring the voice without building the program again: the lines of
// `textalk -v` in, 16-bit little-endian mono samples out.
//
//   textalk-smooth-render RATE [SEED] < PHONEMES > RAW
//
// Each line is read as the speaker hears a line of text: a word's codes and
// the blank after it make one utterance, the words of a line are one
// sentence, and its last word ends with a full stop (the end of the line).
// For text with no punctuation inside its lines this gives the samples the
// program records at 9000 per second with the shipped seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "speech/speaker.h"
#include "ultra/ultra.h"
#include "voice/smooth.h"

namespace {

bool number(const char *s, unsigned long long max, unsigned long long &out)
{
    char *end = nullptr;
    out = std::strtoull(s, &end, 10);
    return *s >= '0' && *s <= '9' && *end == '\0' && out <= max;
}

// At the volume the card plays speech at, rounded to the nearest as the card
// rounds, so that the samples are those of a recording.
void put(const std::vector<std::int16_t> &samples)
{
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); i++) {
        constexpr std::int32_t top = Ultra_max_volume, bias = 32768;
        const std::int32_t played = (samples[i] * Speaking_volume + top / 2 + bias * top) / top - bias;
        const auto u = static_cast<std::uint16_t>(played);
        bytes[2 * i] = static_cast<unsigned char>(u & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    voice::Rendering r;
    unsigned long long rate = 0, seed = r.seed;
    if (argc < 2 || argc > 3 || !number(argv[1], voice::Max_smooth_rate, rate) || rate < voice::Min_smooth_rate ||
        (argc == 3 && !number(argv[2], ~0ull, seed))) {
        std::fprintf(stderr, "usage: %s RATE [SEED] < PHONEMES > RAW   (RATE %d to %d)\n", argv[0],
                     voice::Min_smooth_rate, voice::Max_smooth_rate);
        return 2;
    }
    r.rate = static_cast<int>(rate);
    r.seed = seed;

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::vector<int> codes = voice::codes_of(line);
        int last_word_end = -1; // the blank after the last word
        for (std::size_t i = 0; i < codes.size(); i++)
            if (codes[i] == voice::Blank_code && i > 0 && codes[i - 1] != voice::Blank_code)
                last_word_end = static_cast<int>(i);
        voice::Melody melody;
        std::vector<int> word;
        for (std::size_t i = 0; i < codes.size(); i++) {
            word.push_back(codes[i]);
            if (codes[i] != voice::Blank_code && word.size() < voice::Max_codes)
                continue;
            const bool words = word.size() > 1 || word[0] != voice::Blank_code;
            melody.close = static_cast<int>(i) == last_word_end ? voice::Close::Stop : voice::Close::None;
            voice::Utterance u(word.data(), static_cast<int>(word.size()), melody, r);
            std::vector<std::int16_t> samples(u.length());
            u.render(samples.data(), samples.size());
            put(samples);
            if (words)
                melody.word = melody.close == voice::Close::Stop ? 0 : melody.word + 1;
            word.clear();
        }
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
