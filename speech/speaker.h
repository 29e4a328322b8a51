// The speaker and the sample bank: how phoneme strings are played on the
// card, and how the card is prepared for it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "phonemes/inventory.h"

// How the sample bank sets the card up, which the speaker relies on.
constexpr int Card_voices = 14;        // active voices asked of the card
constexpr int Speaking_voice = 1;      // the only voice that ever sounds
constexpr int Speaking_volume = 510;   // on the card's linear scale
constexpr int Speaking_balance = 7;    // the centre
constexpr unsigned Blank_pause_ms = 100;     // every blank of a phoneme string
constexpr unsigned Audition_pause_ms = 300;  // after each code of the -d audition

struct w_table {
    std::uint32_t start;  // first byte of the sample in card memory
    std::uint32_t end;    // just past its last byte
};

// ORDER PHONEMES: indexed like phoneme_name.
extern constinit thread_local w_table p_tab[Phoneme_count];

// Where the speaker's and the sample bank's notices go, and where the sample
// files are read from; null for standard output and for TEXTALK_VOICE.
extern constinit thread_local FILE *Notice_file;
extern constinit thread_local const char *Voice_folder;
inline FILE *notice_stream(void) { return Notice_file ? Notice_file : stdout; }
// When set, the sample bank leaves the process's signals alone.
extern constinit thread_local bool Leave_signals;

// ---- rate, pitch and volume -------------------------------------------------
// How fast, how high and how loud a thread speaks, in the voice's own
// terms; the defaults are the voices as they are.
struct Prosody {
    unsigned words_a_minute = 0;  // 0: the voice's own speed
    unsigned pitch = 100;         // percent of the voice's own pitch
    unsigned volume = 100;        // percent of the voice's own level (amplitude)
};
constexpr unsigned Min_words_a_minute = 80, Max_words_a_minute = 450;
constexpr unsigned Min_pitch = 50, Max_pitch = 200;
constexpr unsigned Max_volume = 100;
// Each voice's own speed: words a minute over the ordinary sentences of
// the word-error-rate set, pauses included (docs/speech.md).
constexpr unsigned Samples_words_a_minute = 179, Smooth_words_a_minute = 198, Diphone_words_a_minute = 178;

extern constinit thread_local Prosody prosody;

enum class ProsodySetting { rate, pitch, volume };
// Sets one from its text, a whole number in its range ("" for the
// default); false, with `p` unchanged, for anything else.
bool set_prosody(Prosody &p, ProsodySetting which, const char *value);
// TEXTALK_RATE, TEXTALK_PITCH and TEXTALK_VOLUME into `p`, each when set
// and not empty; false, with the one that is wrong in `bad`, when a value
// is out of its range.
bool prosody_from_environment(Prosody &p, ProsodySetting &bad);
// How much faster than the voice's own a mode (0 the samples, 1 smooth
// speech, 2 diphone speech) speaks with the thread's prosody: 1 by default.
double speed_factor(int mode);
// The card's linear volume for the speaking voice with the thread's prosody.
int speaking_level(void);
// The samples' playing rate with the thread's prosody: their own times the
// pitch, and faster still for a rate beyond what shorter pauses and
// shorter steady sounds can give (speaker.cpp).
unsigned sample_frequency(void);

// Plays a phoneme string on the card; returns once its last sample is over.
// With smooth speech, hands it to smooth_speak instead.
void gus_speak(const char *s);
// At a rate of their own the samples of a word wait for its blank: the
// word still waiting is said before the card is closed, and forgotten when
// a card is opened.
void samples_finish(void);
void samples_forget(void);
// Opens and prepares the card and loads every code's sample, or sets
// no_ultra when there is no card.
void load_phonemes(void);
// Set by load_phonemes when a card opened but could not be started: the
// run goes on without it, and fails.
extern constinit thread_local int card_start_failed;

// ---- smooth speech (smooth_speaker.cpp) ------------------------------------
// TEXTALK_SPEECH=smooth: each word is rendered by the voice's synthesizer
// when its blank arrives and played from card memory set aside for it.

// TEXTALK_SPEECH: 0 for the samples (unset, empty or "samples"), 1 for
// smooth speech, 2 for diphone speech, -1 for any other value.
int speech_mode(void);
extern constinit thread_local int smooth_speech;   // set by main from speech_mode(), 0 to 2
// Frames per second of the card's clock for a mode (0 the samples, 1 smooth
// speech): the rate of what is heard and recorded, unless TEXTALK_CARD_RATE
// sets the program's clock.
unsigned speech_rate(int mode);
// TEXTALK_CARD_RATE: the card's clock for a mode, in frames per second:
// speech_rate(mode) when it is unset or empty, else its value, a whole
// number from 4000 to 48000, at which the card steps through the samples
// and the rendered speech at their own rates; 0 for any other value.
unsigned card_clock_from_environment(int mode);
// The diphone database diphone speech reads: TEXTALK_DIPHONES, else the
// Debian package's file.
#include <string>
std::string diphone_database_path(void);
// Maps and checks it once for the process; false with the reason in `why`.
bool diphone_database_ready(std::string &path, std::string &why);
// Sets card memory aside for rendered speech; after the samples are loaded.
void smooth_reserve(void);
// Takes the codes of a phoneme string; a blank speaks the word it ends.
void smooth_speak(const char *s);
// Speaks what is still waiting for a blank, in any mode; before the card
// is closed.
void smooth_finish(void);
