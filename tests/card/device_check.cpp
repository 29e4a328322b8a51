// Compares what a sound server recorded from textalk with the WAV rendering
// of the same run.
//
//   card_device_check speech RENDERED.wav RECORDING.raw RATE
//     The recording (raw mono 16-bit little-endian at RATE) is resampled to
//     the card's 9000 frames per second and aligned with the rendering by
//     cross-correlation. Every quarter second of the rendering that holds
//     sound must be found in the recording at that same offset, and be the
//     same sound there below 3 kHz: a gap or a lost piece anywhere would
//     shift everything after it. The recording
//     must hold the whole rendering, and silence after it.
//
//   card_device_check silence RECORDING.raw RATE TAIL
//     Sound in the recording, but none in its last TAIL seconds: nothing
//     kept playing.
//
// Prints its figures and exits 0 when the check holds, 1 when it does not.
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/wav.h"
#include "ultra/sink.h"

namespace {

constexpr int card_rate = static_cast<int>(ultra::card_rate);
using Signal = std::vector<float>;

bool read_wav(const char *path, Signal &out)
{
    const support::Wav w = support::read_wav(path);
    if (!w.ok || w.channels != 1 || w.rate != card_rate) {
        std::fprintf(stderr, "%s: not a mono WAV file at %d per second\n", path, card_rate);
        return false;
    }
    out.clear();
    for (std::int16_t v : w.frames)
        out.push_back(static_cast<float>(v) / 32768.0f);
    return true;
}

// `in`, at `from` frames per second, into `out` at `to`.
bool resample(const Signal &in, double from, double to, Signal &out)
{
    out.resize(static_cast<std::size_t>(static_cast<double>(in.size()) * to / from) + 16);
    std::size_t done = 0;
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t e = soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(),
                                  out.size(), &done, nullptr, &q, nullptr);
    if (e) {
        std::fprintf(stderr, "resampling failed: %s\n", e);
        return false;
    }
    out.resize(done);
    return true;
}

bool read_raw(const char *path, double rate, Signal &out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    Signal raw(bytes.size() / 2);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        int v = static_cast<unsigned char>(bytes[2 * i]) | (static_cast<signed char>(bytes[2 * i + 1]) << 8);
        raw[i] = static_cast<float>(v) / 32768.0f;
    }
    return resample(raw, rate, card_rate, out);
}

// s without what lies above 3 kHz: through 6000 frames per second and back,
// so that both signals compared get the same filter and the same delay.
bool band_limit(const Signal &s, Signal &out)
{
    Signal low;
    return resample(s, card_rate, 6000, low) && resample(low, 6000, card_rate, out);
}

// Normalised correlation of a[0..n) with b[lag..lag+n).
double correlation(const Signal &a, std::size_t a0, const Signal &b, long lag, std::size_t n)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        long j = static_cast<long>(a0 + k) + lag;
        double y = (j >= 0 && j < static_cast<long>(b.size())) ? b[static_cast<std::size_t>(j)] : 0.0;
        double x = a[a0 + k];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return (aa > 0 && bb > 0) ? ab / std::sqrt(aa * bb) : 0.0;
}

// Mean absolute value over bins of `bin` frames.
Signal envelope(const Signal &s, std::size_t bin)
{
    Signal e(s.size() / bin);
    for (std::size_t i = 0; i < e.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < bin; ++k)
            sum += std::fabs(s[i * bin + k]);
        e[i] = static_cast<float>(sum / static_cast<double>(bin));
    }
    return e;
}

