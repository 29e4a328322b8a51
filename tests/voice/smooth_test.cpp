// Smooth speech: whole words rendered by the synthesizer. The same bytes on
// every machine and in pieces of any size, silence at both ends, formant
// tracks that cross boundaries without a jump, pauses, and the melody.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

#include "lpc.h"
#include "voice/smooth.h"
#include "voice/voice.h"

namespace {

using Samples = std::vector<int16_t>;
using voice::Close;
using voice::Melody;

uint64_t fnv1a(const Samples &s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (int16_t v : s)
        for (unsigned char byte : {static_cast<unsigned char>(static_cast<uint16_t>(v) & 0xff),
                                   static_cast<unsigned char>(static_cast<uint16_t>(v) >> 8)}) {
            h ^= byte;
            h *= 0x100000001b3ull;
        }
    return h;
}

// Rendered in pieces of `piece` samples.
Samples render_in_pieces(const std::string &phonemes, const Melody &m, size_t piece, int rate = voice::Voice_rate)
{
    const std::vector<int> codes = voice::codes_of(phonemes);
    voice::Utterance u(codes.data(), static_cast<int>(codes.size()), m, {rate});
    Samples out;
    std::vector<int16_t> buf(piece);
    while (size_t n = u.render(buf.data(), piece))
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    EXPECT_EQ(out.size(), u.length());
    return out;
}

// Every code of the inventory as a string, and all of them between vowels.
std::vector<std::string> every_code_between_vowels()
{
    std::vector<std::string> words;
    for (int i = 0; i < Phoneme_count; i++)
        for (const char *vowel : {"AA", "IY", "UW"})
            words.push_back(std::string(vowel) + voice::Phonemes[i].code + vowel + " ");
    return words;
}

bool sonorant(int code)
{
    const voice::Manner m = voice::Phonemes[code].manner;
    return m == voice::Manner::Vowel || m == voice::Manner::Nasal || m == voice::Manner::Glide;
}

// Hash of a rendered sentence, at 9000 per second and at the rate smooth
// speech is spoken at; it changes with every change of the smooth renderer
// or the voice, and must not change with the machine.
constexpr uint64_t Sentence_hash = 0x1cf682a16d5b9aedull;
constexpr uint64_t Spoken_hash = 0xd582dbd414252286ull;
const char Sentence[] = "DHAX kAEt sAEt AAn DHAX mAEt ";

TEST(SmoothSpeech, SameBytesEveryTimeAndInPiecesOfAnySize)
{
    const Melody m{0, Close::Stop};
    const Samples whole = voice::speak_smooth(Sentence, m);
    EXPECT_EQ(fnv1a(whole), Sentence_hash) << std::hex << "sentence hash is 0x" << fnv1a(whole)
                                           << ": if smooth speech was changed on purpose, pin the new hash";
    const Samples spoken = voice::speak_smooth(Sentence, m, {voice::Speech_rate});
    EXPECT_EQ(fnv1a(spoken), Spoken_hash) << std::hex << "hash at " << std::dec << voice::Speech_rate
                                          << " per second is 0x" << std::hex << fnv1a(spoken)
                                          << ": if smooth speech was changed on purpose, pin the new hash";
    for (size_t piece : {1, 7, 45, 4096})
        EXPECT_EQ(render_in_pieces(Sentence, m, piece), whole) << "pieces of " << piece;
    // At other rates too, whose frames (5 ms) are 80 and 110 samples long.
    for (int rate : {16000, 22050}) {
        const Samples at_rate = voice::speak_smooth(Sentence, m, {rate});
        EXPECT_EQ(at_rate, voice::speak_smooth(Sentence, m, {rate})) << rate;
        for (size_t piece : {1, 45, 111, 4096})
            EXPECT_EQ(render_in_pieces(Sentence, m, piece, rate), at_rate) << rate << ", pieces of " << piece;
    }
}

TEST(SmoothSpeech, StartsAndEndsInSilenceNeverClipsNorClicks)
{
    for (int rate : {voice::Voice_rate, 16000, 22050}) {
        SCOPED_TRACE(rate);
        for (const std::string &word : every_code_between_vowels()) {
            const Samples s = voice::speak_smooth(word, {}, {rate});
            ASSERT_GT(s.size(), 900u) << word;
            EXPECT_EQ(s.front(), 0) << word;
            EXPECT_EQ(s.back(), 0) << word;
            for (size_t k = 0; k < 9; k++) {
                EXPECT_LT(std::abs(s[k]), 3000) << word << " sample " << k;
                EXPECT_LT(std::abs(s[s.size() - 1 - k]), 3000) << word << " sample -" << k;
            }
            const int peak = std::abs(*std::max_element(s.begin(), s.end(), [](int16_t a, int16_t b) {
                return std::abs(a) < std::abs(b);
            }));
            EXPECT_LT(peak, 32767) << word;
            EXPECT_GT(peak, 3000) << word;
        }
    }
}

// A click is a burst of high frequencies far above what the sound carries
// in the 12 ms before and after (at least one glottal period: every pulse
// brings high frequencies of its own). Between vowels, nasals and glides
// nothing is released, so no millisecond may stand out like that.
TEST(SmoothSpeech, NoClickAtTheBoundariesOfSonorants)
{
    constexpr int ms = 9;
    for (int a = 0; a < Phoneme_count; a++)
        for (int b = 0; b < Phoneme_count; b++) {
            if (!sonorant(a) || !sonorant(b))
                continue;
            const std::string word = std::string(voice::Phonemes[a].code) + voice::Phonemes[b].code;
            const Samples s = voice::speak_smooth(word + " ", {});
            std::vector<double> hf; // energy of the second difference, per ms
            for (size_t i = 2; i + ms <= s.size(); i += ms) {
                double e = 0;
                for (size_t k = i; k < i + ms; k++) {
                    const double d = s[k] - 2.0 * s[k - 1] + s[k - 2];
                    e += d * d;
                }
                hf.push_back(e);
            }
            // Past the onset and before the fall into the pause.
            for (size_t i = 20; i + 20 < hf.size(); i++) {
                double around = 0;
                for (size_t k = i - 12; k <= i + 12; k++)
                    if (k + 3 <= i || k >= i + 3)
                        around = std::max(around, hf[k]);
                EXPECT_LE(hf[i], 4 * around + 1) << word << " at " << i << " ms";
            }
        }
}

// F2 by linear prediction every 5 ms over 20 ms windows; -1 where the sound
// or the sound 15 ms on lie more than 13 dB under the loudest window.
std::vector<double> f2_track(const Samples &s)
{
    std::vector<double> track, energy;
    for (size_t at = 0; at + 180 <= s.size(); at += 45) {
        double e = 0;
        for (size_t i = at; i < at + 180; i++)
            e += static_cast<double>(s[i]) * s[i];
        energy.push_back(e);
    }
    const double loudest = energy.empty() ? 0 : *std::max_element(energy.begin(), energy.end());
    for (size_t k = 0; k < energy.size(); k++) {
        // A window that holds the fall into the pause shows no steady formants.
        const double after = k + 3 < energy.size() ? energy[k + 3] : 0;
        if (energy[k] < loudest / 20 || after < loudest / 20) {
            track.push_back(-1);
            continue;
        }
        const std::vector<double> x(s.begin() + static_cast<long>(45 * k), s.begin() + static_cast<long>(45 * k + 180));
        const auto f = lpc::formants(x, 10);
        // F1 of these sounds lies below 900 Hz; without it the second
        // root found is no F2.
        track.push_back(f.size() >= 2 && f[0].f < 900 ? f[1].f : -1);
    }
    return track;
}

// The largest change from one frame to the next, after a median of three
// frames: linear prediction now and then takes one frame's F3 for its F2
// where F1 and F2 lie close, while a real jump lasts.
double largest_step(const std::vector<double> &raw)
{
    std::vector<double> track(raw.size(), -1);
    for (size_t i = 1; i + 1 < raw.size(); i++)
        if (raw[i - 1] > 0 && raw[i] > 0 && raw[i + 1] > 0)
            track[i] = std::max(std::min(raw[i - 1], raw[i]), std::min(std::max(raw[i - 1], raw[i]), raw[i + 1]));
    double step = 0;
    for (size_t i = 1; i < track.size(); i++)
        if (track[i] > 0 && track[i - 1] > 0)
            step = std::max(step, std::fabs(track[i] - track[i - 1]));
    return step;
}

TEST(SmoothSpeech, FormantsMoveAcrossBoundariesWithoutAJump)
{
    // F2 from far apart to far apart: the track covers the distance in
    // steps, as a mouth does (the control values move at most some 250 Hz
    // in 5 ms; the measurement, over 20 ms, adds its own error); samples
    // joined end to end jump by 1000 Hz and more from one frame to the next.
    struct Case {
        const char *word;
        double from, to; // F2 of the first and the last sound, Hz
    };
    const Case cases[] = {
        {"AAIY", 1220, 2300},
        {"IYAA", 2250, 1220},
        {"wIY", 610, 2300},
        {"IYwIY", 2250, 610},
        {"UWyUW", 900, 2070},
        {"AAlIY", 1220, 2300},
    };
    for (const Case &c : cases) {
        const std::vector<double> track = f2_track(voice::speak_smooth(std::string(c.word) + " ", {}));
        double lo = 1e9, hi = 0;
        for (double f : track)
            if (f > 0) {
                lo = std::min(lo, f);
                hi = std::max(hi, f);
            }
        EXPECT_LT(lo, std::min(c.from, c.to) * 1.15) << c.word;
        EXPECT_GT(hi, std::max(c.from, c.to) * 0.85) << c.word;
        std::string shown;
        for (double f : track)
            shown.append(1, ' ').append(std::to_string(static_cast<int>(f)));
        EXPECT_LT(largest_step(track), 600) << c.word << shown;
    }
}

TEST(SmoothSpeech, JoinedSamplesJumpWhereSmoothSpeechGlides)
{
    // The measurement above sees a jump where there is one: the samples of
    // IY w IY played end to end.
    const auto samples = voice::make_voice();
    Samples joined;
    for (int code : voice::codes_of("IYwIY"))
        joined.insert(joined.end(), samples[static_cast<size_t>(code)].begin(), samples[static_cast<size_t>(code)].end());
    EXPECT_GT(largest_step(f2_track(joined)), 600);
    EXPECT_LT(largest_step(f2_track(voice::speak_smooth("IYwIY ", {}))), 600);
}

TEST(SmoothSpeech, ControlTracksAreContinuousForEveryPairOfCodes)
{
    // Frame to frame (5 ms) the formants never leap; a jump here would be
    // heard as a spectral click, and means a boundary lost its value.
    for (int a = 0; a < Phoneme_count; a++)
        for (int b = 0; b < Phoneme_count; b++) {
            const int codes[] = {a, b, voice::Blank_code};
            const voice::Utterance u(codes, 3, {});
            const auto &fr = u.frames();
            for (size_t k = 1; k < fr.size(); k++) {
                const std::string at = std::string(voice::Phonemes[a].code) + voice::Phonemes[b].code +
                                       " frame " + std::to_string(k);
                EXPECT_LT(std::fabs(fr[k].f.f1 - fr[k - 1].f.f1), 200) << at;
                EXPECT_LT(std::fabs(fr[k].f.f2 - fr[k - 1].f.f2), 450) << at;
                EXPECT_LT(std::fabs(fr[k].f.f3 - fr[k - 1].f.f3), 450) << at;
                EXPECT_LT(std::fabs(fr[k].nasal - fr[k - 1].nasal), 0.6) << at;
            }
        }
}

// Runs of (near) silence, in samples.
std::vector<size_t> silences(const Samples &s, size_t shortest)
{
    std::vector<size_t> runs;
    size_t run = 0;
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size() && std::abs(s[i]) < 30) {
            run++;
            continue;
        }
        if (run >= shortest)
            runs.push_back(run);
        run = 0;
    }
    return runs;
}

