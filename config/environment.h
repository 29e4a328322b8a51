// The environment variables the program reads, all of them, taken from the
// environment once and kept here.
#pragma once

#include <optional>
#include <string>

struct Environment {
    std::optional<std::string> ultrasnd;        // ULTRASND: the card configuration
    std::optional<std::string> textalk_wav;     // TEXTALK_WAV: record the card into this file
    std::optional<std::string> textalk_device;  // TEXTALK_DEVICE: play on this device, "none" for no card
    std::optional<std::string> textalk_voice;   // TEXTALK_VOICE: folder of the sample files
    std::optional<std::string> textalk_card_log;  // TEXTALK_CARD_LOG: append device figures to this file
    std::optional<std::string> textalk_phonemes;  // TEXTALK_PHONEMES: codes, arpabet, ipa or xsampa
    std::optional<std::string> textalk_format;    // TEXTALK_FORMAT: text, jsonl, tsv or lexicon
    std::optional<std::string> textalk_input;     // TEXTALK_INPUT: bytes or utf8
    std::optional<std::string> textalk_punctuation;  // TEXTALK_PUNCTUATION: all, some or none
    std::optional<std::string> textalk_lexicon;   // TEXTALK_LEXICON: a lexicon file
    std::optional<std::string> textalk_speech;    // TEXTALK_SPEECH: samples, smooth or diphone
    std::optional<std::string> textalk_diphones;  // TEXTALK_DIPHONES: the diphone database file
    std::optional<std::string> textalk_jobs;      // TEXTALK_JOBS: threads translating a large file
    std::optional<std::string> textalk_card_rate;  // TEXTALK_CARD_RATE: the card's clock, frames per second
    std::optional<std::string> textalk_rate;    // TEXTALK_RATE: words a minute
    std::optional<std::string> textalk_pitch;   // TEXTALK_PITCH: percent of the voice's pitch
    std::optional<std::string> textalk_volume;  // TEXTALK_VOLUME: percent of the voice's level
};

// The environment as read on first use, by any thread. A variable that is
// not set has no value; one set to the empty string has an empty value.
const Environment &environment();
// Reads the environment again, for a process that has changed it since;
// no other thread may be using it meanwhile.
void read_environment();

// The value of a variable when it is set and not empty, else nullptr.
inline const char *nonempty(const std::optional<std::string> &value)
{
    return value && !value->empty() ? value->c_str() : nullptr;
}

// `value` as a whole number from `least` to `most`, in decimal digits alone
// (at least one; leading zeros allowed); nothing for anything else.
std::optional<unsigned> number_in(const char *value, unsigned least, unsigned most);
// The same for `least` at least 1, with 0 for anything else.
unsigned whole_number(const char *value, unsigned least, unsigned most);
