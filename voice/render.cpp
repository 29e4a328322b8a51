// From a row of the table to a finished sample: the timing templates of
// each manner, the fades, the loudness of the set and the sample files.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "voice/synth.h"
#include "voice/voice.h"

namespace voice {

namespace {

constexpr unsigned long long Noise_seed = 19800301;
constexpr int Fade_samples = 18; // 2 ms raised-cosine fade at both ends
constexpr int Level_window = 180; // 20 ms

int ms(double t) { return static_cast<int>(std::lround(t * Voice_rate / 1000.0)); }

// Envelope times, ms.
constexpr double Vowel_rise = 5, Vowel_fall = 10;
constexpr double Sonorant_rise = 5, Sonorant_fall = 10;
constexpr double Fric_rise = 20, Fric_fall = 20;

// Onset and offset of a ramp, dB below the held level.
constexpr double Ramp_depth = 30, Fall_depth = 20;

// A level that rises over `rise`, holds, and falls over `fall` at the end
// of [begin, end).
void ramp(Path<double> &path, int begin, int end, double db, int rise, int fall)
{
    path.add(begin, db - Ramp_depth);
    path.add(std::min(begin + rise, end), db);
    path.add(std::max(end - fall, begin), db);
    path.add(end, db - Fall_depth);
}

// A level switched on at begin and off at end.
void gate(Path<double> &path, int begin, int end, double db)
{
    path.add(begin, 0);
    path.add(begin, db);
    path.add(end, db);
    path.add(end, 0);
}

// Start and end of the move from `from` to `to`, samples.
Span move_span(const Phoneme &p, int length)
{
    int mid = static_cast<int>(std::lround(length * p.move_at / 100.0));
    int half = ms(p.move_ms) / 2;
    return {std::clamp(mid - half, 0, length), std::clamp(mid + half, 0, length)};
}

Plan plan_of(const Phoneme &p, const Making &m)
{
    Plan plan;
    const int L = length_of(p, m);
    plan.length = L;
    plan.period = m.period;
    plan.tilt = m.tilt;
    plan.par = p.par;
    const int cl = std::min(ms(p.closure_ms), L);
    const int burst_end = std::min(cl + ms(p.burst_ms), L);

    switch (p.manner) {
    case Manner::Vowel:
    case Manner::Glide: {
        const bool vowel = p.manner == Manner::Vowel;
        Span mv = move_span(p, L);
        plan.formants.add(mv.begin, p.from);
        plan.formants.add(mv.end, p.to);
        ramp(plan.av, 0, L, p.av, ms(vowel ? Vowel_rise : Sonorant_rise),
             ms(vowel ? Vowel_fall : Sonorant_fall));
        break;
    }
    case Manner::Nasal:
        plan.nasal = true;
        plan.formants.add(0, p.from);
        ramp(plan.av, 0, L, p.av, ms(Sonorant_rise), ms(Sonorant_fall));
        break;
    case Manner::Stop: {
        // Silent closure, the burst through the parallel branch, then
        // aspiration through the cascade while the tract opens.
        plan.formants.add(burst_end, p.from);
        plan.formants.add(L, p.to);
        gate(plan.af, cl, burst_end, p.af);
        plan.ah.add(burst_end, 0);
        plan.ah.add(burst_end, p.ah);
        plan.ah.add(std::max(L - ms(20), burst_end), p.ah);
        plan.ah.add(L, p.ah - 10);
        break;
    }
    case Manner::VoicedStop: {
        // Voice bar with F1 low, the burst, then voicing while F1 rises.
        Formants bar = p.from;
        bar.f1 = 180;
        plan.formants.add(0, bar);
        plan.formants.add(cl, bar);
        plan.formants.add(cl, p.from);
        plan.formants.add(L, p.to);
        ramp(plan.avs, 0, cl, 40, ms(Sonorant_rise), 0);
        gate(plan.af, cl, burst_end, p.af);
        plan.av.add(burst_end, 0);
        plan.av.add(burst_end, p.av);
        plan.av.add(std::max(L - ms(15), burst_end), p.av);
        plan.av.add(L, p.av - 10);
        break;
    }
    case Manner::Fricative:
        plan.formants.add(0, p.from);
        ramp(plan.af, 0, L, p.af, ms(Fric_rise), ms(Fric_fall));
        break;
    case Manner::VoicedFric:
        plan.formants.add(0, p.from);
        plan.modulate = true;
        ramp(plan.av, 0, L, p.av, ms(Sonorant_rise), ms(Sonorant_fall));
        ramp(plan.af, 0, L, p.af, ms(Fric_rise), ms(Fric_fall));
        break;
    case Manner::Affricate:
        plan.formants.add(0, p.from);
        plan.af.add(cl, 0);
        plan.af.add(cl, p.af);
        plan.af.add(std::max(L - ms(25), cl), p.af);
        plan.af.add(L, p.af - Fall_depth);
        break;
    case Manner::VoicedAffric: {
        Formants bar = p.from;
        bar.f1 = 180;
        plan.formants.add(0, bar);
        plan.formants.add(cl, bar);
        plan.formants.add(cl, p.from);
        plan.modulate = true;
        ramp(plan.avs, 0, cl, 40, ms(Sonorant_rise), 0);
        plan.avs.add(cl, 0);
        ramp(plan.av, cl, L, p.av, ms(Sonorant_rise), ms(Sonorant_fall));
        plan.af.add(cl, 0);
        plan.af.add(cl, p.af);
        plan.af.add(std::max(L - ms(Fric_fall), cl), p.af);
        plan.af.add(L, p.af - Fall_depth);
        break;
    }
    case Manner::Aspirate:
        plan.formants.add(0, p.from);
        ramp(plan.ah, 0, L, p.ah, ms(Sonorant_rise), ms(Vowel_fall));
        break;
    case Manner::VoicelessGlide: {
        // Aspiration at the glide's formants, then the voiced glide.
        const int asp = std::min(ms(p.burst_ms), L);
        plan.formants.add(asp, p.from);
        plan.formants.add(asp, p.to);
        ramp(plan.ah, 0, asp, p.ah, ms(Sonorant_rise), 0);
        plan.ah.add(asp, 0);
        plan.av.add(asp, p.av - Ramp_depth);
        plan.av.add(std::min(asp + ms(Sonorant_rise), L), p.av);
        plan.av.add(std::max(L - ms(Sonorant_fall), asp), p.av);
        plan.av.add(L, p.av - Fall_depth);
        break;
    }
    }
    return plan;
}

// Takes out the mean of the sample along a raised-cosine bump, which leaves
// the edges alone and lies far below any audible frequency: a short voiced
// sample under a rising and falling envelope keeps some offset otherwise,
// and joined samples would step from one offset to the next.
void remove_offset(std::vector<double> &x)
{
    const int n = static_cast<int>(x.size());
    if (n < 3)
        return;
    double mean = 0, wsum = 0;
    std::vector<double> w(n);
    for (int i = 0; i < n; i++) {
        w[i] = quantize(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)));
        mean += x[i];
        wsum += w[i];
    }
    const double k = mean / wsum;
    for (int i = 0; i < n; i++)
        x[i] -= k * w[i];
}