TEST(SmoothSpeech, ABlankIsAPauseLongerAtTheEndOfAPhrase)
{
    // Each blank adds a short silence: words run on almost as in speech.
    const Samples one = voice::speak_smooth("mAA ", {});
    const Samples two = voice::speak_smooth("mAA  ", {});
    ASSERT_GT(two.size(), one.size());
    const size_t added = two.size() - one.size();
    EXPECT_GE(added, 45u);   // 5 ms
    EXPECT_LE(added, 900u);  // 100 ms, the blank of the samples
    // Only the word's ringing reaches into it, 20 dB under the word.
    auto energy = [](auto begin, auto end) {
        double e = 0;
        for (auto it = begin; it != end; ++it)
            e += static_cast<double>(*it) * *it;
        return e / static_cast<double>(end - begin);
    };
    EXPECT_LT(energy(two.end() - static_cast<long>(added), two.end()), energy(one.begin(), one.end()) / 100);

    // Before a full stop, a question or a comma the pause is long.
    for (Close close : {Close::Stop, Close::Question, Close::Comma}) {
        const auto runs = silences(voice::speak_smooth("mAA ", {0, close}), 90);
        ASSERT_FALSE(runs.empty());
        EXPECT_GE(runs.back(), 1800u) << static_cast<int>(close); // 200 ms
    }
    // Between the words of one string the pause is a word's, not a phrase's.
    const Samples words = voice::speak_smooth("mAA mAA ", {0, Close::Stop});
    const auto runs = silences(words, 45);
    ASSERT_FALSE(runs.empty());
    for (size_t i = 0; i + 1 < runs.size(); i++)
        EXPECT_LT(runs[i], 900u);

    // A blank alone is silence, and nothing at all is nothing.
    const Samples blank = voice::speak_smooth(" ", {});
    EXPECT_GT(blank.size(), 0u);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(voice::speak_smooth("", {}).empty());
    EXPECT_EQ(voice::Utterance(nullptr, 0, {}).length(), 0u);
}

