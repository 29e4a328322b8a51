// Diphone speech. A phrase's codes become the database's phones with
// durations from the context rules and a melody over the phrase; each pair
// of neighbouring phones is a recorded diphone, cut at its middle frame so
// that every phone is the end of one recording and the start of the next.
// New pitch marks are laid at the target F0 (voiced phones) or at the
// recording's own spacing (voiceless ones); each takes the nearest frame of
// its recording in time, whose residual, windowed over two periods, is
// overlap-added there and filtered by the frame's LPC filter in lattice
// form. At every join the reflection coefficients glide across (docs/diphone.md).
#include "voice/diphone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "phonemes/diphone_phones.h"
#include "voice/voice.h"

namespace voice::diphone {

namespace {

constexpr double Ms_samples = Speech_rate / 1000.0; // samples a millisecond

// Tempo of the context rules' durations, and of a code's two phones.
constexpr double Tempo = 0.85;
constexpr double Glide_share = 0.3; // YU: the y's part of the code

// The recorded silence kept at the ends of a phrase, and the pauses after
// it, ms.
constexpr double Lead_ms = 30, Tail_ms = 50;
constexpr double Comma_pause_ms = 200, Stop_pause_ms = 300;

// Melody, Hz: a line falling from Start_F0 by Slope a second to no lower
// than Floor_F0; a rise and fall over each word's stressed vowel; a fall
// of Fall at a full stop, a rise to Question_rise times the line at a
// question mark, Comma_rise at a comma.
constexpr double Start_F0 = 112, Slope = 8, Floor_F0 = 92;
constexpr double Accent = 14, Fall = 22, Question_rise = 1.35, Comma_rise = 6;

// Pitch periods of voiceless stretches keep the recording's spacing
// within these bounds, samples.
constexpr double Shortest_period = 32, Longest_period = 320;

// Marks on each side of a join whose coefficients move towards the other
// side's: one, so that the two next to the join meet halfway. Gliding over
// more blurs the sounds, measured (docs/diphone.md).
constexpr int Glide_marks = 1;
constexpr double Stable_k = 0.995;

constexpr int Fade_length = 32; // 2 ms

constexpr int Code_AX = 13;

bool kind_is_vowel(int code)
{
    return code >= 0 && code < Phoneme_count && table_row(code).manner == Manner::Vowel;
}

// Phones heard as closest to each, tried in order when a diphone is missing.
struct Near {
    const char *phone;
    const char *like[3];
};
constexpr Near Near_pairs[] = {
    {"ng", {"n", "m", nullptr}},   {"zh", {"sh", "jh", "z"}},     {"hh", {"pau", nullptr, nullptr}},
    {"w", {"uw", nullptr, nullptr}}, {"y", {"iy", nullptr, nullptr}}, {"ax", {"ah", "ih", nullptr}},
    {"ah", {"ax", "aa", nullptr}}, {"er", {"r", "ax", nullptr}},  {"dh", {"d", "th", nullptr}},
    {"th", {"f", "t", nullptr}},   {"uh", {"uw", "ax", nullptr}}, {"oy", {"ao", nullptr, nullptr}},
    {"jh", {"d", "zh", nullptr}},  {"ch", {"t", "sh", nullptr}},  {"ih", {"iy", "ax", nullptr}},
};

// Function words, as the rules and CMUdict spell them: said without
// stress or accent.
constexpr std::string_view Function_words[] = {
    "DHAX", "AX",   "EY",   "AEn",  "AXn",  "IHn",   "AEt",   "tUW",   "tAX",  "AXv",  "AHv",
    "AEnd", "AXnd", "fAOr", "fER",  "IHz",  "IHt",   "AAn",   "wIHTH", "wIHDH", "AEz", "frAAm",
    "frAHm", "HHIY", "SHIY", "wIY", "DHEY", "yUW",   "HHIHz", "HHER",  "mAY",  "AWr",  "yUWr",
    "yAOr", "wAAz", "wAHz", "AAr",  "ER",   "bIY",   "AOr",   "DHAEt", "bAHt", "AHn",
};

bool function_word(const int *codes, int n)
{
    std::string spelled;
    for (int i = 0; i < n; ++i)
        spelled += phoneme_name[codes[i]];
    for (std::string_view w : Function_words)
        if (spelled == w)
            return true;
    return false;
}

const char *const *near_phones(std::string_view phone)
{
    for (const Near &n : Near_pairs)
        if (phone == n.phone)
            return n.like;
    return nullptr;
}

bool voiceless(std::string_view phone)
{
    while (!phone.empty() && phone.front() == '_')
        phone.remove_prefix(1);
    while (!phone.empty() && phone.back() == '_')
        phone.remove_suffix(1);
    for (const char *v : {"pau", "p", "t", "k", "f", "th", "s", "sh", "hh", "ch"})
        if (phone == v)
            return true;
    return false;
}

struct Phone {
    std::string_view name;
    std::string_view as_left, as_right; // cluster variants, or empty
    int word = -1;                      // -1 for the pauses at the ends
    double ms = 0;
    bool stressed = false;              // a stressed vowel
    bool vowel = false;
};

// Half of a diphone: frames [first, last] of `d`, the source stretch
// [s0, s1] in samples, spoken over [t0, t1) of the phrase for `phone`.
struct Half {
    const Diphone *d;
    std::uint32_t first, last;
    double s0, s1;
    int phone;
    double t0 = 0, t1 = 0;
};

// A new pitch mark: where, and which frame of which half it takes.
struct Mark {
    long at;
    int half;
    std::uint32_t frame;
    double k[Lpc_order];
};

// Reflection coefficients of the filter y[n] = e[n] + sum a_j y[n-j],
// bounded inside the unit circle so that the lattice is always stable.
void reflection(const double a[Lpc_order], double k[Lpc_order])
{
    double alpha[Lpc_order], next[Lpc_order];
    for (int j = 0; j < Lpc_order; ++j)
        alpha[j] = -a[j];
    for (int p = Lpc_order - 1; p >= 0; --p) {
        const double kp = std::clamp(alpha[p], -Stable_k, Stable_k);
        k[p] = kp;
        const double denominator = 1 - kp * kp;
        for (int i = 0; i < p; ++i)
            next[i] = (alpha[i] - kp * alpha[p - 1 - i]) / denominator;
        std::copy(next, next + p, alpha);
    }
}

// The phones of a phrase with their durations: a pause, the words, a pause.
std::vector<Phone> phones_of(const int *codes, int count, Close close, const Controls &controls)
{
    std::vector<Phone> phones;
    std::vector<double> least; // of each phone after the first pause, ms
    phones.push_back({"pau", {}, {}, -1, Lead_ms, false, false});
    int word = 0;
    for (int w = 0; w < count;) {
        if (codes[w] < 0 || codes[w] >= Phoneme_count) {
            ++w;
            continue;
        }
        int word_codes[Max_codes];
        int n = 0;
        while (w < count && codes[w] >= 0 && codes[w] < Phoneme_count) {
            if (n < Max_codes)
                word_codes[n++] = codes[w];
            ++w;
        }
        const bool last_word = [&] {
            for (int i = w; i < count; ++i)
                if (codes[i] >= 0 && codes[i] < Phoneme_count)
                    return false;
            return true;
        }();
        int last_vowel = -1, stressed = -1;
        const bool unstressed = function_word(word_codes, n);
        for (int i = 0; i < n; ++i)
            if (kind_is_vowel(word_codes[i])) {
                last_vowel = i;
                if (stressed < 0 && word_codes[i] != Code_AX && !unstressed)
                    stressed = i;
            }
        for (int i = 0; i < n; ++i) {
            const int code = word_codes[i];
            const double ms = Tempo * context_duration_ms(word_codes, n, i, last_vowel, i == stressed,
                                                           last_word ? close : Close::None);
            const double least_ms = speed_least_ms(code, i == stressed, ms, Tempo);
            const DiphonePhones &dp = Diphone_phones[code];
            Phone p;
            p.word = word;
            p.stressed = i == stressed;
            p.vowel = kind_is_vowel(code);
            p.name = dp.first;
            p.as_right = dp.as_right ? dp.as_right : "";
            if (dp.second) {
                p.ms = ms * Glide_share;
                phones.push_back(p);
                least.push_back(least_ms * Glide_share);
                p.name = dp.second;
                p.as_right = "";
                p.ms = ms - ms * Glide_share;
            } else
                p.ms = ms;
            p.as_left = dp.as_left ? dp.as_left : "";
            phones.push_back(p);
            least.push_back(least_ms - (dp.second ? least_ms * Glide_share : 0));
        }
        ++word;
    }
    // At another speed the phrase's phones keep more of their consonants
    // than of their vowels, as smooth speech does.
    if (controls.rate != 1) {
        std::vector<double> ms;
        for (std::size_t i = 1; i < phones.size(); ++i)
            ms.push_back(phones[i].ms);
        const SpeedScale by = scale_for_speed(ms, least, controls.rate);
        for (std::size_t i = 1; i < phones.size(); ++i)
            phones[i].ms = least[i - 1] * by.least + (phones[i].ms - least[i - 1]) * by.rest;
    }
    phones.push_back({"pau", {}, {}, -1, Tail_ms, false, false});
    return phones;
}

// The diphone for phones a then b, or the nearest there is: a cluster
// variant inside a word, the pair itself, pairs of near phones, and last
// the two halves through a pause (a-pau, then pau-b). Null halves when the
// database has none of them.
struct Pair {
    const Diphone *left, *right; // the diphone of a's end, and of b's start
};

Pair pair_of(const Database &db, const Phone &a, const Phone &b)
{
    if (a.word >= 0 && a.word == b.word && !a.as_left.empty() && !b.as_right.empty())
        if (const Diphone *d = db.find(a.as_left, b.as_right))
            return {d, d};
    if (const Diphone *d = db.find(a.name, b.name))
        return {d, d};
    const char *const *near_a = near_phones(a.name);
    const char *const *near_b = near_phones(b.name);
    if (near_b)
        for (int i = 0; i < 3 && near_b[i]; ++i)
            if (const Diphone *d = db.find(a.name, near_b[i]))
                return {d, d};
    if (near_a)
        for (int i = 0; i < 3 && near_a[i]; ++i)
            if (const Diphone *d = db.find(near_a[i], b.name))
                return {d, d};
    if (near_a && near_b)
        for (int i = 0; i < 3 && near_a[i]; ++i)
            for (int j = 0; j < 3 && near_b[j]; ++j)
                if (const Diphone *d = db.find(near_a[i], near_b[j]))
                    return {d, d};
    return {db.find(a.name, "pau"), db.find("pau", b.name)};
}

// The melody at target time t (samples), before the pitch factor.
struct Melody {
    struct Hat {
        double begin, peak, end, height;
    };
    std::vector<Hat> hats;
    double total = 0, last_begin = 0, last_end = 0;
    Close close = Close::None;

