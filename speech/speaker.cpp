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

constinit thread_local Prosody prosody{};

namespace {

// The share of the samples' speech that is the blanks' pauses at their own
// speed (100 ms a blank), over the sentences their speed is measured on.
constexpr double pause_share = 0.305;
// The shortest pause a faster speed takes a blank down to, ms.
constexpr double shortest_pause_ms = 20;

// The samples' playing rate over their own, and a blank's pause in ms, for
// speaking `speed` times as fast: the pauses take the change alone as long
// as they can (slower, or down to the shortest pause); beyond that the card
// plays the samples faster, which raises their pitch and formants with it.
struct Pace {
    double playing;
    double pause_ms;
};

Pace sample_pace(double speed)
{
    const double own = blank_pause_ms;
    const double pause = own * (1 - (1 - 1 / speed) / pause_share);
    if (pause >= shortest_pause_ms)
        return {1, pause};
    return {(1 - pause_share) / (1 / speed - pause_share * shortest_pause_ms / own), shortest_pause_ms};
}

}  // namespace

bool set_prosody(Prosody &p, ProsodySetting which, const char *value)
{
    const bool given = *value != '\0';
    std::optional<unsigned> n;
    switch (which) {
    case ProsodySetting::rate:
        n = given ? number_in(value, min_words_a_minute, max_words_a_minute) : 0u;
        if (n)
            p.words_a_minute = *n;
        break;
    case ProsodySetting::pitch:
        n = given ? number_in(value, min_pitch, max_pitch) : 100u;
        if (n)
            p.pitch = *n;
        break;
    case ProsodySetting::volume:
        n = given ? number_in(value, 0, max_volume) : 100u;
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
           (mode == 1 ? smooth_words_a_minute : mode == 2 ? diphone_words_a_minute : samples_words_a_minute);
}

int speaking_level(void)
{
    return static_cast<int>(std::lround(speaking_volume * (prosody.volume / 100.0)));
}

unsigned sample_frequency(void)
{
    const double playing = sample_pace(speed_factor(0)).playing * (prosody.pitch / 100.0);
    return static_cast<unsigned>(std::lround(sample_rate * playing));
}

unsigned blank_pause(void)
{
    return static_cast<unsigned>(std::lround(sample_pace(speed_factor(0)).pause_ms));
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
    const unsigned pause = blank_pause();
    const char *p = s;
    while (*p) {
        if (*p == ' ') {
            delay(pause);
            ++p;
            continue;
        }
        int i = find_phon_index(p);
        if (i < 0) {
            std::fprintf(notice_stream(), "\n[%s] phoneme not found in voice table ", p);
            ++p;
            continue;
        }
        UltraStartVoice(speaking_voice, p_tab[i].start, p_tab[i].start, p_tab[i].end,
                        ultra_voice_16bit);
        while (!UltraVoiceStopped(speaking_voice)) {
        }
        p += code_length(p);
    }
}