// The melody: F0 of the last 40 ms of voicing before the pause, from the
// peak of the autocorrelation.
double final_pitch(const Samples &s, int rate = voice::Voice_rate)
{
    const size_t win = 360 * static_cast<size_t>(rate) / voice::Voice_rate;
    size_t end = s.size();
    while (end > 0 && std::abs(s[end - 1]) < 1000)
        end--;
    const int longest = 160 * rate / voice::Voice_rate;
    const size_t before = static_cast<size_t>(longest + 90 * rate / voice::Voice_rate);
    const size_t at = end > win + before ? end - win - before : 0;
    int best = 0;
    double best_r = -1e300;
    for (int lag = 40 * rate / voice::Voice_rate; lag <= longest; lag++) {
        double r = 0;
        for (size_t i = at; i < at + win; i++)
            r += static_cast<double>(s[i]) * s[i + lag];
        if (r > best_r) {
            best_r = r;
            best = lag;
        }
    }
    return static_cast<double>(rate) / best;
}

TEST(SmoothSpeech, MelodyFallsAtAStopRisesAtAQuestionAndDeclines)
{
    auto last_vowel_pitch = [](const Melody &m) {
        return final_pitch(voice::speak_smooth("mAA ", m));
    };
    const double stop = last_vowel_pitch({0, Close::Stop});
    const double question = last_vowel_pitch({0, Close::Question});
    const double none = last_vowel_pitch({0, Close::None});
    EXPECT_LT(stop, none - 8);
    EXPECT_GT(question, none + 15);
    // Later words of a sentence are lower.
    EXPECT_LT(last_vowel_pitch({6, Close::None}), none - 10);
}