    double at(double t) const
    {
        double f0 = std::max(Floor_F0, Start_F0 - Slope * t / Speech_rate);
        const double line = f0;
        for (const Hat &h : hats) {
            if (t > h.begin && t < h.end)
                f0 += h.height * (t < h.peak ? (t - h.begin) / (h.peak - h.begin) : (h.end - t) / (h.end - h.peak));
        }
        if (t > last_begin && last_end > last_begin) {
            const double x = std::min(1.0, (t - last_begin) / (last_end - last_begin));
            switch (close) {
            case Close::None:
                break;
            case Close::Comma:
                f0 += Comma_rise * x;
                break;
            case Close::Stop:
                f0 -= Fall * x;
                break;
            case Close::Question:
                f0 += (Question_rise - 1) * line * x * x;
                break;
            }
        }
        return f0;
    }
};

// One frame's residual around its mark, windowed over the periods either
// side (shortened to the new ones), added into `e` around `at`.
void add_window(std::vector<float> &e, long at, const Diphone &d, std::uint32_t f, double left, double right)
{
    const double m = Database::mark(d, f);
    const double prev = f > 0 ? Database::mark(d, f - 1) : 0;
    double pl = m - prev;
    double pr = f + 1 < d.frames ? Database::mark(d, f + 1) - m : pl;
    if (pl < 1)
        pl = pr;
    pl = std::clamp(std::min(pl, left), 1.0, Longest_period);
    pr = std::clamp(std::min(pr, right), 1.0, Longest_period);
    const long centre = std::lround(m);
    const long lh = std::lround(pl), rh = std::lround(pr);
    for (long n = -lh; n <= rh; ++n) {
        const long src = centre + n, dst = at + n;
        if (src < 0 || src >= static_cast<long>(d.samples) || dst < 0 || dst >= static_cast<long>(e.size()))
            continue;
        const double w = n < 0 ? 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n + lh) / static_cast<double>(lh))
                               : 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(n) / static_cast<double>(rh));
        e[static_cast<std::size_t>(dst)] += static_cast<float>(w * Database::residual(d, static_cast<std::uint32_t>(src)));
    }
}

} // namespace

