// The phoneme inventory and the speaker.
#include "parse/textalk.h"

// ORDER PHONEMES
const char *const phoneme_name[42] = {
    "IY", "EY", "AE", "AO", "UH", "ER", "AH", "AW", "IH", "EH", "AA", "OW", "UW", "AX",
    "AY", "OY", "YU", "p",  "t",  "k",  "f",  "TH", "s",  "SH", "HH", "n",  "l",  "y",
    "CH", "WH", "b",  "d",  "g",  "v",  "DH", "z",  "ZH", "m",  "NG", "w",  "r",  "j",
};

int find_phon_index(const char *) { return -1; }
void gus_speak(const char *) {}