// Power between lo and hi Hz of x, sampled at `rate`: a DFT every 25 Hz over
// a Hann window.
double band_power(const Samples &x, int rate, double lo, double hi)
{
    const size_t n = x.size();
    double sum = 0;
    for (double f = lo; f < hi; f += 25) {
        std::complex<double> acc = 0;
        for (size_t i = 0; i < n; i++) {
            const double win = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
            acc += x[i] * win * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(i) / rate);
        }
        sum += std::norm(acc) / static_cast<double>(n);
    }
    return sum;
}

// `ms` milliseconds from the middle of a rendering.
Samples middle(const Samples &s, int rate, int ms)
{
    const size_t n = static_cast<size_t>(rate * ms / 1000);
    const size_t at = s.size() > n ? (s.size() - n) / 2 : 0;
    return Samples(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(std::min(s.size(), at + n)));
}

double db(double ratio) { return 10 * std::log10(ratio); }

// Rendered at a higher rate, a word keeps its length, its formants, its
// pitch and the spectrum of the band that 9000 per second has; what it gains
// lies above 4.5 kHz.
TEST(SmoothSpeech, OtherRatesKeepLengthFormantsPitchAndLevels)
{
    const int rate9 = voice::Voice_rate;
    auto mean_square = [](const Samples &s) {
        double e = 0;
        for (int16_t v : s)
            e += static_cast<double>(v) * v;
        return e / static_cast<double>(s.size());
    };
    for (int rate : {16000, 22050}) {
        SCOPED_TRACE(rate);
        for (const char *word : {"AA ", "IY ", "UW ", "EH ", "mAA ", "sAA ", "kAEt "}) {
            const Samples low = voice::speak_smooth(word);
            const Samples high = voice::speak_smooth(word, {}, {rate});
            const double t_low = static_cast<double>(low.size()) / rate9;
            const double t_high = static_cast<double>(high.size()) / rate;
            EXPECT_NEAR(t_high, t_low, t_low * 0.005) << word;
            // Loudness, and the balance of the band below 4 kHz in the
            // middle of the word (the same rendering in the band of 9000 per
            // second gives each band the same power, whatever the rate).
            EXPECT_NEAR(db(mean_square(high) / mean_square(low)), 0, 1) << word;
            const Samples mid_low = middle(low, rate9, 60), mid_high = middle(high, rate, 60);
            for (const auto &[lo, hi] : {std::pair{100, 1000}, {1000, 2000}, {2000, 4000}})
                EXPECT_NEAR(db(band_power(mid_high, rate, lo, hi) / band_power(mid_low, rate9, lo, hi) * rate9 /
                               rate),
                            0, 4)
                    << word << " " << lo << "-" << hi << " Hz";
        }
        for (const Melody &m : {Melody{0, Close::None}, Melody{0, Close::Question}, Melody{6, Close::Stop}})
            EXPECT_NEAR(final_pitch(voice::speak_smooth("mAA ", m, {rate}), rate),
                        final_pitch(voice::speak_smooth("mAA ", m)), 3)
                << m.word << " " << static_cast<int>(m.close);
        // The formants of steady vowels, by linear prediction over 30 ms.
        for (const char *vowel : {"AA ", "IY ", "UW ", "EH "}) {
            auto as_double = [](const Samples &s) { return std::vector<double>(s.begin(), s.end()); };
            const auto f_low = lpc::formants(as_double(middle(voice::speak_smooth(vowel), rate9, 30)), 12);
            const auto f_high =
                lpc::formants(as_double(middle(voice::speak_smooth(vowel, {}, {rate}), rate, 30)), 20, rate);
            ASSERT_GE(f_low.size(), 3u) << vowel;
            ASSERT_GE(f_high.size(), 3u) << vowel;
            for (size_t k = 0; k < 3; k++)
                EXPECT_NEAR(f_high[k].f, f_low[k].f, f_low[k].f * 0.06) << vowel << " F" << k + 1;
        }
    }
}

