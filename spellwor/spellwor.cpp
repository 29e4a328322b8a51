// Character names and spelling.
#include "spellwor/spellwor.h"

#include <iterator>
#include <string>

#include "parse/output.h"

// The name of every 7-bit character code. Nearly every name ends in one blank,
// a pause. Four do not: 0x04 and 0x77 (w) have none, so what follows them is
// spoken without a pause, and 0x47 and 0x67 (G, g) have two.
static constexpr const char *Ascii[] = {
    "nUWl ",                    /* 00 NUL */
    "stAArt AXv HHEHdER ",      /* 01 SOH */
    "stAArt AXv tEHkst ",       /* 02 STX */
    "EHnd AXv tEHkst ",         /* 03 ETX */
    "EHnd AXv trAEnsmIHSHAXn",  /* 04 EOT */
    "EHnkwAYr ",                /* 05 ENQ */
    "AEk ",                     /* 06 ACK */
    "bEHl ",                    /* 07 BEL */
    "bAEkspEYs ",               /* 08 BS */
    "tAEb ",                    /* 09 HT */
    "lIHnIYfIYd ",              /* 0A LF */
    "vERtIHkAXl tAEb ",         /* 0B VT */
    "fAOrmfIYd ",               /* 0C FF */
    "kAErAYj rIYtERn ",         /* 0D CR */
    "SHIHft AWt ",              /* 0E SO */
    "SHIHft IHn ",              /* 0F SI */
    "dIHlIYt ",                 /* 10 DLE */
    "dIHvIHs kAAntrAAl wAHn ",  /* 11 DC1 */
    "dIHvIHs kAAntrAAl tUW ",   /* 12 DC2 */
    "dIHvIHs kAAntrAAl THrIY ", /* 13 DC3 */
    "dIHvIHs kAAntrAAl fOWr ",  /* 14 DC4 */
    "nAEk ",                    /* 15 NAK */
    "sIHnk ",                   /* 16 SYN */
    "EHnd tEHkst blAAk ",       /* 17 ETB */
    "kAEnsEHl ",                /* 18 CAN */
    "EHnd AXv mEHsIHj ",        /* 19 EM */
    "sUWbstIHtUWt ",            /* 1A SUB */
    "EHskEYp ",                 /* 1B ESC */
    "fAYEHld sIYpERAEtER ",     /* 1C FS */
    "grUWp sIYpERAEtER ",       /* 1D GS */
    "rIYkAOrd sIYpERAEtER ",    /* 1E RS */
    "yUWnIHt sIYpERAEtER ",     /* 1F US */
    "spEYs ",                   /* 20 blank */
    "EHksklAEmEYSHAXn mAArk ",  /* 21 ! */
    "dAHbl kwOWt ",             /* 22 " */
    "nUWmbER sAYn ",            /* 23 # */
    "dAAlER sAYn ",             /* 24 $ */
    "pERsEHnt ",                /* 25 % */
    "AEmpERsAEnd ",             /* 26 & */
    "kwOWt ",                   /* 27 ' */
    "OWpEHn pEHrEHn ",          /* 28 ( */
    "klOWz pEHrEHn ",           /* 29 ) */
    "AEstEHrIHsk ",             /* 2A asterisk */
    "plAHs ",                   /* 2B + */
    "kAAmmAX ",                 /* 2C , */
    "mIHnAHs ",                 /* 2D - */
    "pIYrIYAAd ",               /* 2E . */
    "slAESH ",                  /* 2F slash */
    "zIHrOW ",                  /* 30 0 */
    "wAHn ",                    /* 31 1 */
    "tUW ",                     /* 32 2 */
    "THrIY ",                   /* 33 3 */
    "fOWr ",                    /* 34 4 */
    "fAYv ",                    /* 35 5 */
    "sIHks ",                   /* 36 6 */
    "sEHvAXn ",                 /* 37 7 */
    "EYt ",                     /* 38 8 */
    "nAYn ",                    /* 39 9 */
    "kAAlAXn ",                 /* 3A : */
    "sEHmIHkAAlAXn ",           /* 3B ; */
    "lEHs DHAEn ",              /* 3C < */
    "EHkwAXl sAYn ",            /* 3D = */
    "grEYtER DHAEn ",           /* 3E > */
    "kwEHsCHAXn mAArk ",        /* 3F ? */
    "AEt sAYn ",                /* 40 @ */
    "EY ",                      /* 41 A */
    "bIY ",                     /* 42 B */
    "sIY ",                     /* 43 C */
    "dIY ",                     /* 44 D */
    "IY ",                      /* 45 E */
    "EHf ",                     /* 46 F */
    "jIY  ",                    /* 47 G */
    "EYtCH ",                   /* 48 H */
    "AY ",                      /* 49 I */
    "jEY ",                     /* 4A J */
    "kEY ",                     /* 4B K */
    "EHl ",                     /* 4C L */
    "EHm ",                     /* 4D M */
    "EHn ",                     /* 4E N */
    "OW ",                      /* 4F O */
    "pIY ",                     /* 50 P */
    "kw ",                      /* 51 Q */
    "AAr ",                     /* 52 R */
    "EHz ",                     /* 53 S */
    "tIY ",                     /* 54 T */
    "YU ",                      /* 55 U */
    "vIY ",                     /* 56 V */
    "dAHblYU ",                 /* 57 W */
    "EHks ",                    /* 58 X */
    "wAY ",                     /* 59 Y */
    "zIY ",                     /* 5A Z */
    "lEHft brAEkEHt ",          /* 5B [ */
    "bAEkslAESH ",              /* 5C backslash */
    "rAYt brAEkEHt ",           /* 5D ] */
    "kAErEHt ",                 /* 5E ^ */
    "AHndERskAOr ",             /* 5F _ */
    "AEpAAstrAAfIH ",           /* 60 ` */
    "EY ",                      /* 61 a */
    "bIY ",                     /* 62 b */
    "sIY ",                     /* 63 c */
    "dIY ",                     /* 64 d */
    "IY ",                      /* 65 e */
    "EHf ",                     /* 66 f */
    "jIY  ",                    /* 67 g */
    "EYtCH ",                   /* 68 h */
    "AY ",                      /* 69 i */
    "jEY ",                     /* 6A j */
    "kEY ",                     /* 6B k */
    "EHl ",                     /* 6C l */
    "EHm ",                     /* 6D m */
    "EHn ",                     /* 6E n */
    "OW ",                      /* 6F o */
    "pIY ",                     /* 70 p */
    "kw ",                      /* 71 q */
    "AAr ",                     /* 72 r */
    "EHz ",                     /* 73 s */
    "tIY ",                     /* 74 t */
    "YU ",                      /* 75 u */
    "vIY ",                     /* 76 v */
    "dAHblYU",                  /* 77 w */
    "EHks ",                    /* 78 x */
    "wAY ",                     /* 79 y */
    "zIY ",                     /* 7A z */
    "lEHft brEYs ",             /* 7B { */
    "vERtIHkAXl bAAr ",         /* 7C | */
    "rAYt brEYs ",              /* 7D } */
    "tAYld ",                   /* 7E ~ */
    "dEHl ",                    /* 7F DEL */
};

static_assert(std::size(Ascii) == 128);

// The length of each name, so that saying one does not count it again.
struct NameLengths {
    unsigned char of[128];
    constexpr NameLengths() : of()
    {
        for (int c = 0; c < 128; ++c)
            of[c] = static_cast<unsigned char>(std::char_traits<char>::length(Ascii[c]));
    }
};
static constexpr NameLengths Ascii_lengths;

void say_ascii(int character)
{
    // Only the low seven bits count: bytes 128 to 255 are named like the
    // character 128 below them, and -1 names 0x7F.
    const int code = character & 0x7F;
    outstring(Ascii[code], Ascii_lengths.of[code]);
}

void spell_word(const char *word)
{
    // The first and the last character (the word buffer's blanks) are not
    // named. A string shorter than two characters names nothing.
    if (word[0] == '\0')
        return;
    for (const char *p = word + 1; *p && p[1]; ++p)
        say_ascii(static_cast<unsigned char>(*p));
}
