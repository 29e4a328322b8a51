// The formant synthesizer: resonators, sources and the renderer of a plan.
#pragma once

#include <vector>

#include "voice/voice.h"

namespace voice {

// Rounds to a multiple of 2^-32, so that a last-bit difference between two
// maths libraries in exp, cos or pow does not reach the output samples.
double quantize(double x);

// Second-order resonator with unity gain at 0 Hz:
// y[n] = A x[n] + B y[n-1] + C y[n-2].
struct Resonator {
    double a = 1, b = 0, c = 0;
    double y1 = 0, y2 = 0;

    void set(double f, double bw) { set(f, bw, Voice_rate); }
    void set(double f, double bw, int rate); // at `rate` samples per second
    double gain_at(double f) const { return gain_at(f, Voice_rate); } // |H| at frequency f
    double gain_at(double f, int rate) const;
    double step(double x)
    {
        double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Second-order antiresonator, the inverse of the resonator for (f, bw):
// y[n] = A' x[n] + B' x[n-1] + C' x[n-2].
struct Antiresonator {
    double a = 1, b = 0, c = 0;
    double x1 = 0, x2 = 0;

    void set(double f, double bw) { set(f, bw, Voice_rate); }
    void set(double f, double bw, int rate);
    double step(double x)
    {
        double y = a * x + b * x1 + c * x2;
        x2 = x1;
        x1 = x;
        return y;
    }
};

// Near-Gaussian white noise from a fixed seed: the sum of 16 uniform numbers
// in [0, 1) minus 8. Its own generator, so every machine draws the same.
class Noise {
public:
    explicit Noise(unsigned long long seed);
    double next();
    // Twice the sum of 4 uniform numbers minus 4: the same mean and variance
    // as next() for a quarter of the work, a little less Gaussian. Inline:
    // smooth speech draws one in every sample of frication.
    double next_fast()
    {
        double sum = 0;
        for (int i = 0; i < 4; i++)
            sum += uniform();
        return 2 * sum - 4;
    }

private:
    // The next number of the generator, uniform in [0, 1).
    double uniform()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const unsigned long long r = state_ * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(r >> 11) * 0x1p-53;
    }

    unsigned long long state_;
};

// A value that moves linearly between points in time (samples); two points
// at the same time make a step. Before the first point and after the last
// the value holds.
template <typename T> struct Path {
    struct Point {
        int n;
        T v;
    };
    std::vector<Point> pts;

    void add(int n, const T &v) { pts.push_back({n, v}); }
    T at(int n) const;
};

// Everything the renderer needs for one phoneme. Source levels are in dB on
// the scale where 60 is a full vowel and 0 or less is off.
struct Plan {
    int length = 0;
    Path<double> av;  // voicing into the cascade
    Path<double> avs; // quasi-sinusoidal voicing (voice bar)
    Path<double> ah;  // aspiration into the cascade
    Path<double> af;  // frication into the parallel branch
    Path<Formants> formants;
    bool nasal = false;    // nasal pole and zero apart instead of cancelling
    bool modulate = false; // halve the noise in the second half of each period
    int period = Table_period;  // samples per glottal period
    double tilt = 0.3;     // two one-pole low-passes on the voicing, 0 for none
    Parallel par{Off_db, Off_db, Off_db, Off_db, Off_db};
};

// Renders the plan; the fades at the edges are the caller's.
std::vector<double> synthesize(const Plan &plan, unsigned long long seed);

} // namespace voice