TEST(SmoothSpeech, AboveNineThousandTheFricativesFillTheBandAbove4500)
{
    // s and z peak near 4.9 kHz, f and TH are flat up to the band's end, SH
    // has its peak at F3 (2.7 kHz) and a tail above. At 9000 per second
    // nothing can lie above 4.5 kHz.
    struct Case {
        const char *word;
        double above; // least share of the power between 50 Hz and 8 kHz that lies above 4.5 kHz
    };
    const Case cases[] = {{"s ", 0.5}, {"z ", 0.2}, {"SH ", 0.1}, {"f ", 0.3}, {"TH ", 0.3}};
    for (int rate : {16000, 22050})
        for (const Case &c : cases) {
            const Samples s = middle(voice::speak_smooth(c.word, {}, {rate}), rate, 50);
            const double share = band_power(s, rate, 4500, 8000) / band_power(s, rate, 50, 8000);
            EXPECT_GT(share, c.above) << c.word << " at " << rate;
        }
    // The noise keeps its level in the band both rates share: f is the
    // noise alone, unfiltered.
    const Samples f9 = middle(voice::speak_smooth("f "), voice::Voice_rate, 50);
    for (int rate : {16000, 22050}) {
        const Samples f = middle(voice::speak_smooth("f ", {}, {rate}), rate, 50);
        EXPECT_NEAR(db(band_power(f, rate, 500, 4000) / band_power(f9, voice::Voice_rate, 500, 4000) * voice::Voice_rate / rate),
                    0, 2)
            << rate;
    }
}