double rms(const Signal &s, std::size_t from, std::size_t to)
{
    double sum = 0;
    to = std::min(to, s.size());
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

int check_speech(const char *wav, const char *raw, double rate)
{
    Signal x, y;
    if (!read_wav(wav, x) || !read_raw(raw, rate, y))
        return 1;
    if (x.empty() || y.size() < x.size()) {
        std::printf("FAIL: recording of %zu frames is shorter than the rendering of %zu\n", y.size(), x.size());
        return 1;
    }

    // Coarse: envelopes in 1 ms bins over every offset; then to the frame.
    const std::size_t bin = card_rate / 1000;
    Signal ex = envelope(x, bin), ey = envelope(y, bin);
    long best = 0;
    double best_c = -1;
    // The rendering may begin with silence that the recording missed.
    for (long lag = -500; lag + static_cast<long>(ex.size()) <= static_cast<long>(ey.size()); ++lag) {
        double c = correlation(ex, 0, ey, lag, ex.size());
        if (c > best_c) {
            best_c = c;
            best = lag;
        }
    }
    long lag = best * static_cast<long>(bin);
    double overall = -1;
    for (long l = lag - 2 * static_cast<long>(bin); l <= lag + 2 * static_cast<long>(bin); ++l) {
        double c = correlation(x, 0, y, l, x.size());
        if (c > overall) {
            overall = c;
            best = l;
        }
    }
    lag = best;

    // Every window with sound sits at the same offset. The rendering and
    // the recording went through resamplers that treat the top of the band
    // differently (the device's fast one, and the way back from the
    // server's rate), so noisy sounds there would correlate less; below
    // 3 kHz both are the same sound, and the windows are compared there.
    Signal xb, yb;
    if (!band_limit(x, xb) || !band_limit(y, yb))
        return 1;
    const std::size_t window = card_rate / 4;
    const double loud = 0.1 * rms(x, 0, x.size());
    int windows = 0, misplaced = 0;
    double worst = 1;
    long worst_shift = 0;
    for (std::size_t w0 = 0; w0 + window <= x.size(); w0 += window) {
        if (rms(x, w0, w0 + window) < loud)
            continue;
        ++windows;
        double here = -1;
        long shift = 0;
        for (long d = -60; d <= 60; ++d) {
            double c = correlation(xb, w0, yb, lag + d, window);
            if (c > here) {
                here = c;
                shift = d;
            }
        }
        if (std::labs(shift) > 2 || here < 0.8) {
            ++misplaced;
            std::printf("window at %.2f s: best offset %+ld frames, correlation %.3f\n",
                        static_cast<double>(w0) / card_rate, shift, here);
        }
        if (here < worst) {
            worst = here;
            worst_shift = shift;
        }
    }

    // After the end of the speech the recording is silent.
    std::size_t end = static_cast<std::size_t>(std::max(0L, lag + static_cast<long>(x.size())));
    double after = rms(y, end + card_rate / 10, y.size());
    double speech = rms(x, 0, x.size());
    std::printf("speech %.2f s found %.3f s into the recording, correlation %.3f; %d windows with sound, "
                "%d misplaced, worst %.3f at %+ld frames; level after the end %.1f%% of the speech\n",
                static_cast<double>(x.size()) / card_rate, static_cast<double>(lag) / card_rate, overall,
                windows, misplaced, worst, worst_shift, 100 * after / speech);
    bool ok = overall >= 0.7 && misplaced == 0 && windows > 0 && end <= y.size() && after < 0.02 * speech;
    std::printf("%s\n", ok ? "OK" : "FAIL");
    return ok ? 0 : 1;
}

int check_silence(const char *raw, double rate, double tail)
{
    Signal y;
    if (!read_raw(raw, rate, y))
        return 1;
    std::size_t n = static_cast<std::size_t>(tail * card_rate);
    if (n >= y.size()) {
        std::printf("FAIL: the recording is shorter than %.2f s\n", tail);
        return 1;
    }
    std::size_t cut = y.size() - n;
    double before = rms(y, 0, cut), after = rms(y, cut, y.size());
    std::printf("level in the first %.2f s of the recording: %.4f, in the last %.2f s: %.4f\n",
                static_cast<double>(cut) / card_rate, before, tail, after);
    bool ok = before > 0.001 && after < 0.01 * before;
    std::printf("%s\n", ok ? "OK" : "FAIL");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "speech" && argc == 5)
        return check_speech(argv[2], argv[3], std::atof(argv[4]));
    if (mode == "silence" && argc == 5)
        return check_silence(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    std::fprintf(stderr,
                 "usage: card_device_check speech RENDERED.wav RECORDING.raw RATE\n"
                 "       card_device_check silence RECORDING.raw RATE TAIL\n");
    return 2;
}