// Raised-cosine fades; the first and the last sample are exactly zero.
void fade(std::vector<double> &x)
{
    const int n = static_cast<int>(x.size());
    const int len = std::min(Fade_samples, n / 2);
    for (int i = 0; i < len; i++) {
        double w = quantize(0.5 - 0.5 * std::cos(std::numbers::pi * i / len));
        x[i] *= w;
        x[n - 1 - i] *= w;
    }
    if (n > 0) {
        x.front() = 0;
        x.back() = 0;
    }
}

} // namespace

int length_of(const Phoneme &p, const Making &m)
{
    const int period = std::max(m.period, 1);
    int periods = static_cast<int>(std::lround(ms(p.dur_ms) / static_cast<double>(period)));
    return std::clamp(periods, 1, Max_bytes / 2 / period) * period;
}

Span hold_from(const Phoneme &p, const Making &m)
{
    const int L = length_of(p, m);
    Span mv = move_span(p, L);
    int begin = ms(Vowel_rise), end = p.move_ms > 0 ? mv.begin : L - ms(Vowel_fall);
    return end > begin ? Span{begin, end} : Span{begin, begin};
}

Span hold_to(const Phoneme &p, const Making &m)
{
    const int L = length_of(p, m);
    Span mv = move_span(p, L);
    int begin = p.move_ms > 0 ? mv.end : ms(Vowel_rise), end = L - ms(Vowel_fall);
    return end > begin ? Span{begin, end} : Span{end, end};
}

