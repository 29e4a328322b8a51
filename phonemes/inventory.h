// The phoneme inventory: the 42 codes the speaker can say, and the format of
// the sample file that holds each code's sound. Nothing here touches the
// card or the translator, so that the voice generator and the tests share it.
#pragma once

#include <cstddef>

// WARNING: the index of a code is its p_tab slot, its sample file and its
// place in the -d audition; grep "ORDER PHONEMES" before changing the order.
constexpr int Phoneme_count = 42;

// ORDER PHONEMES
inline constexpr const char *phoneme_name[] = {
    "IY", "EY", "AE", "AO", "UH", "ER", "AH", "AW", "IH", "EH", "AA", "OW", "UW", "AX",
    "AY", "OY", "YU", "p",  "t",  "k",  "f",  "TH", "s",  "SH", "HH", "n",  "l",  "y",
    "CH", "WH", "b",  "d",  "g",  "v",  "DH", "z",  "ZH", "m",  "NG", "w",  "r",  "j",
};
static_assert(sizeof phoneme_name / sizeof phoneme_name[0] == Phoneme_count);

// ORDER PHONEMES: how each code is written in other phone sets, for
// TEXTALK_PHONEMES. The traps: y is ARPAbet Y and IPA j; j is ARPAbet JH and
// IPA d-ezh, never IPA j; YU has no ARPAbet symbol of its own and is written
// as two phones, Y UW; AX is ARPAbet AX (CMUdict writes it AH0); WH is the
// voiceless w. The codes carry no stress, so none is written. No spelling
// holds a '|', and only YU's ARPAbet a blank (between its two phones).
struct PhoneSpelling {
    const char *arpabet;
    const char *ipa;
    const char *xsampa;
};
inline constexpr PhoneSpelling Phone_spelling[] = {
    /* ARPAbet  IPA      X-SAMPA      code */
    {"IY",    "i",     "i"    },  /* IY */
    {"EY",    "eɪ",    "eI"   },  /* EY */
    {"AE",    "æ",     "{"    },  /* AE */
    {"AO",    "ɔ",     "O"    },  /* AO */
    {"UH",    "ʊ",     "U"    },  /* UH */
    {"ER",    "ɝ",     "3`"   },  /* ER */
    {"AH",    "ʌ",     "V"    },  /* AH */
    {"AW",    "aʊ",    "aU"   },  /* AW */
    {"IH",    "ɪ",     "I"    },  /* IH */
    {"EH",    "ɛ",     "E"    },  /* EH */
    {"AA",    "ɑ",     "A"    },  /* AA */
    {"OW",    "oʊ",    "oU"   },  /* OW */
    {"UW",    "u",     "u"    },  /* UW */
    {"AX",    "ə",     "@"    },  /* AX */
    {"AY",    "aɪ",    "aI"   },  /* AY */
    {"OY",    "ɔɪ",    "OI"   },  /* OY */
    {"Y UW",  "ju",    "ju"   },  /* YU */
    {"P",     "p",     "p"    },  /* p */
    {"T",     "t",     "t"    },  /* t */
    {"K",     "k",     "k"    },  /* k */
    {"F",     "f",     "f"    },  /* f */
    {"TH",    "θ",     "T"    },  /* TH */
    {"S",     "s",     "s"    },  /* s */
    {"SH",    "ʃ",     "S"    },  /* SH */
    {"HH",    "h",     "h"    },  /* HH */
    {"N",     "n",     "n"    },  /* n */
    {"L",     "l",     "l"    },  /* l */
    {"Y",     "j",     "j"    },  /* y */
    {"CH",    "tʃ",    "tS"   },  /* CH */
    {"WH",    "ʍ",     "W"    },  /* WH */
    {"B",     "b",     "b"    },  /* b */
    {"D",     "d",     "d"    },  /* d */
    {"G",     "ɡ",     "g"    },  /* g */
    {"V",     "v",     "v"    },  /* v */
    {"DH",    "ð",     "D"    },  /* DH */
    {"Z",     "z",     "z"    },  /* z */
    {"ZH",    "ʒ",     "Z"    },  /* ZH */
    {"M",     "m",     "m"    },  /* m */
    {"NG",    "ŋ",     "N"    },  /* NG */
    {"W",     "w",     "w"    },  /* w */
    {"R",     "ɹ",     "r\\"  },  /* r */
    {"JH",    "dʒ",    "dZ"   },  /* j */
};
static_assert(sizeof Phone_spelling / sizeof Phone_spelling[0] == Phoneme_count);

// Sample files hold mono 16-bit samples, low byte first, at this rate.
constexpr unsigned Sample_rate = 9000;
// The longest sample file the bank takes, in bytes.
constexpr long Max_sample_bytes = 32766;
// The name of a code's sample file is the code followed by this.
inline constexpr char Sample_suffix[] = ".sam";

// The length of the code at s, told by its first character alone: an
// upper-case letter (ASCII only) starts a two-character code.
constexpr int code_length(const char *s)
{
    return (*s >= 'A' && *s <= 'Z') ? 2 : 1;
}

// The inventory index of the code at s, or -1 when no code is there.
constexpr int find_phon_index(const char *s)
{
    const int len = code_length(s);
    for (int i = 0; i < Phoneme_count; ++i) {
        const char *name = phoneme_name[i];
        int k = 0;
        while (k < len && s[k] == name[k] && s[k] != '\0')
            ++k;
        if (k == len || (s[k] == name[k]))
            return i;
    }
    return -1;
}
