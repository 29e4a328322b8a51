// Diphone speech: a phrase of phoneme codes spoken from recorded diphones by
// residual-excited LPC with pitch-synchronous overlap-add, to durations and
// a melody of our own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "voice/diphone_db.h"
#include "voice/smooth.h"

namespace voice::diphone {

// Samples per second of diphone speech: the recordings' own.
constexpr int Speech_rate = Database_rate;

// Residual at 16-bit scale through the filters, to this amplitude: the
// level of the other voices.
constexpr double Output_gain = 2.0;

// What a listener may turn: each 1 leaves the voice as it is made.
struct Controls {
    double rate = 1;   // speed: 2 says everything in half the time
    double pitch = 1;  // the melody's frequencies multiplied by this
    double volume = 1; // the output's amplitude multiplied by this
};

// The database named by TEXTALK_DIPHONES when it is set and not empty,
// else Default_path.
std::string database_path(const char *from_environment);

// One phone of a phrase, for tests and plots: the database's name, its
// target duration and the diphone that starts at it.
struct PhonePlan {
    std::string phone;
    double ms;
    std::string diphone; // "left-right" as found, after any fallback
};

// A phrase: codes are inventory indexes 0..41 or Blank_code between words;
// `close` is what ends it (a pause and the fall or rise of its melody).
// Returns 16 kHz samples, starting and ending on 0; the same input gives
// the same samples.
std::vector<std::int16_t> speak_phrase(const Database &db, const int *codes, int count, Close close,
                                       const Controls &controls = {}, std::vector<PhonePlan> *plan = nullptr);

// A phoneme string (as the speaker reads it) spoken as one phrase.
std::vector<std::int16_t> speak(const Database &db, std::string_view phonemes, Close close = Close::Stop,
                                const Controls &controls = {});

} // namespace voice::diphone