TEST(SmoothSpeech, CodesAreReadAsTheSpeakerReadsThem)
{
    using V = std::vector<int>;
    EXPECT_EQ(voice::codes_of("AAr"), (V{10, 40}));
    EXPECT_EQ(voice::codes_of("DHAX "), (V{34, 13, voice::Blank_code}));
    EXPECT_EQ(voice::codes_of("5AH"), (V{6}));   // a digit starts no code
    EXPECT_EQ(voice::codes_of("AHQ"), (V{6}));   // nor a lone capital at the end
    EXPECT_EQ(voice::codes_of("  "), (V{voice::Blank_code, voice::Blank_code}));
    // More codes than one utterance takes are spoken in several, none lost.
    std::string one, three;
    for (int i = 0; i < voice::Max_codes; i++)
        one += "AH";
    three = one + one + one;
    const double ratio = static_cast<double>(voice::speak_smooth(three, {}).size()) /
                         static_cast<double>(voice::speak_smooth(one, {}).size());
    EXPECT_NEAR(ratio, 3, 0.2);
}

// A speed divides the utterance's length (to within 10 %, over the speeds
// the rates give) and leaves the melody's range; a pitch multiplies the
// melody and leaves the rest.
TEST(SmoothSpeech, SpeedChangesTheDurationsAndPitchTheMelodyAlone)
{
    const std::vector<int> codes = voice::codes_of(Sentence);
    const int n = static_cast<int>(codes.size());
    Melody m;
    m.close = Close::Stop;
    const voice::Utterance own(codes.data(), n, m, {voice::Speech_rate});
    for (double pitch : {0.5, 1.5, 2.0}) {
        voice::Rendering r{voice::Speech_rate};
        r.pitch = pitch;
        const voice::Utterance u(codes.data(), n, m, r);
        ASSERT_EQ(u.frames().size(), own.frames().size()) << pitch;
        for (size_t k = 0; k < own.frames().size(); k++) {
            EXPECT_NEAR(u.frames()[k].f0, own.frames()[k].f0 * pitch, 1e-9) << pitch << " at " << k;
            EXPECT_EQ(u.frames()[k].f.f1, own.frames()[k].f.f1) << pitch << " at " << k;
            EXPECT_EQ(u.frames()[k].av, own.frames()[k].av) << pitch << " at " << k;
        }
    }
    for (double speed : {80.0 / 198, 0.5, 1.5, 2.0, 450.0 / 198}) {
        voice::Rendering r{voice::Speech_rate};
        r.speed = speed;
        const voice::Utterance u(codes.data(), n, m, r);
        EXPECT_NEAR(static_cast<double>(u.length()) * speed / static_cast<double>(own.length()), 1.0, 0.10) << speed;
        // the melody's highest and lowest points stay where they were
        double top = 0, own_top = 0;
        for (const auto &f : u.frames())
            top = std::max(top, f.f0);
        for (const auto &f : own.frames())
            own_top = std::max(own_top, f.f0);
        EXPECT_NEAR(top, own_top, 1.0) << speed;
    }
}

}  // namespace
