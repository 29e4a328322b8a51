// The generated voice: sample files, loudness, formants, the synthesizer's
// filters and the generator program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "lpc.h"
#include "phonemes/inventory.h"
#include "voice/synth.h"
#include "voice/voice.h"

namespace {

namespace fs = std::filesystem;
using Samples = std::vector<int16_t>;

// Hash of the whole voice as generated; it changes with every change of the
// table or the synthesizer, and must not change with the machine.
constexpr uint64_t Voice_hash = 0x93664af14e81e397ull;

std::vector<unsigned char> read_bytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

Samples to_samples(const std::vector<unsigned char> &b)
{
    Samples s(b.size() / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = static_cast<int16_t>(static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
    return s;
}

const std::vector<Samples> &built_voice()
{
    static const std::vector<Samples> voice = [] {
        std::vector<Samples> v;
        for (int i = 0; i < Phoneme_count; i++)
            v.push_back(to_samples(read_bytes(fs::path(TEXTALK_VOICE_DIR) / (std::string(phoneme_name[i]) + ".sam"))));
        return v;
    }();
    return voice;
}

int index_of(const char *code)
{
    for (int i = 0; i < Phoneme_count; i++)
        if (std::string(phoneme_name[i]) == code)
            return i;
    return -1;
}

std::vector<double> as_double(const Samples &s, int begin = 0, int end = -1)
{
    if (end < 0)
        end = static_cast<int>(s.size());
    return std::vector<double>(s.begin() + begin, s.begin() + end);
}

// Power spectrum peak and centroid between lo and hi Hz.
struct Spectrum {
    double peak_hz, centroid_hz;
};

Spectrum spectrum_of(const std::vector<double> &x, double lo, double hi)
{
    const int n = static_cast<int>(x.size());
    double best = 0, best_f = 0, sum = 0, sum_f = 0;
    for (double f = lo; f <= hi; f += 25) {
        std::complex<double> s = 0;
        for (int i = 0; i < n; i++) {
            const double win = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
            s += x[i] * win * std::polar(1.0, -2 * std::numbers::pi * f * i / voice::Voice_rate);
        }
        const double p = std::norm(s);
        sum += p;
        sum_f += p * f;
        if (p > best) {
            best = p;
            best_f = f;
        }
    }
    return {best_f, sum > 0 ? sum_f / sum : 0};
}

TEST(VoiceFiles, FormatAndSizeLimits)
{
    size_t total = 0;
    for (int i = 0; i < Phoneme_count; i++) {
        const fs::path p = fs::path(TEXTALK_VOICE_DIR) / (std::string(phoneme_name[i]) + ".sam");
        ASSERT_TRUE(fs::exists(p)) << p;
        const auto size = fs::file_size(p);
        EXPECT_GE(size, 2u) << p;
        EXPECT_LE(size, static_cast<uintmax_t>(voice::Max_bytes)) << p;
        EXPECT_EQ(size % 2, 0u) << p;
        total += size;
    }
    EXPECT_LE(total, 512u * 1024u);
}

TEST(VoiceFiles, AreWhatTheGeneratorMakes)
{
    const auto made = voice::make_voice();
    ASSERT_EQ(made.size(), built_voice().size());
    for (int i = 0; i < Phoneme_count; i++)
        EXPECT_EQ(made[i], built_voice()[i]) << phoneme_name[i];
}

TEST(VoiceFiles, HashIsPinned)
{
    // FNV-1a over every sample file's bytes in inventory order.
    uint64_t h = 0xcbf29ce484222325ull;
    for (const Samples &s : voice::make_voice())
        for (int16_t v : s)
            for (unsigned char byte : {static_cast<unsigned char>(static_cast<uint16_t>(v) & 0xff),
                                       static_cast<unsigned char>(static_cast<uint16_t>(v) >> 8)}) {
                h ^= byte;
                h *= 0x100000001b3ull;
            }
    EXPECT_EQ(h, Voice_hash) << std::hex << "voice hash is 0x" << h
                             << ": if the voice was changed on purpose, pin the new hash";
}

TEST(VoiceFiles, NoClickNoClippingNoOffset)
{
    int peak = 0;
    for (int i = 0; i < Phoneme_count; i++) {
        const Samples &s = built_voice()[i];
        ASSERT_FALSE(s.empty()) << phoneme_name[i];
        EXPECT_EQ(s.front(), 0) << phoneme_name[i];
        EXPECT_EQ(s.back(), 0) << phoneme_name[i];
        // The fades: the first and last millisecond stay small.
        for (int k = 0; k < 9 && k < static_cast<int>(s.size()); k++) {
            EXPECT_LT(std::abs(s[k]), 3000) << phoneme_name[i] << " sample " << k;
            EXPECT_LT(std::abs(s[s.size() - 1 - k]), 3000) << phoneme_name[i] << " sample -" << k;
        }
        double sum = 0;
        for (int16_t v : s) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            sum += v;
        }
        EXPECT_LT(std::fabs(sum / static_cast<double>(s.size())), 20) << phoneme_name[i] << " DC offset";
    }
    // One gain for the whole set puts its loudest sample at the peak, and
    // nothing reaches full scale.
    EXPECT_NEAR(peak, voice::File_peak, 1);
    EXPECT_LT(peak, 32767);
}

TEST(VoiceFiles, LoudnessFollowsTheTable)
{
    const double aa = voice::level_of(as_double(built_voice()[index_of("AA")]));
    double quietest_vowel = 0, loudest_fricative = -100;
    for (int i = 0; i < Phoneme_count; i++) {
        const voice::Phoneme &p = voice::Making_files.row(i);
        const double rel = voice::level_of(as_double(built_voice()[i])) - aa;
        // The files lift every consonant by the same few dB.
        const double want = p.level_db + (p.manner == voice::Manner::Vowel ? 0 : voice::Making_files.consonant_db);
        EXPECT_NEAR(rel, want, 3) << p.code;
        if (p.manner == voice::Manner::Vowel)
            quietest_vowel = std::min(quietest_vowel, rel);
        if (p.manner == voice::Manner::Fricative)
            loudest_fricative = std::max(loudest_fricative, rel);
    }
    EXPECT_GT(quietest_vowel, loudest_fricative);
    // And the set as a whole plays as loud as the other voices a listener
    // hears (running speech near -21 dB of full scale RMS): the loudest
    // 20 ms of AA lie near -12 dB of full scale, where a set tuned to a
    // recogniser's liking once put them 12 dB lower.
    const double full_scale = 20 * std::log10(32767.0);
    EXPECT_NEAR(aa - full_scale, -12, 2);
}

TEST(VoiceFiles, VoicedSamplesKeepOnePitchAcrossJoins)
{
    // Every file is a whole number of glottal periods, and a vowel repeats
    // itself one period later: joined back to back, voiced samples go on at
    // the files' pitch without a jump.
    const int period = voice::Making_files.period;
    for (int i = 0; i < Phoneme_count; i++)
        EXPECT_EQ(built_voice()[i].size() % static_cast<size_t>(period), 0u) << phoneme_name[i];
    for (const char *code : {"AA", "IY", "m"}) {
        const Samples &s = built_voice()[index_of(code)];
        const int mid = static_cast<int>(s.size()) / 2;
        int best_lag = 0;
        double best = -1;
        for (int lag = 40; lag <= 110; lag++) {
            double num = 0, a = 0, b = 0;
            for (int k = mid - 135; k < mid + 135; k++) {
                num += s[k] * static_cast<double>(s[k + lag]);
                a += s[k] * static_cast<double>(s[k]);
                b += s[k + lag] * static_cast<double>(s[k + lag]);
            }
            const double r = num / std::sqrt(a * b);
            if (r > best) {
                best = r;
                best_lag = lag;
            }
        }
        EXPECT_EQ(best_lag, period) << code;
        EXPECT_GT(best, 0.9) << code;
    }
}

TEST(VoiceFiles, VowelFormantsMatchTheTable)
{
    for (int i = 0; i < Phoneme_count; i++) {
        const voice::Phoneme &p = voice::Making_files.row(i);
        if (p.manner != voice::Manner::Vowel)
            continue;
        const Samples &s = built_voice()[i];
        const std::pair<voice::Span, voice::Formants> holds[] = {{voice::hold_from(p), p.from},
                                                                  {voice::hold_to(p), p.to}};
        for (const auto &[span, target] : holds) {
            // Every vowel holds each of its targets for at least 15 ms.
            ASSERT_GE(span.end - span.begin, 135) << p.code;
            const int mid = (span.begin + span.end) / 2;
            const int half = std::min(135, (span.end - span.begin) / 2);
            const auto found = lpc::formants(as_double(s, mid - half, mid + half));
            ASSERT_GE(found.size(), 3u) << p.code;
            const double want[3] = {target.f1, target.f2, target.f3};
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(found[k].f, want[k], 0.1 * want[k])
                    << p.code << " F" << k + 1 << " at sample " << mid;
        }
    }
}

TEST(VoiceFiles, FricativeSpectraByPlace)
{
    const Samples &s = built_voice()[index_of("s")];
    const Samples &sh = built_voice()[index_of("SH")];
    const int n = static_cast<int>(std::min(s.size(), sh.size()));
    const Spectrum ss = spectrum_of(as_double(s, n / 4, 3 * n / 4), 1000, 4450);
    const Spectrum ssh = spectrum_of(as_double(sh, n / 4, 3 * n / 4), 1000, 4450);
    EXPECT_GT(ss.centroid_hz, ssh.centroid_hz);
    EXPECT_GE(ss.peak_hz, 3800);
    EXPECT_GE(ssh.peak_hz, 2400);
    EXPECT_LE(ssh.peak_hz, 3400);
}

TEST(Synth, ResonatorCoefficients)
{
    // Published example at 9000 samples per second: F 500, BW 60.
    voice::Resonator r;
    r.set(500, 60);
    EXPECT_NEAR(r.a, 0.118544, 1e-6);
    EXPECT_NEAR(r.b, 1.840433, 1e-6);
    EXPECT_NEAR(r.c, -0.958977, 1e-6);
    EXPECT_NEAR(r.gain_at(0), 1, 1e-9);

    // The antiresonator undoes the resonator: an impulse comes back unchanged.
    voice::Antiresonator z;
    z.set(500, 60);
    for (int n = 0; n < 200; n++) {
        const double y = z.step(r.step(n == 0 ? 1.0 : 0.0));
        EXPECT_NEAR(y, n == 0 ? 1.0 : 0.0, 1e-6) << "sample " << n;
    }
}

TEST(Synth, SourcesAreEquallyLoudAtEqualLevels)
{
    // Voiced fricatives, voiced stops, j and WH mix sources by their dB
    // levels, which only means something if 60 dB is 60 dB for each.
    enum Source { AV, AVS, AH, AF };
    double level[4];
    for (int src : {AV, AVS, AH, AF}) {
        voice::Plan plan;
        plan.length = voice::Voice_rate;
        plan.formants.add(0, {500, 1500, 2500, 60, 90, 150});
        voice::Path<double> *path[] = {&plan.av, &plan.avs, &plan.ah, &plan.af};
        path[src]->add(0, 60);
        if (src == AF)
            plan.par = {voice::Off_db, voice::Off_db, voice::Off_db, voice::Off_db, 0}; // bypass
        const auto x = voice::synthesize(plan, 1);
        double sum = 0;
        for (size_t i = 2000; i < x.size(); i++) // past the onset
            sum += x[i] * x[i];
        level[src] = 10 * std::log10(sum / static_cast<double>(x.size() - 2000));
    }
    for (int src : {AVS, AH, AF})
        EXPECT_NEAR(level[src], level[AV], 1) << "source " << src;
}

TEST(Synth, NoiseIsZeroMeanAndReproducible)
{
    voice::Noise a(7), b(7), c(8);
    double sum = 0, sq = 0;
    bool differs = false;
    const int n = 20000;
    for (int i = 0; i < n; i++) {
        const double v = a.next();
        EXPECT_EQ(v, b.next());
        differs |= v != c.next();
        sum += v;
        sq += v * v;
    }
    EXPECT_TRUE(differs);
    EXPECT_NEAR(sum / n, 0, 0.05);
    EXPECT_NEAR(sq / n, 16.0 / 12.0, 0.05); // variance of 16 uniform numbers
}

TEST(Generator, WritesAllFilesOrFailsLoudly)
{
    const fs::path dir = fs::temp_directory_path() / ("textalk-voicegen-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string gen = TEXTALK_VOICEGEN;

    // A directory that does not exist: non-zero status, and nothing written.
    const std::string missing = (dir / "missing").string();
    EXPECT_NE(std::system((gen + " " + missing + " 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_NE(std::system((gen + " 2>/dev/null").c_str()), 0);

    fs::create_directories(dir);
    ASSERT_EQ(std::system((gen + " " + dir.string()).c_str()), 0);
    for (int i = 0; i < Phoneme_count; i++) {
        const fs::path p = dir / (std::string(phoneme_name[i]) + ".sam");
        EXPECT_EQ(to_samples(read_bytes(p)), built_voice()[i]) << p;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), Phoneme_count)
        << "stray files left beside the samples";
    fs::remove_all(dir);
}

} // namespace
