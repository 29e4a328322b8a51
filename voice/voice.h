// The voice: a cascade/parallel formant synthesizer and the table of targets
// from which it makes the sample of every phoneme code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "phonemes/inventory.h"

namespace voice {

constexpr int Voice_rate = static_cast<int>(Sample_rate);  // samples per second of every sample file
constexpr int Table_period = 75;      // samples per glottal period of the table's levels: F0 120 Hz, flat
constexpr int Frame_samples = 45;     // 5 ms: filter coefficients are updated this often
constexpr int Max_bytes = static_cast<int>(Max_sample_bytes);  // longest sample file the bank takes
constexpr double Table_peak = 29000;  // the loudest sound of the set at the scale of smooth speech

// The sample files, each played alone whatever stands beside it, are heard
// best a little higher and brighter than the table's levels are taken, with
// the consonants a little louder (tools/wer/, docs/voice.md). The loudest
// sample puts running speech at the loudness of the other voices a listener
// hears, about -21 dB of full scale RMS.
constexpr int File_period = 68;           // samples per glottal period: F0 132 Hz, flat
constexpr double File_tilt = 0.15;        // spectral tilt of the voicing source
constexpr double File_consonant_db = 3.5; // every consonant this much above its row's level
constexpr double File_peak = 27000;       // the loudest sample of the files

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
// Off_db switches one off.
constexpr double Off_db = -200;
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
extern const Phoneme Phonemes[Phoneme_count];

const Phoneme &table_row(int code); // Phonemes[code]

// How a set of sounds is made from rows of the table.
struct Making {
    const Phoneme &(*row)(int code); // the row of every code
    int period;          // samples per glottal period (a flat F0)
    double tilt;         // spectral tilt of the voicing source, 0 for none
    double consonant_db; // every consonant this much above its row's level
    double peak;         // the loudest sample of the set
};

// The sample files.
constexpr Making Making_files{table_row, File_period, File_tilt, File_consonant_db, File_peak};
// The table's own rows, source and pitch, from which smooth speech takes
// the gains that set its sounds to their levels.
constexpr Making Making_table{table_row, Table_period, 0.3, 0, Table_peak};

// A stretch of a sample, in samples: [begin, end).
struct Span {
    int begin, end;
};

// Where a vowel's sample holds its start and its end target (empty spans
// when the move leaves no hold).
Span hold_from(const Phoneme &p, const Making &m = Making_files);
Span hold_to(const Phoneme &p, const Making &m = Making_files);

// Length of the sample in samples: the duration rounded to whole glottal
// periods, so that voiced samples joined back to back keep the pitch.
int length_of(const Phoneme &p, const Making &m = Making_files);

// The phoneme rendered at the synthesizer's own scale, faded at both ends.
std::vector<double> render(const Phoneme &p, const Making &m = Making_files);

// Loudness: the highest RMS over any 20 ms, in dB of the synthesizer's scale.
double level_of(const std::vector<double> &x);

// What sets every phoneme to its level: its own gain, and one gain for the
// whole set that puts the loudest sample at Table_peak; made as Making_table, for
// smooth speech. Computed once.
struct Levels {
    double gain[Phoneme_count];
    double master;
};
const Levels &voice_levels();

// The sample files, made as Making_files: every code set to its level, then one
// gain for all so that the loudest sample is File_peak, rounded to 16 bits.
std::vector<std::vector<int16_t>> make_voice();

// Writes CODE.sam for every phoneme into dir (which must exist). On failure
// returns false with a message in err.
bool write_voice(const std::string &dir, std::string &err);

} // namespace voice
