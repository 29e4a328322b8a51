// The speaker: plays a phoneme string on the card, one sample per code.
#include "speech/speaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "config/environment.h"
#include "ultra/ultra.h"
#include "voice/voice.h"

constinit thread_local Prosody prosody{};

namespace {

// The shortest pause a faster speed takes a blank down to, ms.
constexpr double Shortest_pause_ms = 20;
// What of a steady sample is kept at each end when it is shortened: its
// edges, where it meets its neighbours.
constexpr std::uint32_t Kept_edge = 135;  // samples, 15 ms
// How much faster than their own the samples can be said by shortening
// pauses and steady sounds alone; beyond it the card plays them faster.
constexpr double Fastest_by_cutting = 1.6;

// How much faster the card plays the samples for a speed: 1 up to what the
// pauses and cuts can do, then the rest, which raises their pitch and
// formants with it.
double playing_rate(double speed)
{
    return std::max(1.0, speed / Fastest_by_cutting);
}

// Steady sounds, whose middle can lose whole glottal periods (the samples'
// pitch is flat): a shorter sound that is still itself. Stops and
// affricates are kept whole for their bursts, WH for its two halves.
bool steady(int code)
{
    switch (voice::Phonemes[code].manner) {
    case voice::Manner::Stop:
    case voice::Manner::VoicedStop:
    case voice::Manner::Affricate:
    case voice::Manner::VoicedAffric:
    case voice::Manner::VoicelessGlide:
        return false;
    default:
        return true;
    }
}

// At a speed of their own the samples of a word wait for its blank, so
// that the word and its pause are said in the time they take over the speed.
struct Word {
    int codes[256];
    int count = 0;
};
constinit thread_local Word word{};
// How far the words said so far are behind their time, in frames at the
// samples' rate: a word that cannot lose enough leaves it to the next.
constinit thread_local double behind = 0;

std::uint32_t frames_of(int code)
{
    return (p_tab[code].end - p_tab[code].start) / 2;
}

std::uint32_t cuttable_frames(int code)
{
    return steady(code) && frames_of(code) > 2 * Kept_edge ? frames_of(code) - 2 * Kept_edge : 0;
}

// Plays a sample with `cut` samples taken from its middle: two stretches,
// back to back on the card's clock.
void play_sample(int code, std::uint32_t cut)
{
    const std::uint32_t start = p_tab[code].start, end = p_tab[code].end;
    const std::uint32_t first = cut ? start + ((end - start) / 2 - cut) / 2 * 2 : end;
    UltraStartVoice(Speaking_voice, start, start, first, Ultra_voice_16bit);
    while (!UltraVoiceStopped(Speaking_voice)) {
    }
    if (!cut)
        return;
    UltraStartVoice(Speaking_voice, first + 2 * cut, first + 2 * cut, end, Ultra_voice_16bit);
    while (!UltraVoiceStopped(Speaking_voice)) {
    }
}

// Says the waiting word and `blanks` pauses (0 or 1) at `speed` times the
// samples' own: the pause takes the change first (longer, or down to the
// shortest pause), then the steady sounds lose whole periods from their
// middles, each the same share of what it can lose.
void speak_word(double speed, unsigned blanks)
{
    double sound = 0, cuttable = 0;
    for (int k = 0; k < word.count; ++k) {
        sound += frames_of(word.codes[k]);
        cuttable += cuttable_frames(word.codes[k]);
    }
    const double own_pause = Blank_pause_ms * Sample_rate / 1000.0;
    const double shortest = Shortest_pause_ms * Sample_rate / 1000.0;
    const double playing = playing_rate(speed);
    const double own_time = (sound + blanks * own_pause) / speed;
    sound /= playing;
    cuttable /= playing;
    const double target = std::max(0.0, own_time - behind);
    double pause = blanks ? (target - sound) / blanks : 0, share = 0;
    if (speed > 1 && (!blanks || pause < shortest)) {
        pause = shortest;
        if (cuttable > 0)
            share = std::clamp((sound + blanks * pause - target) / cuttable, 0.0, 1.0);
        // a word that cannot lose enough loses its pause too
        if (blanks)
            pause = std::clamp((target - sound + share * cuttable) / blanks, 0.0, shortest);
    }
    double took = sound;
    for (int k = 0; k < word.count; ++k) {
        const auto periods =
            static_cast<std::uint32_t>(share * cuttable_frames(word.codes[k]) / voice::File_period);
        play_sample(word.codes[k], periods * voice::File_period);
        took -= periods * voice::File_period / playing;
    }
    word.count = 0;
    if (blanks) {
        const unsigned ms = static_cast<unsigned>(std::lround(std::max(0.0, pause) * 1000 / Sample_rate));
        delay(ms);
        took += blanks * ms * Sample_rate / 1000.0;
    }
    behind = std::max(0.0, behind + took - own_time);
}

}  // namespace

