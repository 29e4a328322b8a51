// Cascade/parallel formant synthesizer at 9000 samples per second.
//
//  impulses -> RGP -+-> RGZ -> AV --+-> d/dt -+- + AH*noise -> R4..R1 -> RNZ -> RNP -+-> high-pass
//                   +-> RGS -> AVS -+         |                  (cascade)            |
//  noise -> AF -> +R3' -R4' +R5' -R6' -AB (parallel) ---------------------------------+
#include "voice/synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace voice {

namespace {

constexpr double Sample_period = 1.0 / Voice_rate;
constexpr double Pi = std::numbers::pi;

// Source scales: 60 dB of voicing, aspiration or frication come out about
// equally loud through a neutral tract (500/1500/2500 Hz) or the bypass.
constexpr double Voice_scale = 610;
constexpr double Aspiration_scale = 0.18;
constexpr double Frication_scale = 0.367;
constexpr double Voice_bar_scale = 4027;

// Fixed upper formants: F4 in the cascade and the parallel branch, F5 and F6
// in the parallel branch only. A fifth cascade formant this close to the
// Nyquist limit lifts the top of every vowel far above a real voice.
constexpr double F4_hz = 3300, B4_hz = 500;
constexpr double F5_hz = 3750, B5_hz = 200;
constexpr double F6_hz = 4200, B6_hz = 500;

// The nasal pole/zero pair: apart for nasals, cancelling otherwise.
constexpr double Fnp_hz = 270, Bnp_hz = 100;
constexpr double Fnz_nasal_hz = 450, Bnz_hz = 100;

double from_db(double db)
{
    if (db <= 0)
        return 0;
    return quantize(std::pow(10.0, (db - 60.0) / 20.0));
}

double rel_gain(double db) { return db <= Off_db ? 0 : quantize(std::pow(10.0, db / 20.0)); }

template <typename T> T lerp(const T &a, const T &b, double w);

template <> double lerp(const double &a, const double &b, double w) { return a + (b - a) * w; }

template <> Formants lerp(const Formants &a, const Formants &b, double w)
{
    return {lerp(a.f1, b.f1, w), lerp(a.f2, b.f2, w), lerp(a.f3, b.f3, w),
            lerp(a.b1, b.b1, w), lerp(a.b2, b.b2, w), lerp(a.b3, b.b3, w)};
}

} // namespace

double quantize(double x) { return std::nearbyint(x * 0x1p32) * 0x1p-32; }

void Resonator::set(double f, double bw, int rate)
{
    const double t = 1.0 / rate;
    double r = std::exp(-Pi * bw * t);
    c = quantize(-r * r);
    b = quantize(2 * r * std::cos(2 * Pi * f * t));
    a = 1 - b - c;
}

double Resonator::gain_at(double f, int rate) const
{
    const double t = 1.0 / rate;
    std::complex<double> z = std::polar(1.0, -2 * Pi * f * t);
    return std::abs(a) / std::abs(1.0 - b * z - c * z * z);
}

void Antiresonator::set(double f, double bw, int rate)
{
    Resonator r;
    r.set(f, bw, rate);
    a = quantize(1 / r.a);
    b = quantize(-r.b / r.a);
    c = quantize(-r.c / r.a);
}

Noise::Noise(unsigned long long seed) : state_(seed)
{
    // splitmix64 scrambles the seed into a non-zero xorshift state.
    unsigned long long z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = (z ^ (z >> 31)) | 1;
}

double Noise::next()
{
    double sum = 0;
    for (int i = 0; i < 16; i++)
        sum += uniform();
    return sum - 8;
}

template <typename T> T Path<T>::at(int n) const
{
    if (pts.empty())
        return T{};
    if (n <= pts.front().n)
        return pts.front().v;
    for (size_t i = 1; i < pts.size(); i++) {
        const Point &p = pts[i - 1], &q = pts[i];
        if (n < q.n)
            return lerp(p.v, q.v, static_cast<double>(n - p.n) / (q.n - p.n));
    }
    return pts.back().v;
}

