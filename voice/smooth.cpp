// Smooth speech. A word's codes become segments with durations set by their
// context; every boundary gets one value per formant that both segments move
// to (a consonant's locus pulled towards the vowel beside it, the midpoint of
// two vowels), so the tracks are continuous; the sources follow the timing
// of each manner, with the aspiration of p t k laid over the start of the
// next sound; the melody is a line of breakpoints. Control values are set
// every 5 ms and the synthesizer runs sample by sample from them.
#include "voice/smooth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

namespace voice {

namespace {

// How a code behaves in running speech. Durations are Klatt's inherent and
// shortest durations, ms; a consonant's locus (Hz) is where its formants
// point, and `pull` how far the boundary lies from the locus towards the
// vowel beside it; `glide` how long the vowel takes to leave the boundary.
struct Context {
    int inherent, shortest;
    double l1, l2, l3;
    double pull;
    int glide;
};

// ORDER PHONEMES
constexpr Context Contexts[Phoneme_count] = {
//   inh  min    L1    L2    L3  pull glide
    {155,  55,    0,    0,    0, 0.0,  0}, // IY
    {190, 100,    0,    0,    0, 0.0,  0}, // EY
    {230,  80,    0,    0,    0, 0.0,  0}, // AE
    {240, 100,    0,    0,    0, 0.0,  0}, // AO
    {160,  60,    0,    0,    0, 0.0,  0}, // UH
    {180,  80,    0,    0,    0, 0.0,  0}, // ER
    {140,  60,    0,    0,    0, 0.0,  0}, // AH
    {260, 100,    0,    0,    0, 0.0,  0}, // AW
    {135,  40,    0,    0,    0, 0.0,  0}, // IH
    {150,  70,    0,    0,    0, 0.0,  0}, // EH
    {240, 100,    0,    0,    0, 0.0,  0}, // AA
    {220,  80,    0,    0,    0, 0.0,  0}, // OW
    {210,  70,    0,    0,    0, 0.0,  0}, // UW
    { 70,  40,    0,    0,    0, 0.0,  0}, // AX
    {250, 150,    0,    0,    0, 0.0,  0}, // AY
    {280, 150,    0,    0,    0, 0.0,  0}, // OY
    {230, 100,    0,    0,    0, 0.0,  0}, // YU
    { 90,  50,  250,  900, 2150, 0.65, 45}, // p
    { 75,  50,  250, 1800, 2700, 0.45, 45}, // t
    { 80,  60,  250, 1900, 2300, 0.65, 45}, // k
    {100,  80,  300, 1000, 2200, 0.65, 35}, // f
    { 90,  60,  300, 1500, 2600, 0.5,  35}, // TH
    {105,  60,  300, 1700, 2600, 0.45, 35}, // s
    {105,  80,  300, 1900, 2700, 0.5,  35}, // SH
    { 80,  20,    0,    0,    0, 0.0,  0}, // HH
    { 60,  50,  320, 1600, 2600, 0.5,  35}, // n
    { 80,  40,  350, 1050, 2880, 0.5,  50}, // l
    { 80,  40,  260, 2070, 3020, 0.5,  50}, // y
    { 70,  50,  300, 1900, 2700, 0.5,  40}, // CH
    { 80,  60,  290,  610, 2150, 0.5,  60}, // WH
    { 85,  60,  250,  900, 2150, 0.65, 45}, // b
    { 75,  50,  250, 1800, 2700, 0.45, 45}, // d
    { 80,  60,  250, 1900, 2300, 0.65, 45}, // g
    { 60,  40,  300, 1000, 2200, 0.65, 35}, // v
    { 50,  30,  300, 1500, 2600, 0.5,  35}, // DH
    { 75,  40,  300, 1700, 2600, 0.45, 35}, // z
    { 70,  40,  300, 1900, 2700, 0.5,  35}, // ZH
    { 70,  60,  320, 1000, 2200, 0.6,  35}, // m
    { 95,  60,  320, 1900, 2400, 0.6,  35}, // NG
    { 80,  60,  290,  610, 2150, 0.5,  60}, // w
    { 80,  30,  310, 1060, 1380, 0.5,  60}, // r
    { 70,  50,  300, 1900, 2700, 0.5,  40}, // j
};
static_assert(sizeof(Contexts) / sizeof(Contexts[0]) == Phoneme_count);

constexpr int Code_AX = 13;
constexpr int Code_S = 22;

// Tempo and pauses, ms.
constexpr double Tempo = 0.75;
constexpr int Word_pause = 10;
constexpr int Phrase_pause = 250;
// Voice onset after p t k: before a vowel, and after s (unaspirated).
constexpr int Aspiration_ms = 45, Aspiration_after_S = 10;
// Release of p t k b d g when no voiced sound follows.
constexpr int Release_ms = 20;

// Melody, Hz.
constexpr double Top_F0 = 120, Floor_F0 = 92, Declination = 4;
constexpr double Accent = 30, Fall = 25, Rise = 40, Comma_rise = 8;

// Output: the samples' master gain, with room for the peaks of running speech.
constexpr double Headroom = 0.8;
constexpr int Fade_samples = 18; // at 9000 per second: 2 ms
// Samples (at 9000 per second) the parallel branch is run on after its
// frication ends: its narrowest resonator (200 Hz) has decayed by 80 dB by then.
constexpr int Ringing = 150;

// The parallel branch's fixed upper resonators. F6 sits at 4200 Hz, 500 wide,
// while the band ends at 4.5 kHz; with room above it takes its usual place,
// 4900 Hz and 1000 wide, where s and z have their peak.
struct Upper {
    double f4, b4, f5, b5, f6, b6;
};
Upper upper_resonators(int rate)
{
    if (rate > 2 * (4900 + 500))
        return {3300, 500, 3750, 200, 4900, 1000};
    return {3300, 500, 3750, 200, 4200, 500};
}

enum class Kind { Pause, Vowel, Stop, VoicedStop, Fric, VoicedFric, Affric, VoicedAffric, Nasal, Glide, Aspirate, VoicelessGlide };

Kind kind_of(Manner m)
{
    switch (m) {
    case Manner::Vowel: return Kind::Vowel;
    case Manner::Stop: return Kind::Stop;
    case Manner::VoicedStop: return Kind::VoicedStop;
    case Manner::Fricative: return Kind::Fric;
    case Manner::VoicedFric: return Kind::VoicedFric;
    case Manner::Affricate: return Kind::Affric;
    case Manner::VoicedAffric: return Kind::VoicedAffric;
    case Manner::Nasal: return Kind::Nasal;
    case Manner::Glide: return Kind::Glide;
    case Manner::Aspirate: return Kind::Aspirate;
    case Manner::VoicelessGlide: return Kind::VoicelessGlide;
    }
    return Kind::Pause;
}

bool obstruent(Kind k)
{
    return k == Kind::Stop || k == Kind::VoicedStop || k == Kind::Fric || k == Kind::VoicedFric ||
           k == Kind::Affric || k == Kind::VoicedAffric;
}
bool voiceless(Kind k) { return k == Kind::Stop || k == Kind::Fric || k == Kind::Affric || k == Kind::Aspirate; }
// Sounds whose voicing can start late after p t k.
bool sonorant(Kind k) { return k == Kind::Vowel || k == Kind::Glide || k == Kind::Nasal; }
// Vowels and HH take their formants from their neighbours; a consonant
// bends them towards its locus.
bool vowel_like(Kind k) { return k == Kind::Vowel || k == Kind::Aspirate; }

// Frames are 5 ms long at every rate: 200 a second.
int frames_of_ms(double t) { return std::max(1, static_cast<int>(std::lround(t * Voice_rate / 1000.0 / Frame_samples))); }

Formants add(const Formants &a, const Formants &b, double w)
{
    return {a.f1 + b.f1 * w, a.f2 + b.f2 * w, a.f3 + b.f3 * w, a.b1 + b.b1 * w, a.b2 + b.b2 * w, a.b3 + b.b3 * w};
}
Formants diff(const Formants &a, const Formants &b)
{
    return {a.f1 - b.f1, a.f2 - b.f2, a.f3 - b.f3, a.b1 - b.b1, a.b2 - b.b2, a.b3 - b.b3};
}
Formants mix(const Formants &a, const Formants &b, double w) { return add(a, diff(b, a), w); }

// 1 at x = 0 down to 0 at x = 1, flat at both ends.
double ease(double x)
{
    if (x <= 0)
        return 1;
    if (x >= 1)
        return 0;
    return 1 - x * x * (3 - 2 * x);
}

double amplitude(double db)
{
    if (db <= 0)
        return 0;
    return quantize(std::pow(10.0, (db - 60.0) / 20.0));
}

double rel_gain(double db) { return db <= Off_db ? 0 : quantize(std::pow(10.0, db / 20.0)); }

struct Seg {
    int code = Blank_code;
    Kind kind = Kind::Pause;
    int begin = 0, len = 0;   // frames
    Formants a{}, b{};        // own targets at the start and the end
    int move_begin = 0, move_end = 0; // frames of the move from a to b
    Formants in{}, out{};     // boundary values
    int tin = 0, tout = 0;    // frames to leave `in` and to reach `out`
    double nasal = 0, nin = 0, nout = 0;
    int asp = 0;              // frames of aspiration at the start (after p t k)
    double asp_db = 0, asp_gain = 1;
    int release = 0;          // frames of release at the end of a stop
    bool stressed = false;
    double gain = 1;
};

Formants target_at(const Seg &s, int u)
{
    if (s.move_end <= s.move_begin)
        return u < s.move_begin ? s.a : s.b;
    const double w = std::clamp(static_cast<double>(u - s.move_begin) / (s.move_end - s.move_begin), 0.0, 1.0);
    return mix(s.a, s.b, 1 - ease(w));
}

// The value both segments meet at, and how long each takes from and to it.
void join(Seg &l, Seg &r)
{
    if (l.kind == Kind::Pause) {
        r.in = r.a;
        r.nin = r.nasal;
        r.tin = 0;
        return;
    }
    if (r.kind == Kind::Pause) {
        l.out = l.b;
        l.nout = l.nasal;
        l.tout = 0;
        return;
    }
    const double n = (l.nasal + r.nasal) / 2;
    l.nout = r.nin = n;
    const bool lv = vowel_like(l.kind), rv = vowel_like(r.kind);
    if (lv == rv) {
        // Two vowels glide into each other; two consonants meet halfway.
        const Formants m = mix(l.b, r.a, 0.5);
        l.out = r.in = m;
        l.tout = obstruent(l.kind) ? std::min(2, l.len / 3) : l.len * 2 / 5;
        r.tin = obstruent(r.kind) ? std::min(2, r.len / 3) : r.len * 2 / 5;
        return;
    }
    Seg &c = lv ? r : l, &v = lv ? l : r;
    const Context &cx = Contexts[c.code];
    const Formants &vt = lv ? l.b : r.a;
    Formants m = mix(c.a, vt, 0.5); // bandwidths halfway
    m.f1 = cx.l1 + cx.pull * 0.5 * (vt.f1 - cx.l1);
    m.f2 = cx.l2 + cx.pull * (vt.f2 - cx.l2);
    m.f3 = cx.l3 + cx.pull * (vt.f3 - cx.l3);
    l.out = r.in = m;
    const int vside = std::min(frames_of_ms(cx.glide), v.len * 3 / 5);
    const int cside = obstruent(c.kind) ? std::min(2, c.len / 3) : c.kind == Kind::Nasal ? c.len * 2 / 5 : c.len * 3 / 5;
    (lv ? l.tout : r.tin) = vside;
    (lv ? r.tin : l.tout) = cside;
}

double duration_ms(const std::vector<Seg> &segs, size_t i, int first, int last, int last_vowel, Close close)
{
    int word[Max_codes];
    for (int k = first; k <= last; ++k)
        word[k - first] = segs[static_cast<size_t>(k)].code;
    return Tempo * context_duration_ms(word, last - first + 1, static_cast<int>(i) - first, last_vowel - first,
                                        segs[i].stressed, close);
}

} // namespace

double context_duration_ms(const int *word, int count, int i, int last_vowel, bool stressed, Close close)
{
    const int code = word[i];
    const Context &cx = Contexts[code];
    const Kind kind = kind_of(Phonemes[code].manner);
    double pct = 1, shortest = cx.shortest;
    const Kind next = i + 1 < count ? kind_of(Phonemes[word[i + 1]].manner) : Kind::Pause;
    const Kind prev = i > 0 ? kind_of(Phonemes[word[i - 1]].manner) : Kind::Pause;
    if (kind == Kind::Vowel) {
        if (!stressed) {
            pct *= 0.6;
            shortest /= 2;
        }
        if (i != last_vowel)
            pct *= 0.85;
        else if (close != Close::None)
            pct *= 1.35;
        if (next != Kind::Pause && obstruent(next))
            pct *= voiceless(next) ? 0.8 : 1.15;
        else if (next == Kind::Pause)
            pct *= 1.1;
    } else {
        const bool cluster = (prev != Kind::Pause && prev != Kind::Vowel) || (next != Kind::Pause && next != Kind::Vowel);
        if (cluster)
            pct *= 0.7;
        if (i == count - 1 && close != Close::None)
            pct *= 1.2;
    }
    return shortest + (cx.inherent - shortest) * pct;
}

// Fast speech keeps more of its consonants than of its vowels and pauses,
// as speech does: the least parts go by the square root of the speed, the
// rest by what makes the length; where that cannot, all is scaled alike.
SpeedScale scale_for_speed(const std::vector<double> &ms, const std::vector<double> &least, double speed)
{
    double all = 0, fixed = 0;
    for (size_t i = 0; i < ms.size(); i++) {
        all += ms[i];
        fixed += least[i];
    }
    const double by_least = 1 / std::sqrt(speed);
    const double rest = all - fixed, left = all / speed - fixed * by_least;
    if (rest <= 0 || left < 0.2 * rest / speed)
        return {1 / speed, 1 / speed};
    return {by_least, left / rest};
}

double speed_least_ms(int code, bool stressed, double ms, double tempo)
{
    if (code < 0 || code >= Phoneme_count || kind_of(Phonemes[code].manner) != Kind::Vowel)
        return ms;
    const int shortest = Contexts[code].shortest;
    return tempo * (stressed ? shortest : shortest / 2.0);
}

std::vector<int> codes_of(std::string_view phonemes)
{
    const std::string s(phonemes); // NUL-terminated, as the speaker reads it
    std::vector<int> codes;
    for (const char *p = s.c_str(); *p;) {
        if (*p == ' ') {
            codes.push_back(Blank_code);
            ++p;
            continue;
        }
        const int i = find_phon_index(p);
        if (i < 0) {
            ++p;
            continue;
        }
        codes.push_back(i);
        p += code_length(p);
    }
    return codes;
}

Utterance::Utterance(const int *codes, int count, const Melody &melody, const Rendering &rendering)
    : rate_(std::clamp(rendering.rate, Min_smooth_rate, Max_smooth_rate)), frame_((rate_ + 100) / 200),
      speed_(std::clamp(rendering.speed, 0.25, 4.0)), pitch_(std::clamp(rendering.pitch, 0.25, 4.0)),
      noise_(rendering.seed)
{
    // An impulse of the same height gives each harmonic 1/rate of it, and
    // the difference at the lips 1/rate again; white noise of the same
    // variance spreads over a band rate/2 wide. So the sources are scaled to
    // keep the spectrum of 9000 per second in the band they share.
    const double wider = static_cast<double>(rate_) / Voice_rate;
    voice_scale_ = wider * wider;
    noise_scale_ = std::sqrt(wider);
    // The parallel gains glide by 2 % a sample at 9000 per second.
    glide_ = rate_ == Voice_rate ? 0.02 : quantize(1 - std::pow(0.98, 1 / wider));
    fade_ = Fade_samples * rate_ / Voice_rate;
    ringing_ = Ringing * rate_ / Voice_rate;

    const Levels &levels = voice_levels();
    scale_ = quantize(levels.master * Headroom);

    std::vector<Seg> segs;
    for (int i = 0; i < count && static_cast<int>(segs.size()) < Max_codes; i++) {
        Seg s;
        if (codes[i] == Blank_code) {
            segs.push_back(s);
            continue;
        }
        if (codes[i] < 0 || codes[i] >= Phoneme_count)
            continue;
        const Phoneme &p = Phonemes[codes[i]];
        s.code = codes[i];
        s.kind = kind_of(p.manner);
        s.a = p.from;
        s.b = s.kind == Kind::Vowel || s.kind == Kind::Glide ? p.to : p.from;
        s.nasal = s.kind == Kind::Nasal ? 1 : 0;
        s.gain = levels.gain[codes[i]];
        segs.push_back(s);
    }

    // Words: stress on the first full vowel, durations by context, ms; then
    // the pauses, and every length at the speed asked for.
    int n = static_cast<int>(segs.size());
    std::vector<double> ms(segs.size(), 0), least(segs.size(), 0);
    for (int w = 0; w < n;) {
        if (segs[w].kind == Kind::Pause) {
            ++w;
            continue;
        }
        int e = w;
        while (e + 1 < n && segs[e + 1].kind != Kind::Pause)
            ++e;
        int last_vowel = -1;
        bool stressed = false;
        for (int i = w; i <= e; i++)
            if (segs[i].kind == Kind::Vowel) {
                last_vowel = i;
                if (!stressed && segs[i].code != Code_AX)
                    stressed = segs[i].stressed = true;
            }
        const bool last_word = [&] {
            for (int i = e + 1; i < n; i++)
                if (segs[i].kind != Kind::Pause)
                    return false;
            return true;
        }();
        const Close close = last_word ? melody.close : Close::None;
        for (int i = w; i <= e; i++)
            ms[static_cast<size_t>(i)] = duration_ms(segs, i, w, e, last_vowel, close);
        w = e + 1;
    }
    for (int i = 0; i < n; i++)
        if (segs[i].kind == Kind::Pause) {
            bool after_last_word = true;
            for (int k = i + 1; k < n && after_last_word; k++)
                after_last_word = segs[k].kind == Kind::Pause;
            ms[static_cast<size_t>(i)] = melody.close != Close::None && after_last_word ? Phrase_pause : Word_pause;
        }
    for (int i = 0; i < n; i++)
        if (segs[i].kind != Kind::Pause)
            least[static_cast<size_t>(i)] = speed_least_ms(segs[i].code, segs[i].stressed, ms[static_cast<size_t>(i)], Tempo);
    const SpeedScale by = scale_for_speed(ms, least, speed_);
    for (int i = 0; i < n; i++) {
        const double t = ms[static_cast<size_t>(i)], l = least[static_cast<size_t>(i)];
        segs[i].len = frames_of_ms(speed_ == 1 ? t : l * by.least + (t - l) * by.rest);
    }

    // Pauses, the aspiration and release of stops, HH at its vowel.
    for (int i = 0; i < n; i++) {
        Seg &s = segs[i];
        Seg *next = i + 1 < n ? &segs[i + 1] : nullptr;
        Seg *prev = i > 0 ? &segs[i - 1] : nullptr;
        if (s.kind == Kind::Stop && next && sonorant(next->kind)) {
            const bool after_s = prev && prev->code == Code_S;
            const int asp = std::min(frames_of_ms((after_s ? Aspiration_after_S : Aspiration_ms) * by.least), next->len * 3 / 5);
            next->len += asp / 2;
            next->asp = asp;
            next->asp_db = Phonemes[s.code].ah;
            next->asp_gain = s.gain;
        } else if ((s.kind == Kind::Stop || s.kind == Kind::VoicedStop) && !(next && sonorant(next->kind))) {
            s.release = frames_of_ms(Release_ms * by.least);
            s.len += s.release;
        }
        if (s.kind == Kind::Aspirate) {
            const Formants bw = s.a;
            if (next && next->kind != Kind::Pause && !obstruent(next->kind))
                s.a = s.b = next->a;
            else if (prev && prev->kind != Kind::Pause)
                s.a = s.b = prev->b;
            s.a.b1 = s.b.b1 = bw.b1;
        }
        if (s.kind == Kind::Vowel || s.kind == Kind::Glide) {
            const Phoneme &p = Phonemes[s.code];
            const int dur = std::max(1, p.dur_ms);
            const int mid = static_cast<int>(std::lround(s.len * p.move_at / 100.0));
            const int half = static_cast<int>(std::lround(s.len * p.move_ms / 2.0 / dur));
            s.move_begin = std::clamp(mid - half, 0, s.len);
            s.move_end = std::clamp(mid + half, 0, s.len);
        }
    }

    int total = 0;
    for (Seg &s : segs) {
        s.begin = total;
        total += s.len;
    }
    for (int i = 0; i < n; i++) {
        if (i == 0) {
            segs[i].in = segs[i].a;
            segs[i].nin = segs[i].nasal;
        }
        if (i + 1 < n)
            join(segs[i], segs[i + 1]);
        else {
            segs[i].out = segs[i].b;
            segs[i].nout = segs[i].nasal;
        }
    }
    for (Seg &s : segs)
        if (s.tin + s.tout > s.len) {
            const double k = static_cast<double>(s.len) / (s.tin + s.tout);
            s.tin = static_cast<int>(s.tin * k);
            s.tout = static_cast<int>(s.tout * k);
        }

    // Melody over the frames: breakpoints in Hz, the whole line raised or
    // lowered by the pitch.
    Path<double> f0;
    const auto point = [&](int frame, double hz) { f0.add(frame, hz * pitch_); };
    const double base = std::max(Floor_F0, Top_F0 - Declination * melody.word);
    point(0, base);
    int stressed_seg = -1, last_vowel = -1;
    for (int i = 0; i < n; i++)
        if (segs[i].kind == Kind::Vowel) {
            if (segs[i].stressed && stressed_seg < 0)
                stressed_seg = i;
            last_vowel = i;
        }
    if (stressed_seg >= 0) {
        const Seg &s = segs[stressed_seg];
        point(s.begin, base);
        point(s.begin + s.len / 2, base + Accent);
        if (stressed_seg != last_vowel)
            point(s.begin + s.len, base + Accent * 0.6);
    }
    if (last_vowel >= 0) {
        const Seg &s = segs[last_vowel];
        const int end = s.begin + s.len;
        switch (melody.close) {
        case Close::None:
            point(end, base - 2);
            break;
        case Close::Comma:
            point(end, base + Comma_rise);
            break;
        case Close::Stop:
            point(end, base - Fall);
            break;
        case Close::Question:
            if (stressed_seg != last_vowel)
                point(s.begin, base);
            point(end, base + Rise);
            break;
        }
    }

    // Frames.
    // A last sound with no pause after it rings out over two frames.
    frames_.resize(static_cast<size_t>(total) + (n == 0 || segs.back().kind == Kind::Pause ? 0 : 2));
    par_.resize(static_cast<size_t>(n) + 1);
    const Upper up = upper_resonators(rate_);
    wide_ = up.f6 > 4500;
    Resonator p4, p5, p6;
    p4.set(up.f4, up.b4, rate_);
    p5.set(up.f5, up.b5, rate_);
    p6.set(up.f6, up.b6, rate_);
    for (int i = 0; i < n; i++) {
        const Parallel &q = Phonemes[std::max(segs[i].code, 0)].par;
        par_[i] = {rel_gain(q.a3), quantize(rel_gain(q.a4) / p4.gain_at(up.f4, rate_)),
                   quantize(rel_gain(q.a5) / p5.gain_at(up.f5, rate_)),
                   quantize(rel_gain(q.a6) / p6.gain_at(up.f6, rate_)), rel_gain(q.ab), 0};
        // s and z are F6 alone. One resonator 1000 wide leaves their skirt
        // 14 dB under the peak down to 0 Hz (at 9000 per second the band's
        // edge does that work); twice over, it is 28 dB, as in speech.
        if (wide_ && q.a6 > Off_db && q.a3 <= Off_db && q.a4 <= Off_db && q.a5 <= Off_db && q.ab <= Off_db) {
            par_[i].g6s = quantize(par_[i].g6 / p6.gain_at(up.f6, rate_));
            par_[i].g6 = 0;
        }
    }
    par_[n] = {0, 0, 0, 0, 0, 0};

    Formants hold{500, 1500, 2500, 60, 90, 150};
    double hold_nasal = 0;
    for (int i = 0; i < n; i++) {
        const Seg &s = segs[i];
        const Phoneme *p = s.code >= 0 ? &Phonemes[s.code] : nullptr;
        for (int u = 0; u < s.len; u++) {
            Frame &fr = frames_[static_cast<size_t>(s.begin + u)];
            fr = Frame{};
            fr.fric = n;
            fr.f0 = f0.at(s.begin + u);
            if (s.kind == Kind::Pause) {
                fr.f = hold;
                fr.nasal = hold_nasal;
                continue;
            }
            const Formants t = target_at(s, u);
            const double fin = s.tin > 0 ? ease(static_cast<double>(u) / s.tin) : 0;
            const double fout = s.tout > 0 ? ease(static_cast<double>(s.len - u) / s.tout) : 0;
            fr.f = add(add(t, diff(s.in, s.a), fin), diff(s.out, s.b), fout);
            fr.nasal = s.nasal + (s.nin - s.nasal) * fin + (s.nout - s.nasal) * fout;
            hold = fr.f;
            hold_nasal = fr.nasal;

            double av = 0, avs = 0, ah = 0, af = 0;
            const int end = s.len - s.release;
            switch (s.kind) {
            case Kind::Pause:
                break;
            case Kind::Vowel:
            case Kind::Glide:
            case Kind::Nasal:
                av = p->av;
                break;
            case Kind::Stop: {
                const int burst = std::min(frames_of_ms(p->burst_ms), std::max(1, end - 1));
                if (u >= end - burst && u < end)
                    af = p->af;
                if (u >= end)
                    ah = p->ah - 3;
                break;
            }
            case Kind::VoicedStop: {
                const int burst = std::min(frames_of_ms(p->burst_ms * 0.5), std::max(1, end - 1));
                if (u < end - burst)
                    avs = 40;
                else if (u < end)
                    af = p->af;
                if (u >= end)
                    av = p->av - 10;
                break;
            }
            case Kind::Fric:
            case Kind::VoicedFric: {
                const int edge = std::min(u, s.len - 1 - u);
                af = p->af - (edge == 0 ? 12 : edge == 1 ? 5 : 0);
                if (s.kind == Kind::VoicedFric)
                    av = p->av;
                fr.modulate = s.kind == Kind::VoicedFric;
                break;
            }
            case Kind::Affric:
            case Kind::VoicedAffric: {
                const int cl = std::min(frames_of_ms(p->closure_ms * 0.8), s.len - 2);
                if (u < cl) {
                    if (s.kind == Kind::VoicedAffric)
                        avs = 40;
                } else {
                    af = p->af - (u == s.len - 1 ? 8 : 0);
                    if (s.kind == Kind::VoicedAffric) {
                        av = p->av;
                        fr.modulate = true;
                    }
                }
                break;
            }
            case Kind::Aspirate:
                ah = p->ah;
                break;
            case Kind::VoicelessGlide:
                if (u < s.len / 2)
                    ah = p->ah;
                else
                    av = p->av;
                break;
            }
            if (s.asp > 0 && u < s.asp) {
                // Voicing starts late: the tract opens towards this sound
                // under the aspiration of the stop before it.
                fr.ah = amplitude(s.asp_db - 4.0 * u / s.asp) * s.asp_gain;
                av = 0;
            } else {
                fr.ah = amplitude(ah) * s.gain;
            }
            fr.av = amplitude(av) * s.gain;
            fr.avs = amplitude(avs) * s.gain;
            fr.af = amplitude(af) * s.gain;
            if (af > 0)
                fr.fric = i;
        }
    }
    for (size_t k = static_cast<size_t>(total); k < frames_.size(); k++) {
        frames_[k] = Frame{};
        frames_[k].f = hold;
        frames_[k].nasal = hold_nasal;
        frames_[k].f0 = Floor_F0 * pitch_;
        frames_[k].fric = n;
    }

    rgp_.set(0, 100, rate_);
    rgs_.set(0, 200, rate_);
    rgz_.set(1500, 6000, rate_);
    r4_.set(3300, 500, rate_);
    // With a wide band the cascade takes its fifth formant: at 9000 per
    // second the band's edge lifts the top of the vowels as much, and the
    // spectrum below 4.5 kHz stays within a few dB of it.
    r5_.set(3750, 200, rate_);
    p6s_.set(up.f6, up.b6, rate_);
    rnp_.set(270, 100, rate_);
    p4_.set(up.f4, up.b4, rate_);
    p5_.set(up.f5, up.b5, rate_);
    p6_.set(up.f6, up.b6, rate_);
}

namespace {

// The longest frame: 5 ms at the highest rate.
constexpr int Max_frame = (Max_smooth_rate + 100) / 200;

// Runs `n` samples in place through a chain of filters. Stage k works on
// sample i - k while stage k - 1 works on sample i - k + 1, so that the
// stages' recursions run side by side instead of every sample waiting for
// the whole chain before the next can start; each sample still meets the
// same operations in the same order, so the result is exactly that of
// sending the samples through the chain one at a time.
template <typename... Stage> void run_chain(double *buf, int n, Stage &...stage)
{
    constexpr int N = sizeof...(Stage);
    auto stages = std::tie(stage...);
    for (int i = 0; i < n + N - 1; i++) {
        if (i >= N - 1 && i < n)
            [&]<int... K>(std::integer_sequence<int, K...>) {
                ((buf[i - K] = std::get<K>(stages).step(buf[i - K])), ...);
            }(std::make_integer_sequence<int, N>{});
        else
            [&]<int... K>(std::integer_sequence<int, K...>) {
                ((i - K >= 0 && i - K < n ? void(buf[i - K] = std::get<K>(stages).step(buf[i - K])) : void()), ...);
            }(std::make_integer_sequence<int, N>{});
    }
}

} // namespace

std::size_t Utterance::render(std::int16_t *out, std::size_t max)
{
    static_assert(Max_frame <= 256);
    const std::size_t total = length();
    const std::size_t stop = std::min(total, pos_ + max);
    const double hp_r = quantize(std::exp(-2 * std::numbers::pi * 40.0 / rate_));
    const double voice_scale = 610 * voice_scale_, aspiration_scale = 0.18 * noise_scale_,
                 frication_scale = 0.367 * noise_scale_, voice_bar_scale = 4027 * voice_scale_;
    // No extra tilt on the source (the samples have 0.3): -6 dB per octave
    // from the glottal filter and the lips alone, as in a voice.
    constexpr double Tilt = 0;
    static const Frame silent{};
    const std::size_t frame = static_cast<std::size_t>(frame_);
    std::size_t k = pos_ / frame;
    int j = static_cast<int>(pos_ % frame);
    // The filters and the sources' state as locals while the loop runs, so
    // that they stay in registers instead of going through memory in every
    // sample; stored back at the end. The cascade's formants from the top
    // down, in the order a sample goes through them.
    Resonator cascade[5] = {r5_, r4_, r3_, r2_, r1_};
    Resonator &r3 = cascade[2], &r2 = cascade[3], &r1 = cascade[4];
    Resonator rgp = rgp_, rgs = rgs_, rnp = rnp_;
    Resonator p3 = p3_, p4 = p4_, p5 = p5_, p6 = p6_, p6s = p6s_;
    Antiresonator rgz = rgz_, rnz = rnz_;
    Noise noise = noise_;
    double source_prev = source_prev_, tilt1 = tilt1_, tilt2 = tilt2_, hp_x1 = hp_x1_, hp_y1 = hp_y1_;
    double gain[6], gain_to[6];
    std::copy(std::begin(g_), std::end(g_), gain);
    std::copy(std::begin(target_), std::end(target_), gain_to);
    int parallel_ringing = parallel_ringing_, until_pulse = until_pulse_, period = period_;
    // A frame's samples (or the part of them in this piece) go through the
    // synthesizer stage by stage: the sources and the parallel branch, the
    // cascade, then the nasal pair, the sum and the output.
    double xs[256], ps[256];
    bool second[256];
    std::size_t n = pos_;
    while (n < stop) {
        if (j == frame_) {
            j = 0;
            k++;
        }
        const Frame &cur = frames_[k];
        const Frame &prev = k > 0 ? frames_[k - 1] : silent;
        if (j == 0) {
            // The filters hold the values of the frame before (a piece
            // starting inside a frame finds this frame's): what has not
            // changed is not made again.
            const Frame *last = k > 0 ? &prev : nullptr;
            if (!last || cur.f.f1 != last->f.f1 || cur.f.b1 != last->f.b1)
                r1.set(cur.f.f1, cur.f.b1, rate_);
            if (!last || cur.f.f2 != last->f.f2 || cur.f.b2 != last->f.b2)
                r2.set(cur.f.f2, cur.f.b2, rate_);
            const bool third = !last || cur.f.f3 != last->f.f3 || cur.f.b3 != last->f.b3;
            if (third) {
                r3.set(cur.f.f3, cur.f.b3, rate_);
                p3.set(cur.f.f3, cur.f.b3, rate_);
            }
            if (!last || cur.nasal != last->nasal)
                rnz.set(270 + 180 * cur.nasal, 100, rate_);
            // Parallel gains glide to the spectrum of the sounding fricative.
            if (third || cur.fric != last->fric) {
                const Gains &q = par_[static_cast<size_t>(cur.fric)];
                gain_to[0] = q.g3 > 0 ? quantize(q.g3 / p3.gain_at(cur.f.f3, rate_)) : 0;
                gain_to[1] = q.g4;
                gain_to[2] = q.g5;
                gain_to[3] = q.g6;
                gain_to[4] = q.gb;
                gain_to[5] = q.g6s;
            }
        }
        const int len = static_cast<int>(std::min<std::size_t>(frame - static_cast<std::size_t>(j), stop - n));

        // The voice: pulses through the glottal filters, the difference at
        // the lips.
        const bool voiced = prev.av > 0 || cur.av > 0;
        for (int i = 0; i < len; i++) {
            const double w = (j + i) * (1.0 / frame_);
            const double av = prev.av + (cur.av - prev.av) * w;
            const double avs = prev.avs + (cur.avs - prev.avs) * w;
            double impulse = 0;
            if (until_pulse <= 0) {
                impulse = 1;
                until_pulse = static_cast<int>(std::lround(rate_ / std::max(50.0, cur.f0)));
                period = until_pulse;
            }
            second[i] = until_pulse <= period / 2;
            until_pulse--;
            const double g = rgp.step(impulse);
            // Without voicing the glottal zero only keeps its last inputs.
            const double zero = voiced ? av * voice_scale * rgz.step(g) : (rgz.x2 = rgz.x1, rgz.x1 = g, 0.0);
            const double source = zero + avs * voice_bar_scale * rgs.step(g);
            tilt1 = (1 - Tilt) * (source - source_prev) + Tilt * tilt1;
            tilt2 = (1 - Tilt) * tilt1 + Tilt * tilt2;
            source_prev = source;
            xs[i] = tilt2;
        }

        // The noise, its aspiration into the cascade and its frication
        // through the parallel branch, which rings for a while after the
        // frication stops; in a frame with neither, nothing to do once the
        // gains have taken their first step.
        const bool noisy = prev.ah > 0 || cur.ah > 0 || prev.af > 0 || cur.af > 0;
        const bool parallel = noisy || parallel_ringing > 0;
        if (!parallel && j == 0)
            for (int q = 0; q < 6; q++)
                gain[q] += (gain_to[q] - gain[q]) * 0.5;
        if (parallel)
            for (int i = 0; i < len; i++) {
                const double w = (j + i) * (1.0 / frame_);
                const double ah = prev.ah + (cur.ah - prev.ah) * w;
                const double af = prev.af + (cur.af - prev.af) * w;
                if (j + i == 0 || af > 0)
                    for (int q = 0; q < 6; q++)
                        gain[q] += (gain_to[q] - gain[q]) * (j + i == 0 ? 0.5 : glide_);
                double nz = 0, par = 0;
                if (ah > 0 || af > 0) {
                    nz = noise.next_fast();
                    if (cur.modulate && second[i]) {
                        const double av = prev.av + (cur.av - prev.av) * w;
                        const double avs = prev.avs + (cur.avs - prev.avs) * w;
                        if (av > 0 || avs > 0)
                            nz *= 0.5;
                    }
                }
                xs[i] = xs[i] + ah * aspiration_scale * nz;
                if (af > 0 || parallel_ringing > 0) {
                    const double fr = af * frication_scale * nz;
                    const double six = p6.step(fr);
                    double f6 = gain[3] * six;
                    if (wide_)
                        f6 += gain[5] * p6s.step(six);
                    par = gain[0] * p3.step(fr) - gain[1] * p4.step(fr) + gain[2] * p5.step(fr) - f6 - gain[4] * fr;
                    parallel_ringing = af > 0 ? ringing_ : parallel_ringing - 1;
                }
                ps[i] = par;
            }

        if (wide_)
            run_chain(xs, len, cascade[0], cascade[1], r3, r2, r1, rnz, rnp);
        else
            run_chain(xs, len, cascade[1], r3, r2, r1, rnz, rnp);

        for (int i = 0; i < len; i++, n++) {
            const double y = parallel ? xs[i] + ps[i] : xs[i];
            const double hp = y - hp_x1 + hp_r * hp_y1;
            hp_x1 = y;
            hp_y1 = hp;

            double v = hp * scale_;
            const std::size_t from_end = total - 1 - n;
            const std::size_t edge = std::min(n, from_end);
            if (edge < static_cast<std::size_t>(fade_))
                v *= quantize(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(edge) / fade_));
            // Rounded to the nearest, ties to even, as nearbyint does, without a
            // call for every sample: adding and taking away 1.5 * 2^52 leaves no
            // bits below the units (exact for any |v| below 2^51).
            constexpr double Round_shift = 0x1.8p52;
            const double clamped = std::clamp(v, -32767.0, 32767.0);
            out[n - pos_] = static_cast<std::int16_t>((clamped + Round_shift) - Round_shift);
        }
        j += len;
    }
    const std::size_t written = stop - pos_;
    rgp_ = rgp; rgs_ = rgs; r1_ = r1; r2_ = r2; r3_ = r3; r4_ = cascade[1]; r5_ = cascade[0]; rnp_ = rnp; p3_ = p3;
    p4_ = p4; p5_ = p5; p6_ = p6; p6s_ = p6s; rgz_ = rgz; rnz_ = rnz; noise_ = noise;
    source_prev_ = source_prev; tilt1_ = tilt1; tilt2_ = tilt2; hp_x1_ = hp_x1; hp_y1_ = hp_y1;
    parallel_ringing_ = parallel_ringing; until_pulse_ = until_pulse; period_ = period;
    std::copy(gain, gain + 6, g_);
    std::copy(gain_to, gain_to + 6, target_);
    pos_ = stop;
    return written;
}

std::vector<std::int16_t> speak_smooth(std::string_view phonemes, const Melody &melody, const Rendering &rendering)
{
    const std::vector<int> codes = codes_of(phonemes);
    std::vector<std::int16_t> out;
    for (size_t at = 0; at < codes.size();) {
        const int count = static_cast<int>(std::min<size_t>(Max_codes, codes.size() - at));
        Utterance u(codes.data() + at, count, melody, rendering);
        const size_t begin = out.size();
        out.resize(begin + u.length());
        u.render(out.data() + begin, u.length());
        at += static_cast<size_t>(count);
    }
    return out;
}

} // namespace voice
