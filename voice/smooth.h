// Smooth speech: a whole word of phoneme codes rendered by the formant
// synthesizer at once, with formants, bandwidths and sources moving across
// every boundary, durations set by context, and a melody over the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "voice/synth.h"
#include "voice/voice.h"

namespace voice {

// A blank in a sequence of codes: a pause.
constexpr int Blank_code = -1;

// Most codes and blanks in one utterance; a caller with more speaks them in
// several.
constexpr int Max_codes = 64;

// The noise of smooth speech starts from this seed in every utterance.
constexpr unsigned long long Smooth_seed = 19800301;

// Samples per second smooth speech can be rendered at. Durations, formants,
// bandwidths and levels are the same at every rate; above 9000 the band
// above 4.5 kHz holds what the sounds have there (frication, the top of the
// voice).
constexpr int Min_smooth_rate = 8000, Max_smooth_rate = 48000;

// The rate smooth speech is spoken at: the card's clock runs at it when
// the program or the library speaks smoothly.
constexpr int Speech_rate = 16000;

// How an utterance is rendered: its rate, clamped to the range above, the
// seed of its noise, how many times as fast as the voice's own it is spoken
// (every duration and pause divided by it) and how high (the whole melody
// multiplied by it); both are kept within a quarter and four times.
struct Rendering {
    int rate = Voice_rate;
    unsigned long long seed = Smooth_seed;
    double speed = 1;
    double pitch = 1;
};

// What follows a word in the text: it shapes the end of the word's melody,
// the length of its last vowel and of the pause after it.
enum class Close {
    None,     // another word of the same phrase
    Comma,    // , ; : a small rise, a longer pause
    Stop,     // . ! or the end of the line: a fall
    Question, // ? a rise
};

struct Melody {
    int word = 0; // words spoken since the sentence began: the declination
    Close close = Close::None;
};

// One utterance, usually a word and the blank after it, rendered in pieces
// of any size. It starts and ends in silence (first and last samples 0), so
// utterances played back to back never click.
class Utterance {
public:
    // codes: inventory indexes 0..41 or Blank_code; only the first Max_codes
    // are taken, and anything else is skipped.
    Utterance(const int *codes, int count, const Melody &melody, const Rendering &rendering = {});

    // Renders up to `max` samples into `out`; returns how many it wrote, 0
    // once the utterance is over.
    std::size_t render(std::int16_t *out, std::size_t max);

    std::size_t length() const { return frames_.size() * static_cast<std::size_t>(frame_); }
    int rate() const { return rate_; }
    // Samples of one frame of control values: 5 ms, rounded.
    int frame_samples() const { return frame_; }

    // Control values of each frame, for tests and plots.
    struct Frame {
        Formants f;
        double nasal;              // 0: nasal pole and zero cancel, 1: apart
        double av, avs, ah, af;    // source amplitudes, linear
        double f0;                 // Hz
        int fric;                  // segment whose frication spectrum sounds
        bool modulate;
    };
    const std::vector<Frame> &frames() const { return frames_; }

private:
    struct Gains {
        double g3, g4, g5, g6, gb; // parallel resonators and bypass
        double g6s;                // F6 twice over (s and z in a wide band)
    };

    int rate_, frame_;
    double speed_, pitch_;
    // What depends on the rate: the sources' scales (the same spectrum below
    // 4.5 kHz at every rate), and times counted in samples.
    double voice_scale_, noise_scale_, glide_;
    int fade_, ringing_;
    std::vector<Frame> frames_;
    std::vector<Gains> par_; // per segment
    std::size_t pos_ = 0;       // next sample

    // Synthesizer state, kept from one piece to the next.
    Noise noise_;
    Resonator rgp_, rgs_, r1_, r2_, r3_, r4_, r5_, rnp_, p3_, p4_, p5_, p6_, p6s_;
    bool wide_ = false; // a band that reaches well above 4.5 kHz
    Antiresonator rgz_, rnz_;
    double source_prev_ = 0, tilt1_ = 0, tilt2_ = 0, hp_x1_ = 0, hp_y1_ = 0;
    double g_[6] = {0, 0, 0, 0, 0, 0};      // parallel gains as they glide
    double target_[6] = {0, 0, 0, 0, 0, 0}; // and where they glide to
    int parallel_ringing_ = 0;
    int until_pulse_ = 0, period_ = 1;
    double scale_ = 0;
};

// The context rules of durations, in ms before any tempo: the code
// word[i] in a word of `count` codes (no blanks) whose last vowel is
// word[last_vowel] (-1 for none), stressed or not, before `close`.
double context_duration_ms(const int *word, int count, int i, int last_vowel, bool stressed, Close close);

// Speaking faster or slower than the voice's own: a stretch of segments of
// `ms` each (pauses included), of which `least` is the part that changes
// less (speed_least_ms), take least * scale.least + (ms - least) *
// scale.rest, which makes the whole stretch last its length over `speed`.
struct SpeedScale {
    double least, rest;
};
SpeedScale scale_for_speed(const std::vector<double> &ms, const std::vector<double> &least, double speed);
// That part of a segment of `code` lasting `ms` in context: a vowel's
// shortest duration (halved unstressed) at the tempo, a consonant's whole.
double speed_least_ms(int code, bool stressed, double ms, double tempo);

// Reads a phoneme string as the speaker does (an upper-case letter starts a
// two-character code; a blank is a pause) into codes; characters that start
// no code are skipped.
std::vector<int> codes_of(std::string_view phonemes);

// A whole phoneme string rendered at once, for tests and measurements.
std::vector<std::int16_t> speak_smooth(std::string_view phonemes, const Melody &melody = {},
                                       const Rendering &rendering = {});

} // namespace voice
