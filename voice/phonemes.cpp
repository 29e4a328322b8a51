// Targets of the phonemes: formants (Hz), bandwidths (Hz), durations (ms),
// source levels (dB, 60 a full vowel) and loudness relative to AA (dB).
//
// from/to: a vowel moves from `from` to `to` over move_ms, centred at move_at
// percent of the sample; a glide holds `from` and eases towards `to`; a stop
// bursts at `from` and ends its release at `to`.
#include "voice/voice.h"

namespace voice {

namespace {

// Holds the constant targets from which phonemes are made, one row to a code, and hands them out
// by index through table_row. The parallel sets come first because the rows refer to them: rows
// with an AF level of 0 take Parallel_none, and the others take one of the sets below. In those
// sets the strongest level is 0 and the rest lie below it, so a set gives the shape of the noise
// while the row's last column gives its loudness. The code after the table runs at compile time
// and ties the order of the rows to phoneme_name.
constexpr Parallel Parallel_none{Off_db, Off_db, Off_db, Off_db, Off_db};
// Shared by p, b, f and v, which differ in their formants, timing and source levels; a change here
// is heard in all four.
constexpr Parallel Parallel_bypass{Off_db, Off_db, Off_db, Off_db, 0};
// The fourth level leads, with the fifth 5 dB below it.
constexpr Parallel Parallel_TH{Off_db, Off_db, Off_db, 0, -5};
// As for TH, but with the fifth level 3 dB higher, at -2 instead of -5.
constexpr Parallel Parallel_DH{Off_db, Off_db, Off_db, 0, -2};
// Serves both s and z. The two rows also share formants and the level of -16; what parts them is
// z's AV of 50, its AF of 55 against 60, its bandwidths and its shorter duration.
constexpr Parallel Parallel_S{Off_db, Off_db, Off_db, 0, Off_db};
// Serves SH and ZH. The first level leads and the next three fall away step by step, where S has
// the fourth alone.
constexpr Parallel Parallel_SH{0, -6, -8, -11, Off_db};
// Serves CH and j, whose rows also give a closure of 30 ms and no separate burst. The second level
// leads here, unlike in SH.
constexpr Parallel Parallel_CH{-20, 0, -13, -14, Off_db};
// The levels climb towards the fourth, from -35 to 0, which puts the weight at the opposite end
// from Parallel_K.
constexpr Parallel Parallel_T{-35, -21, -5, 0, Off_db};
// The third level leads and the fourth is 3 dB down, the reverse of T, where the third is 5 dB
// below the fourth. The lower two are also much nearer the top than in T.
constexpr Parallel Parallel_D{-15, -6, 0, -3, Off_db};
// k g burst in one compact peak at F3 of the row, which for a velar lies
// close to F2 (the velar pinch); spread up to 4 kHz like t's, it is heard as t.
constexpr Parallel Parallel_K{0, -20, -25, -30, Off_db};
// Equal to Parallel_K at present but separate, so a change to one does not reach the other. Both k
// and g start with F2 at 1900 and F3 at 2100, only 200 Hz apart, against 1000 Hz for t; moving F3
// in those rows therefore moves the burst as well.
constexpr Parallel Parallel_G{0, -20, -25, -30, Off_db};

using enum Manner;

} // namespace

// ORDER PHONEMES
constexpr Phoneme Phonemes[Phoneme_count] = {
//   code  manner          from:F1    F2    F3   B1   B2   B3   to:F1    F2    F3   B1   B2   B3    dur move   at   cl   bu   AV   AF   AH  parallel  level
    {"IY", Vowel,          { 290, 2250, 3000,  45, 150, 250}, { 270, 2300, 3050,  60, 150, 250},   90,  10,  50,   0,   0,  60,   0,   0, Parallel_none,     -5},
    {"EY", Vowel,          { 480, 1720, 2520,  70, 100, 200}, { 330, 2020, 2600,  55, 100, 200},  105,  38,  50,   0,   0,  60,   0,   0, Parallel_none,     -3},
    {"AE", Vowel,          { 620, 1660, 2430,  70, 150, 320}, { 650, 1490, 2470,  70, 100, 320},   90,  30,  50,   0,   0,  60,   0,   0, Parallel_none,     -1},
    {"AO", Vowel,          { 600,  990, 2570,  90, 100,  80}, { 630, 1040, 2600,  90, 100,  80},   90,  30,  50,   0,   0,  60,   0,   0, Parallel_none,      0},
    {"UH", Vowel,          { 450, 1100, 2350,  80, 100,  80}, { 500, 1180, 2390,  80, 100,  80},   75,  10,  50,   0,   0,  60,   0,   0, Parallel_none,     -2},
    {"ER", Vowel,          { 470, 1270, 1540, 100,  60, 110}, { 420, 1310, 1540, 100,  60, 110},   90,  30,  50,   0,   0,  60,   0,   0, Parallel_none,     -4},
    {"AH", Vowel,          { 620, 1220, 2550,  80,  50, 140}, { 620, 1220, 2550,  80,  50, 140},   75,   0,   0,   0,   0,  60,   0,   0, Parallel_none,     -1},
    {"AW", Vowel,          { 640, 1230, 2550,  80,  70, 140}, { 420,  940, 2350,  80,  70,  80},  120,  45,  50,   0,   0,  60,   0,   0, Parallel_none,     -1},
    {"IH", Vowel,          { 400, 1950, 2570,  50, 100, 140}, { 470, 1750, 2600,  50, 100, 140},   75,  10,  50,   0,   0,  60,   0,   0, Parallel_none,     -4},
    {"EH", Vowel,          { 530, 1800, 2500,  60,  90, 200}, { 620, 1650, 2530,  60,  90, 200},   75,  10,  50,   0,   0,  60,   0,   0, Parallel_none,     -3},
    {"AA", Vowel,          { 700, 1220, 2600, 130,  70, 160}, { 700, 1220, 2600, 130,  70, 160},   90,   0,   0,   0,   0,  60,   0,   0, Parallel_none,      0},
    {"OW", Vowel,          { 540, 1100, 2300,  80,  70,  70}, { 450,  900, 2300,  80,  70,  70},  105,  38,  50,   0,   0,  60,   0,   0, Parallel_none,     -2},
    {"UW", Vowel,          { 350, 1250, 2200,  65, 110, 140}, { 320,  900, 2200,  65, 110, 140},   90,  30,  50,   0,   0,  60,   0,   0, Parallel_none,     -3},
    {"AX", Vowel,          { 500, 1500, 2500,  60,  90, 150}, { 500, 1500, 2500,  60,  90, 150},   60,   0,   0,   0,   0,  57,   0,   0, Parallel_none,     -5},
    {"AY", Vowel,          { 660, 1200, 2550, 100,  70, 200}, { 400, 1880, 2500,  70, 100, 200},  120,  45,  50,   0,   0,  60,   0,   0, Parallel_none,     -1},
    {"OY", Vowel,          { 550,  960, 2400,  80,  50, 130}, { 360, 1820, 2450,  60,  50, 160},  128,  52,  50,   0,   0,  60,   0,   0, Parallel_none,     -1},
    {"YU", Vowel,          { 260, 2070, 3020,  40, 150, 250}, { 330, 1000, 2200,  65, 110, 140},  120,  45,  45,   0,   0,  60,   0,   0, Parallel_none,     -4},
    {"p",  Stop,           { 400, 1100, 2150, 300, 150, 220}, { 500, 1500, 2500, 300, 150, 220},   82,   0,   0,  36,  10,   0,  60,  57, Parallel_bypass,  -20},
    {"t",  Stop,           { 400, 1600, 2600, 300, 120, 250}, { 500, 1500, 2500, 300, 120, 250},   86,   0,   0,  33,  15,   0,  60,  57, Parallel_T,       -17},
    {"k",  Stop,           { 300, 1900, 2100, 250, 160, 200}, { 500, 1500, 2500, 300, 160, 330},   90,   0,   0,  30,  25,   0,  60,  57, Parallel_K,       -17},
    {"f",  Fricative,      { 340, 1100, 2080, 200, 120, 150}, { 340, 1100, 2080, 200, 120, 150},   82,   0,   0,   0,   0,   0,  60,   0, Parallel_bypass,  -21},
    {"TH", Fricative,      { 320, 1290, 2540, 200,  90, 200}, { 320, 1290, 2540, 200,  90, 200},   82,   0,   0,   0,   0,   0,  60,   0, Parallel_TH,      -24},
    {"s",  Fricative,      { 320, 1390, 2530, 200,  80, 200}, { 320, 1390, 2530, 200,  80, 200},   90,   0,   0,   0,   0,   0,  60,   0, Parallel_S,       -16},
    {"SH", Fricative,      { 300, 1840, 2750, 200, 100, 300}, { 300, 1840, 2750, 200, 100, 300},   90,   0,   0,   0,   0,   0,  60,   0, Parallel_SH,       -9},
    {"HH", Aspirate,       { 500, 1500, 2500, 300, 120, 200}, { 500, 1500, 2500, 300, 120, 200},   52,   0,   0,   0,   0,   0,   0,  57, Parallel_none,    -14},
    {"n",  Nasal,          { 320, 1340, 2470,  40, 300, 300}, { 320, 1340, 2470,  40, 300, 300},   52,   0,   0,   0,   0,  60,   0,   0, Parallel_none,    -13},
    {"l",  Glide,          { 310, 1050, 2880,  50, 100, 280}, { 405, 1275, 2690,  50, 100, 280},   60,  24,  80,   0,   0,  57,   0,   0, Parallel_none,     -8},
    {"y",  Glide,          { 260, 2070, 3020,  40, 150, 250}, { 380, 1785, 2760,  40, 150, 250},   52,  21,  80,   0,   0,  57,   0,   0, Parallel_none,     -7},
    {"CH", Affricate,      { 350, 1800, 2820, 200,  90, 300}, { 350, 1800, 2820, 200,  90, 300},   90,   0,   0,  30,   0,   0,  60,   0, Parallel_CH,      -12},
    {"WH", VoicelessGlide, { 290,  610, 2150, 200,  80,  60}, { 290,  610, 2150,  50,  80,  60},   82,   0,   0,   0,  60,  57,   0,  55, Parallel_none,    -14},
    {"b",  VoicedStop,     { 200, 1100, 2150,  60, 110, 130}, { 450, 1300, 2325,  80, 110, 130},   75,   0,   0,  36,  10,  55,  55,   0, Parallel_bypass,  -20},
    {"d",  VoicedStop,     { 200, 1600, 2600,  60, 100, 170}, { 450, 1550, 2550,  80, 100, 170},   71,   0,   0,  30,  15,  55,  55,   0, Parallel_D,       -20},
    {"g",  VoicedStop,     { 200, 1900, 2100,  60, 150, 200}, { 450, 1700, 2400,  80, 150, 280},   79,   0,   0,  30,  25,  55,  55,   0, Parallel_G,       -17},
    {"v",  VoicedFric,     { 220, 1100, 2080,  60,  90, 120}, { 220, 1100, 2080,  60,  90, 120},   60,   0,   0,   0,   0,  50,  55,   0, Parallel_bypass,  -18},
    {"DH", VoicedFric,     { 270, 1290, 2540,  60,  80, 170}, { 270, 1290, 2540,  60,  80, 170},   70,   0,   0,   0,   0,  50,  55,   0, Parallel_DH,      -18},
    {"z",  VoicedFric,     { 240, 1390, 2530,  70,  60, 180}, { 240, 1390, 2530,  70,  60, 180},   68,   0,   0,   0,   0,  50,  55,   0, Parallel_S,       -16},
    {"ZH", VoicedFric,     { 220, 1840, 2750,  60,  80, 270}, { 220, 1840, 2750,  60,  80, 270},   68,   0,   0,   0,   0,  50,  55,   0, Parallel_SH,      -15},
    {"m",  Nasal,          { 320, 1270, 2130,  40, 200, 200}, { 320, 1270, 2130,  40, 200, 200},   60,   0,   0,   0,   0,  60,   0,   0, Parallel_none,    -11},
    {"NG", Nasal,          { 320, 2000, 2850,  40, 300, 300}, { 320, 2000, 2850,  40, 300, 300},   68,   0,   0,   0,   0,  60,   0,   0, Parallel_none,    -10},
    {"w",  Glide,          { 290,  610, 2150,  50,  80,  60}, { 395, 1055, 2325,  50,  80,  60},   80,  21,  70,   0,   0,  57,   0,   0, Parallel_none,     -7},
    {"r",  Glide,          { 310, 1060, 1380,  70, 100, 120}, { 405, 1280, 1940,  70, 100, 120},   60,  24,  80,   0,   0,  57,   0,   0, Parallel_none,     -5},
    {"j",  VoicedAffric,   { 260, 1800, 2820,  60,  80, 270}, { 260, 1800, 2820,  60,  80, 270},   82,   0,   0,  30,   0,  50,  55,   0, Parallel_CH,      -15},
};

// `code` is not checked: it must be an inventory index from 0 (IY) to 41 (j), so a caller has to
// deal with blanks between words before asking. The reference is to constant data and stays valid
// for the whole run.
const Phoneme &table_row(int code) { return Phonemes[code]; }

namespace {

// Compares the text of two names, since comparing the pointers would say nothing reliable about
// their characters. Case counts: "d" and "DH" already differ at the first character.
constexpr bool same_code(const char *a, const char *b)
{
    // Stops at the end of `a` or at the first difference, so neither string is read past its
    // terminator.
    for (; *a && *a == *b; ++a, ++b) {
    }
    // Equal here only if both strings ended together. "AH" against "AA" stops at H and A and gives
    // false; "s" against "s" stops on both terminators and gives true; a name that is only the
    // beginning of the other stops on a terminator and a letter and gives false.
    return *a == *b;
}

// True when row i carries the name phoneme_name[i] for every i, which is what lets table_row use a
// code directly as an index. It looks at names only, not at a row's numbers.
constexpr bool in_inventory_order()
{
    for (int i = 0; i < Phoneme_count; i++)
        if (!same_code(Phonemes[i].code, phoneme_name[i]))
            return false;
    return true;
}

// Swapping the rows of EY and AE, say, would put "AE" at index 1 and stop the build here; without
// this the program would compile and speak each with the other's targets. Add or move a phoneme in
// both tables together.
static_assert(in_inventory_order(), "the rows must follow phoneme_name");

} // namespace

} // namespace voice
