// The speaker: plays a phoneme string on the card, one sample per code.
#include "speech/speaker.h"

#include <cstdio>

#include "ultra/ultra.h"

// Plays each code's sample to its end; every blank is a pause. An unknown
// character costs a message and is skipped alone, so that the next one is
// tried as the start of a code.
void gus_speak(const char *s)
{
    if (smooth_speech) {
        smooth_speak(s);
        return;
    }
    const char *p = s;
    while (*p) {
        if (*p == ' ') {
            delay(blank_pause_ms);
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
