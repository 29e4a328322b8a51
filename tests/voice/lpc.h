// Formants by linear prediction, for the tests of the voice.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "voice/voice.h"

namespace lpc {

// Formants by linear prediction: autocorrelation over a Hamming window of
// the pre-emphasised signal, then the roots of the predictor polynomial.
struct Formant {
    double f, bw;
};

inline std::vector<Formant> formants(const std::vector<double> &x, int order = 12, int rate = voice::Voice_rate)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> w(n);
    for (int i = 0; i < n; i++) {
        double pre = x[i] - (i > 0 ? 0.9 * x[i - 1] : 0);
        w[i] = pre * (0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (n - 1)));
    }
    std::vector<double> r(order + 1);
    for (int k = 0; k <= order; k++)
        for (int i = k; i < n; i++)
            r[k] += w[i] * w[i - k];

    // Levinson-Durbin: a[0] = 1, prediction error filter coefficients.
    std::vector<double> a(order + 1, 0), tmp;
    a[0] = 1;
    double err = r[0];
    for (int i = 1; i <= order; i++) {
        double acc = r[i];
        for (int j = 1; j < i; j++)
            acc += a[j] * r[i - j];
        const double k = -acc / err;
        tmp = a;
        for (int j = 1; j < i; j++)
            a[j] = tmp[j] + k * tmp[i - j];
        a[i] = k;
        err *= 1 - k * k;
    }

    // Roots of z^p + a1 z^(p-1) + ... + ap by Durand-Kerner.
    using C = std::complex<double>;
    std::vector<C> z(order);
    for (int i = 0; i < order; i++)
        z[i] = std::polar(0.9, 2 * std::numbers::pi * (i + 0.25) / order);
    auto poly = [&](C v) {
        C s = 1;
        for (int j = 1; j <= order; j++)
            s = s * v + a[j];
        return s;
    };
    for (int it = 0; it < 500; it++)
        for (int i = 0; i < order; i++) {
            C d = 1;
            for (int j = 0; j < order; j++)
                if (j != i)
                    d *= z[i] - z[j];
            z[i] -= poly(z[i]) / d;
        }

    std::vector<Formant> out;
    for (const C &root : z) {
        if (root.imag() <= 0)
            continue;
        const double f = std::arg(root) * rate / (2 * std::numbers::pi);
        const double bw = -std::log(std::abs(root)) * rate / std::numbers::pi;
        if (f > 150 && bw < 500)
            out.push_back({f, bw});
    }
    std::sort(out.begin(), out.end(), [](const Formant &p, const Formant &q) { return p.f < q.f; });
    return out;
}

} // namespace lpc
