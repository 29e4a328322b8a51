// The phoneme inventory and the speaker.
#include <cstdio>
#include <cstring>

#include "parse/textalk.h"
#include "ultra/ultra.h"

// ORDER PHONEMES
const char *const phoneme_name[42] = {
    "IY", "EY", "AE", "AO", "UH", "ER", "AH", "AW", "IH", "EH", "AA", "OW", "UW", "AX",
    "AY", "OY", "YU", "p",  "t",  "k",  "f",  "TH", "s",  "SH", "HH", "n",  "l",  "y",
    "CH", "WH", "b",  "d",  "g",  "v",  "DH", "z",  "ZH", "m",  "NG", "w",  "r",  "j",
};

// An upper-case letter (ASCII only) starts a two-character code.
static int code_length(const char *s)
{
    return (*s >= 'A' && *s <= 'Z') ? 2 : 1;
}

int find_phon_index(const char *s)
{
    int len = code_length(s);
    for (int i = 0; i < 42; ++i)
        if (std::strncmp(s, phoneme_name[i], len) == 0)
            return i;
    return -1;
}

// Plays each code's sample on voice 1 to its end; every blank is a pause of
// 100 ms. An unknown character costs a message and is skipped alone, so
// that the next one is tried as the start of a code.
void gus_speak(const char *s)
{
    const char *p = s;
    while (*p) {
        if (*p == ' ') {
            delay(100);
            ++p;
            continue;
        }
        int i = find_phon_index(p);
        if (i < 0) {
            std::printf("\n[%s] phoneme not found in voice table ", p);
            ++p;
            continue;
        }
        UltraStartVoice(1, p_tab[i].start, p_tab[i].start, p_tab[i].end, 4);
        while (!UltraVoiceStopped(1)) {
        }
        p += code_length(p);
    }
}
