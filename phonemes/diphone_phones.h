// The database's phones for each code of the inventory, and the cluster
// variants a code takes inside a word (docs/diphone.md).
#pragma once

#include "phonemes/inventory.h"

// A code is one phone or two (YU). Inside a word, two consonants side by
// side are taken from the cluster diphone "LEFT_-_RIGHT" when the database
// has it: `as_left` is the variant of the code's last phone before another
// consonant, `as_right` that of its first phone after one; null for none.
struct DiphonePhones {
    const char *first, *second;
    const char *as_left, *as_right;
};

// ORDER PHONEMES
inline constexpr DiphonePhones Diphone_phones[] = {
    /* first  second   as_left as_right   code */
    {"iy",  nullptr, nullptr, nullptr},  /* IY */
    {"ey",  nullptr, nullptr, nullptr},  /* EY */
    {"ae",  nullptr, nullptr, nullptr},  /* AE */
    {"ao",  nullptr, nullptr, nullptr},  /* AO */
    {"uh",  nullptr, nullptr, nullptr},  /* UH */
    {"er",  nullptr, nullptr, nullptr},  /* ER */
    {"ah",  nullptr, nullptr, nullptr},  /* AH */
    {"aw",  nullptr, nullptr, nullptr},  /* AW */
    {"ih",  nullptr, nullptr, nullptr},  /* IH */
    {"eh",  nullptr, nullptr, nullptr},  /* EH */
    {"aa",  nullptr, nullptr, nullptr},  /* AA */
    {"ow",  nullptr, nullptr, nullptr},  /* OW */
    {"uw",  nullptr, nullptr, nullptr},  /* UW */
    {"ax",  nullptr, nullptr, nullptr},  /* AX */
    {"ay",  nullptr, nullptr, nullptr},  /* AY */
    {"oy",  nullptr, nullptr, nullptr},  /* OY */
    {"y",   "uw",    nullptr, "_y"   },  /* YU */
    {"p",   nullptr, "p_",    "_p"   },  /* p */
    {"t",   nullptr, "t_",    "_t"   },  /* t */
    {"k",   nullptr, "k_",    "_k"   },  /* k */
    {"f",   nullptr, nullptr, nullptr},  /* f */
    {"th",  nullptr, nullptr, nullptr},  /* TH */
    {"s",   nullptr, "s_",    nullptr},  /* s */
    {"sh",  nullptr, nullptr, nullptr},  /* SH */
    {"hh",  nullptr, "hh_",   nullptr},  /* HH */
    {"n",   nullptr, nullptr, "_n"   },  /* n */
    {"l",   nullptr, nullptr, "_l"   },  /* l */
    {"y",   nullptr, nullptr, "_y"   },  /* y */
    {"ch",  nullptr, nullptr, nullptr},  /* CH */
    {"w",   nullptr, nullptr, "_w"   },  /* WH: the database has no voiceless w */
    {"b",   nullptr, "b_",    nullptr},  /* b */
    {"d",   nullptr, "d_",    nullptr},  /* d */
    {"g",   nullptr, "g_",    nullptr},  /* g */
    {"v",   nullptr, nullptr, nullptr},  /* v */
    {"dh",  nullptr, nullptr, nullptr},  /* DH */
    {"z",   nullptr, nullptr, nullptr},  /* z */
    {"zh",  nullptr, nullptr, nullptr},  /* ZH */
    {"m",   nullptr, nullptr, "_m"   },  /* m */
    {"ng",  nullptr, nullptr, nullptr},  /* NG */
    {"w",   nullptr, nullptr, "_w"   },  /* w */
    {"r",   nullptr, nullptr, "_r"   },  /* r */
    {"jh",  nullptr, nullptr, nullptr},  /* j */
};
static_assert(sizeof Diphone_phones / sizeof Diphone_phones[0] == Phoneme_count);