bool set_prosody(Prosody &p, ProsodySetting which, const char *value)
{
    const bool given = *value != '\0';
    std::optional<unsigned> n;
    switch (which) {
    case ProsodySetting::rate:
        n = given ? number_in(value, Min_words_a_minute, Max_words_a_minute) : 0u;
        if (n)
            p.words_a_minute = *n;
        break;
    case ProsodySetting::pitch:
        n = given ? number_in(value, Min_pitch, Max_pitch) : 100u;
        if (n)
            p.pitch = *n;
        break;
    case ProsodySetting::volume:
        n = given ? number_in(value, 0, Max_volume) : 100u;
        if (n)
            p.volume = *n;
        break;
    }
    return n.has_value();
}

bool prosody_from_environment(Prosody &p, ProsodySetting &bad)
{
    const Environment &env = environment();
    const std::pair<const std::optional<std::string> *, ProsodySetting> settings[] = {
        {&env.textalk_rate, ProsodySetting::rate},
        {&env.textalk_pitch, ProsodySetting::pitch},
        {&env.textalk_volume, ProsodySetting::volume},
    };
    for (const auto &[value, which] : settings)
        if (const char *text = nonempty(*value); text && !set_prosody(p, which, text)) {
            bad = which;
            return false;
        }
    return true;
}

double speed_factor(int mode)
{
    if (prosody.words_a_minute == 0)
        return 1;
    return static_cast<double>(prosody.words_a_minute) /
           (mode == 1 ? Smooth_words_a_minute : mode == 2 ? Diphone_words_a_minute : Samples_words_a_minute);
}

int speaking_level(void)
{
    return static_cast<int>(std::lround(Speaking_volume * (prosody.volume / 100.0)));
}

unsigned sample_frequency(void)
{
    const double playing = playing_rate(speed_factor(0)) * (prosody.pitch / 100.0);
    return static_cast<unsigned>(std::lround(Sample_rate * playing));
}

// Plays each code's sample to its end; every blank is a pause. An unknown
// character costs a message and is skipped alone, so that the next one is
// tried as the start of a code.
void gus_speak(const char *s)
{
    if (smooth_speech) {
        smooth_speak(s);
        return;
    }
    const double speed = speed_factor(0);
    const char *p = s;
    while (*p) {
        if (*p == ' ') {
            if (speed == 1)
                delay(Blank_pause_ms);
            else
                speak_word(speed, 1);
            ++p;
            continue;
        }
        int i = find_phon_index(p);
        if (i < 0) {
            std::fprintf(notice_stream(), "\n[%s] phoneme not found in voice table ", p);
            ++p;
            continue;
        }
        if (speed == 1) {
            play_sample(i, 0);
        } else {
            if (word.count == 256)
                speak_word(speed, 0);
            word.codes[word.count++] = i;
        }
        p += code_length(p);
    }
}

void samples_finish(void)
{
    if (word.count > 0)
        speak_word(speed_factor(0), 0);
}

void samples_forget(void)
{
    word.count = 0;
    behind = 0;
}
