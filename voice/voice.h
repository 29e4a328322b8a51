// The voice: a cascade/parallel formant synthesizer and the table of targets
// from which it makes the sample of every phoneme code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parse/inventory.h"

namespace voice {

constexpr int kRate = static_cast<int>(sample_rate);  // samples per second of every sample file
constexpr int kPeriod = 75;       // samples per glottal period: F0 is 120 Hz, flat
constexpr int kFrame = 45;        // 5 ms: filter coefficients are updated this often
constexpr int kPhonemes = phoneme_count;
constexpr int kMaxBytes = static_cast<int>(max_sample_bytes);  // longest sample file the bank takes
constexpr double kPeak = 29000;   // the loudest sample of the whole set

// How a phoneme is built from its row: which sources, in which order.
enum class Manner {
    Vowel,         // voiced, cascade; an optional move from `from` to `to`
    Stop,          // silent closure, burst, aspiration (p t k)
    VoicedStop,    // voice bar, burst, voiced release (b d g)
    Fricative,     // frication through the parallel branch (f TH s SH)
    VoicedFric,    // voicing through the cascade plus modulated frication (v DH z ZH)
    Affricate,     // silent closure, then frication (CH)
    VoicedAffric,  // voice bar, then voiced frication (j)
    Nasal,         // voicing through the cascade with the nasal pole and zero (m n NG)
    Glide,         // voiced, holds the target, then eases towards a neutral vowel (l r w y)
    Aspirate,      // aspiration through the cascade (HH)
    VoicelessGlide // aspiration at the glide's formants, then the voiced glide (WH)
};

struct Formants {
    double f1, f2, f3;
    double b1, b2, b3;
};

// Relative levels of the parallel resonators in dB, 0 for the strongest;
// kOff switches one off.
constexpr double kOff = -200;
struct Parallel {
    double a3, a4, a5, a6, ab;
};

struct Phoneme {
    const char *code;
    Manner manner;
    Formants from;     // start target (the only one of a steady sound; the burst of a stop)
    Formants to;       // end target: where a vowel moves to, where a stop's release ends
    int dur_ms;        // whole sample
    int move_ms;       // vowels: length of the move from `from` to `to`
    int move_at;       // vowels: centre of the move, in % of the sample
    int closure_ms;    // stops and affricates: closure (silent or voice bar)
    int burst_ms;      // stops: burst; voiceless glide: aspiration
    double av, af, ah; // source levels in dB (60 is a full vowel; 0 is off)
    Parallel par;      // frication spectrum
    double level_db;   // loudness of the sample relative to AA, dB
};

// ORDER PHONEMES: one row per code of phoneme_name, in its order (checked
// when the table is compiled).
extern const Phoneme Phonemes[kPhonemes];

// A stretch of a sample, in samples: [begin, end).
struct Span {
    int begin, end;
};

// Where a vowel holds its start and its end target (empty spans when the
// move leaves no hold).
Span hold_from(const Phoneme &p);
Span hold_to(const Phoneme &p);

// Length of the sample in samples: the duration rounded to whole glottal
// periods, so that voiced samples joined back to back keep the pitch.
int length_of(const Phoneme &p);

// The phoneme rendered at the synthesizer's own scale, faded at both ends.
std::vector<double> render(const Phoneme &p);

// Loudness: the highest RMS over any 20 ms, in dB of the synthesizer's scale.
double level_of(const std::vector<double> &x);

// What sets every phoneme to its level: its own gain, and one gain for the
// whole set that puts the loudest sample at kPeak. Computed once.
struct Levels {
    double gain[kPhonemes];
    double master;
};
const Levels &voice_levels();

// The whole voice: every phoneme set to its level, then one gain for all so
// that the loudest sample is kPeak, rounded to 16 bits.
std::vector<std::vector<int16_t>> make_voice();

// Writes CODE.sam for every phoneme into dir (which must exist). On failure
// returns false with a message in err.
bool write_voice(const std::string &dir, std::string &err);

} // namespace voice