std::vector<double> render(const Phoneme &p, const Making &m)
{
    const auto index = static_cast<unsigned long long>(find_phon_index(p.code));
    std::vector<double> x = synthesize(plan_of(p, m), Noise_seed * 64 + index);
    fade(x);
    remove_offset(x);
    return x;
}

double level_of(const std::vector<double> &x)
{
    const int n = static_cast<int>(x.size());
    const int w = std::min(Level_window, n);
    if (w == 0)
        return -300;
    double sum = 0, best = 0;
    for (int i = 0; i < n; i++) {
        sum += x[i] * x[i];
        if (i >= w)
            sum -= x[i - w] * x[i - w];
        if (i >= w - 1)
            best = std::max(best, sum);
    }
    return best > 0 ? 10 * std::log10(best / w) : -300;
}

namespace {

// Every phoneme made as m and set to its level; the gains and the master
// gain that puts the loudest sample of the set at m.peak.
std::vector<std::vector<double>> leveled(Levels &levels, const Making &m)
{
    std::vector<std::vector<double>> raw(Phoneme_count);
    const double ref = level_of(render(m.row(find_phon_index("AA")), m));
    double peak = 0;
    for (int i = 0; i < Phoneme_count; i++) {
        const Phoneme &p = m.row(i);
        raw[i] = render(p, m);
        const double want = p.level_db + (p.manner == Manner::Vowel ? 0 : m.consonant_db);
        const double gain = quantize(std::pow(10.0, (want - (level_of(raw[i]) - ref)) / 20.0));
        levels.gain[i] = gain;
        for (double &s : raw[i]) {
            s *= gain;
            peak = std::max(peak, std::fabs(s));
        }
    }
    levels.master = peak > 0 ? m.peak / peak : 0;
    return raw;
}

} // namespace

const Levels &voice_levels()
{
    static const Levels levels = [] {
        Levels l{};
        leveled(l, Making_table);
        return l;
    }();
    return levels;
}

std::vector<std::vector<int16_t>> make_voice()
{
    Levels levels{};
    const std::vector<std::vector<double>> raw = leveled(levels, Making_files);
    std::vector<std::vector<int16_t>> out(Phoneme_count);
    for (int i = 0; i < Phoneme_count; i++) {
        out[i].reserve(raw[i].size());
        for (double s : raw[i]) {
            double v = std::clamp(std::nearbyint(s * levels.master), -32767.0, 32767.0);
            out[i].push_back(static_cast<int16_t>(v));
        }
    }
    return out;
}

bool write_voice(const std::string &dir, std::string &err)
{
    const auto voice = make_voice();
    for (int i = 0; i < Phoneme_count; i++) {
        const std::string path = dir + "/" + phoneme_name[i] + Sample_suffix;
        std::vector<unsigned char> bytes;
        bytes.reserve(voice[i].size() * 2);
        for (int16_t s : voice[i]) {
            const auto u = static_cast<uint16_t>(s);
            bytes.push_back(static_cast<unsigned char>(u & 0xff)); // low byte first
            bytes.push_back(static_cast<unsigned char>(u >> 8));
        }
        // Written beside and renamed into place, so that a failed run never
        // leaves a cut-off sample under the real name.
        const std::string tmp = path + ".tmp";
        std::FILE *f = std::fopen(tmp.c_str(), "wb");
        if (!f) {
            err = tmp + ": " + std::strerror(errno);
            return false;
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        int saved = errno;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            std::remove(tmp.c_str());
            err = path + ": " + std::strerror(saved);
            return false;
        }
    }
    return true;
}

} // namespace voice