std::string database_path(const char *from_environment)
{
    return from_environment && *from_environment ? from_environment : Default_path;
}

std::vector<std::int16_t> speak_phrase(const Database &db, const int *codes, int count, Close close,
                                       const Controls &controls, std::vector<PhonePlan> *plan)
{
    const double rate = std::clamp(controls.rate, 0.25, 4.0);
    Controls c = controls;
    c.rate = rate;
    const std::vector<Phone> phones = phones_of(codes, std::max(count, 0), close, c);
    const double pause_ms =
        (close == Close::Comma ? Comma_pause_ms : close == Close::None ? 0 : Stop_pause_ms) / rate;
    std::vector<std::int16_t> out;
    if (plan)
        plan->clear();

    // Each phone: the end of the diphone before it and the start of the one
    // after it, each part stretched to its share of the phone's duration.
    std::vector<Half> halves;
    for (std::size_t i = 0; i + 1 < phones.size(); ++i) {
        const Pair pair = pair_of(db, phones[i], phones[i + 1]);
        if (plan)
            plan->push_back({std::string(phones[i].name), phones[i].ms,
                             pair.left ? std::string(pair.left->left) + "-" + std::string(pair.left->right) : ""});
        if (pair.left) {
            const Diphone &d = *pair.left;
            halves.push_back({&d, 0, d.middle, 0, Database::mark(d, d.middle), static_cast<int>(i)});
        }
        if (pair.right) {
            const Diphone &d = *pair.right;
            const std::uint32_t first = std::min(d.middle + 1, d.frames - 1);
            halves.push_back({&d, first, d.frames - 1, Database::mark(d, d.middle), Database::mark(d, d.frames - 1),
                              static_cast<int>(i + 1)});
        }
    }
    if (plan && !phones.empty())
        plan->push_back({std::string(phones.back().name), phones.back().ms, ""});

    Melody melody;
    melody.close = close;
    double t = 0;
    for (std::size_t h = 0; h < halves.size();) {
        const int phone = halves[h].phone;
        std::size_t e = h;
        double source = 0;
        while (e < halves.size() && halves[e].phone == phone)
            source += halves[e].s1 - halves[e].s0, ++e;
        const Phone &p = phones[static_cast<std::size_t>(phone)];
        // The pauses at the ends keep no more than their recording.
        const double target = p.word < 0 ? std::min(p.ms * Ms_samples, source) : p.ms * Ms_samples;
        const double begin = t;
        for (std::size_t k = h; k < e; ++k) {
            const double share = source > 0 ? (halves[k].s1 - halves[k].s0) / source : 1.0 / static_cast<double>(e - h);
            halves[k].t0 = t;
            t += target * share;
            halves[k].t1 = t;
        }
        if (p.stressed)
            melody.hats.push_back({begin, begin + 0.4 * (t - begin), t + 50 * Ms_samples, Accent});
        if (p.vowel) {
            melody.last_begin = begin;
            melody.last_end = t;
        }
        h = e;
    }
    melody.total = t;
    const long length = std::lround(t) + 1;

    // Pitch marks over the phrase.
    std::vector<Mark> marks;
    double at = 0;
    for (std::size_t h = 0; h < halves.size(); ++h) {
        const Half &half = halves[h];
        const bool voiced = !voiceless(phones[static_cast<std::size_t>(half.phone)].name);
        std::uint32_t f = half.first;
        while (at < half.t1) {
            const double span = half.t1 - half.t0;
            const double s = half.s0 + (span > 0 ? (at - half.t0) / span : 0) * (half.s1 - half.s0);
            while (f < half.last && std::fabs(Database::mark(*half.d, f + 1) - s) <= std::fabs(Database::mark(*half.d, f) - s))
                ++f;
            Mark m;
            m.at = std::lround(at);
            m.half = static_cast<int>(h);
            m.frame = f;
            double a[Lpc_order];
            Database::coefficients(*half.d, f, a);
            reflection(a, m.k);
            marks.push_back(m);
            double period;
            if (voiced)
                period = Speech_rate / (melody.at(at) * std::clamp(controls.pitch, 0.25, 4.0));
            else
                period = Database::mark(*half.d, f) - (f > 0 ? Database::mark(*half.d, f - 1) : 0);
            at += std::clamp(period, Shortest_period, Longest_period);
        }
    }

    // The coefficients glide across each join, half the step on either side.
    for (std::size_t b = 1; b < marks.size(); ++b) {
        const Half &before = halves[static_cast<std::size_t>(marks[b - 1].half)];
        const Half &after = halves[static_cast<std::size_t>(marks[b].half)];
        if (before.d == after.d)
            continue;
        double step[Lpc_order];
        for (int j = 0; j < Lpc_order; ++j)
            step[j] = marks[b].k[j] - marks[b - 1].k[j];
        for (int i = 0; i < Glide_marks; ++i) {
            const double w = 0.5 * (1 - static_cast<double>(i) / Glide_marks);
            if (b >= 1 + static_cast<std::size_t>(i) && halves[static_cast<std::size_t>(marks[b - 1 - i].half)].d == before.d)
                for (int j = 0; j < Lpc_order; ++j)
                    marks[b - 1 - i].k[j] = std::clamp(marks[b - 1 - i].k[j] + w * step[j], -Stable_k, Stable_k);
            if (b + i < marks.size() && halves[static_cast<std::size_t>(marks[b + i].half)].d == after.d)
                for (int j = 0; j < Lpc_order; ++j)
                    marks[b + i].k[j] = std::clamp(marks[b + i].k[j] - w * step[j], -Stable_k, Stable_k);
        }
    }

    // The excitation: every mark's window of residual at its new place.
    std::vector<float> excitation(static_cast<std::size_t>(length), 0.0f);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const Mark &m = marks[i];
        const Half &half = halves[static_cast<std::size_t>(m.half)];
        const double left = i > 0 ? static_cast<double>(m.at - marks[i - 1].at) : Longest_period;
        const double right = i + 1 < marks.size() ? static_cast<double>(marks[i + 1].at - m.at) : Longest_period;
        add_window(excitation, m.at, *half.d, m.frame, std::max(left, 1.0), std::max(right, 1.0));
    }

    // The lattice, each stretch up to a mark with that mark's coefficients.
    const double gain = Output_gain * std::clamp(controls.volume, 0.0, 4.0);
    const long pause = std::lround(pause_ms * Ms_samples);
    out.resize(static_cast<std::size_t>(length + pause), 0);
    double state[Lpc_order] = {};
    std::size_t next = 0;
    const double *k = marks.empty() ? nullptr : marks[0].k;
    for (long n = 0; n < length && k; ++n) {
        while (next < marks.size() && marks[next].at < n)
            ++next;
        if (next < marks.size())
            k = marks[next].k;
        double f = excitation[static_cast<std::size_t>(n)];
        for (int j = Lpc_order - 1; j >= 0; --j) {
            f -= k[j] * state[j];
            if (j + 1 < Lpc_order)
                state[j + 1] = k[j] * f + state[j];
        }
        state[0] = f;
        const double y = std::clamp(f * gain, -32767.0, 32767.0);
        out[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::lround(y));
    }
    // Raised-cosine fades: first and last samples of the speech are 0.
    const long fade = length > 0 ? std::max<long>(1, std::min<long>(Fade_length, length / 2)) : 0;
    for (long i = 0; i < fade; ++i) {
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(fade));
        auto &head = out[static_cast<std::size_t>(i)];
        auto &tail = out[static_cast<std::size_t>(length - 1 - i)];
        head = static_cast<std::int16_t>(std::lround(head * w));
        tail = static_cast<std::int16_t>(std::lround(tail * w));
    }
    db.let_go();
    return out;
}

std::vector<std::int16_t> speak(const Database &db, std::string_view phonemes, Close close, const Controls &controls)
{
    const std::vector<int> codes = codes_of(phonemes);
    return speak_phrase(db, codes.data(), static_cast<int>(codes.size()), close, controls);
}

} // namespace voice::diphone
