// The phoneme inventory: the 42 codes the speaker can say, and the format of
// the sample file that holds each code's sound. Nothing here touches the
// card or the translator, so that the voice generator and the tests share it.
#pragma once

#include <cstddef>

// WARNING: the index of a code is its p_tab slot, its sample file and its
// place in the -d audition; grep "ORDER PHONEMES" before changing the order.
constexpr int phoneme_count = 42;

// ORDER PHONEMES
inline constexpr const char *phoneme_name[] = {
    "IY", "EY", "AE", "AO", "UH", "ER", "AH", "AW", "IH", "EH", "AA", "OW", "UW", "AX",
    "AY", "OY", "YU", "p",  "t",  "k",  "f",  "TH", "s",  "SH", "HH", "n",  "l",  "y",
    "CH", "WH", "b",  "d",  "g",  "v",  "DH", "z",  "ZH", "m",  "NG", "w",  "r",  "j",
};
static_assert(sizeof phoneme_name / sizeof phoneme_name[0] == phoneme_count);

// Sample files hold mono 16-bit samples, low byte first, at this rate.
constexpr unsigned sample_rate = 9000;
// The longest sample file the bank takes, in bytes.
constexpr long max_sample_bytes = 32766;
// The name of a code's sample file is the code followed by this.
inline constexpr char sample_suffix[] = ".sam";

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
    for (int i = 0; i < phoneme_count; ++i) {
        const char *name = phoneme_name[i];
        int k = 0;
        while (k < len && s[k] == name[k] && s[k] != '\0')
            ++k;
        if (k == len || (s[k] == name[k]))
            return i;
    }
    return -1;
}