template struct Path<double>;
template struct Path<Formants>;

std::vector<double> synthesize(const Plan &plan, unsigned long long seed)
{
    std::vector<double> out(plan.length > 0 ? plan.length : 0);
    Noise noise(seed);

    Resonator rgp, rgs;
    Antiresonator rgz;
    rgp.set(0, 100);
    rgs.set(0, 200);
    rgz.set(1500, 6000);

    Resonator r1, r2, r3, r4, rnp;
    Antiresonator rnz;
    r4.set(F4_hz, B4_hz);
    rnp.set(Fnp_hz, Bnp_hz);
    rnz.set(plan.nasal ? Fnz_nasal_hz : Fnp_hz, Bnz_hz);

    // Parallel resonators, each scaled to unity gain at its centre.
    Resonator p3, p4, p5, p6;
    p4.set(F4_hz, B4_hz);
    p5.set(F5_hz, B5_hz);
    p6.set(F6_hz, B6_hz);
    const double g4 = quantize(rel_gain(plan.par.a4) / p4.gain_at(F4_hz));
    const double g5 = quantize(rel_gain(plan.par.a5) / p5.gain_at(F5_hz));
    const double g6 = quantize(rel_gain(plan.par.a6) / p6.gain_at(F6_hz));
    const double gb = rel_gain(plan.par.ab);
    double g3 = 0;

    // Spectral tilt of the voicing: two one-pole low-passes. Digital
    // resonators this close to the Nyquist limit lift F4 and F5 well above a
    // real voice; a tilt of 0.3 takes about 9 dB off at 3 kHz and little
    // below 1 kHz.
    const double tilt = plan.tilt;
    const int period = std::max(plan.period, 2);
    double source_prev = 0, tilt1 = 0, tilt2 = 0;
    double hp_x1 = 0, hp_y1 = 0;
    const double hp_r = quantize(std::exp(-2 * Pi * 40 * Sample_period));

    for (int n = 0; n < plan.length; n++) {
        if (n % Frame_samples == 0) {
            Formants f = plan.formants.at(n);
            r1.set(f.f1, f.b1);
            r2.set(f.f2, f.b2);
            r3.set(f.f3, f.b3);
            p3.set(f.f3, f.b3);
            g3 = quantize(rel_gain(plan.par.a3) / p3.gain_at(f.f3));
        }
        const double av = from_db(plan.av.at(n));
        const double avs = from_db(plan.avs.at(n));
        const double ah = from_db(plan.ah.at(n));
        const double af = from_db(plan.af.at(n));

        // Voicing: one impulse per period, at the start of the sample too.
        const int phase = n % period;
        const double g = rgp.step(phase == 0 ? 1.0 : 0.0);
        const double source = av * Voice_scale * rgz.step(g) + avs * Voice_bar_scale * rgs.step(g);
        tilt1 = (1 - tilt) * (source - source_prev) + tilt * tilt1; // radiation at the lips
        tilt2 = (1 - tilt) * tilt1 + tilt * tilt2;
        const double voiced = tilt2;
        source_prev = source;

        double nz = noise.next();
        if (plan.modulate && (av > 0 || avs > 0) && phase >= period / 2)
            nz *= 0.5;

        double x = voiced + ah * Aspiration_scale * nz;
        x = r4.step(x);
        x = r3.step(x);
        x = r2.step(x);
        x = r1.step(x);
        x = rnz.step(x);
        x = rnp.step(x);

        const double fr = af * Frication_scale * nz;
        const double par =
            g3 * p3.step(fr) - g4 * p4.step(fr) + g5 * p5.step(fr) - g6 * p6.step(fr) - gb * fr;

        // One-pole high-pass at 40 Hz keeps the samples free of DC.
        const double y = x + par;
        const double hp = y - hp_x1 + hp_r * hp_y1;
        hp_x1 = y;
        hp_y1 = hp;
        out[n] = hp;
    }
    return out;
}

} // namespace voice
