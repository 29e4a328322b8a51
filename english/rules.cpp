// The letter-to-sound rules: 27 ordered lists, punctuation then A to Z.
//
// At each position of a word the matcher applies the first rule of the list
// for the character there whose match text and contexts fit, so the order of
// every list matters: specific rules stand before general ones, and each
// letter list ends with the rule that speaks its letter in any context.
#include "english/english.h"

#include <iterator>

// Holds the constant data that turns spelling into phoneme codes. A character selects its list
// through Rules, and the list is read downwards to the first rule that fits. A rule may take
// several letters at once; its output stands for them all, and the next letter left over selects
// the next list. Contexts still see letters already taken, so the lists lean on one another and a
// change in one can alter what another receives. In an output an upper-case letter opens a
// two-character code and any other character is a code by itself: "YUw" is YU, then w.
const char Anything[] = "";  // any context
const char Nothing[] = " ";  // the word boundary
// A silent rule still uses up its match: the K of KNEE gives no code, and the N list carries on
// from there.
const char Silent[] = "";    // nothing spoken
// PhoneWriter takes a blank in an output as the end of a word. Several in a row count as one
// there, except in the codes notation, which keeps each.
const char Pause[] = " ";    // a pause

// The same end mark closes every list; the search never runs past it.
#define END_OF_LIST {Anything, nullptr, Anything, Silent}

// Context patterns: an upper-case letter, the apostrophe and the blank stand
// for themselves; "#" one or more vowels, ":" zero or more consonants, "^" one
// consonant, "." one voiced consonant, "+" one front vowel (E I Y), and "%"
// (right contexts only) one of the suffixes E ER ES ED ELY ING.
static const Rule punct_rules[] = {
  /* left      match  right     output */
    {Anything, " ",   "'",      Silent},
    {Anything, " ",   Anything, Pause},
    {Anything, "-",   Anything, Silent},
    {".",      "'S",  Anything, "z"},
    {"#:.E",   "'S",  Anything, "z"},
    {"#",      "'S",  Anything, "z"},
    {Anything, "'",   Anything, Silent},
    {Anything, ",",   Anything, Pause},
    {Anything, ".",   Anything, Pause},
    {Anything, "?",   Anything, Pause},
    {Anything, "!",   Anything, Pause},
    END_OF_LIST,
};

// ":" may stand for no consonant at all, so "^+:#" also fits whatever "^+#" fits, and the EY rule
// has to come first. RADIO (D, I, O after the A) gets EY; CAPITAL (P, I, T, A) fails that rule and
// gets AE. The left context " :" means no vowel earlier in the word: TABLE takes EYbAXl, but the
// second A of CAPABLE has an A before it and takes AXbAXl.
static const Rule A_rules[] = {
  /* left      match    right     output */
    {Anything, "A",     Nothing,  "AX"},
    {Nothing,  "ARE",   Nothing,  "AAr"},
    {Nothing,  "AR",    "O",      "AXr"},
    {Anything, "AR",    "#",      "EHr"},
    {"^",      "AS",    "#",      "EYs"},
    {Anything, "A",     "WA",     "AX"},
    {Anything, "AW",    Anything, "AO"},
    {" :",     "ANY",   Anything, "EHnIY"},
    {Anything, "A",     "^+#",    "EY"},
    {"#:",     "ALLY",  Anything, "AXlIY"},
    {Nothing,  "AL",    "#",      "AXl"},
    {Anything, "AGAIN", Anything, "AXgEHn"},
    {"#:",     "AG",    "E",      "IHj"},
    {Anything, "A",     "^+:#",   "AE"},
    {" :",     "A",     "^+ ",    "EY"},
    {Anything, "A",     "^%",     "EY"},
    {Nothing,  "ARR",   Anything, "AXr"},
    {Anything, "ARR",   Anything, "AEr"},
    {" :",     "AR",    Nothing,  "AAr"},
    {Anything, "AR",    Nothing,  "ER"},
    {Anything, "AR",    Anything, "AAr"},
    {Anything, "AIR",   Anything, "EHr"},
    {Anything, "AI",    Anything, "EY"},
    {Anything, "AY",    Anything, "EY"},
    {Anything, "AU",    Anything, "AO"},
    {"#:",     "AL",    Nothing,  "AXl"},
    {"#:",     "ALS",   Nothing,  "AXlz"},
    {Anything, "ALK",   Anything, "AOk"},
    {Anything, "AL",    "^",      "AOl"},
    {" :",     "ABLE",  Anything, "EYbAXl"},
    {Anything, "ABLE",  Anything, "AXbAXl"},
    {Anything, "ANG",   "+",      "EYnj"},
    {Anything, "A",     Anything, "AE"},
    END_OF_LIST,
};

// BE before a consonant and a vowel is bIH, as in BEGIN. In BEING a vowel follows at once, so that
// rule fails and the next one takes the whole word.
static const Rule B_rules[] = {
  /* left      match    right     output */
    {Nothing,  "BE",    "^#",     "bIH"},
    {Anything, "BEING", Anything, "bIYIHNG"},
    {Nothing,  "BOTH",  Nothing,  "bOWTH"},
    {Nothing,  "BUS",   "#",      "bIHz"},
    {Anything, "BUIL",  Anything, "bIHl"},
    {Anything, "B",     Anything, "b"},
    END_OF_LIST,
};

// In SCIENCE the S list drops the S before "C+", and the " S" rule here supplies it again with
// sAY; the two rules depend on each other. "^E" gives TECH a k, which the general CH rule below
// would otherwise speak as CH.
static const Rule C_rules[] = {
  /* left      match  right     output */
    {Nothing,  "CH",  "^",      "k"},
    {"^E",     "CH",  Anything, "k"},
    {Anything, "CH",  Anything, "CH"},
    {" S",     "CI",  "#",      "sAY"},
    {Anything, "CI",  "A",      "SH"},
    {Anything, "CI",  "O",      "SH"},
    {Anything, "CI",  "EN",     "SH"},
    {Anything, "C",   "+",      "s"},
    {Anything, "CK",  Anything, "k"},
    {Anything, "COM", "%",      "kAHm"},
    {Anything, "C",   Anything, "k"},
    END_OF_LIST,
};

// DED takes the ending of NEEDED whole, before the E list could silence its E. DOW gives DOWN
// dAWn; with the D taken alone, the O list would speak OW. DU before A likewise keeps the U from
// its own list.
static const Rule D_rules[] = {
  /* left      match    right     output */
    {"#:",     "DED",   Nothing,  "dIHd"},
    {".E",     "D",     Nothing,  "d"},
    {Nothing,  "DE",    "^#",     "dIH"},
    {Nothing,  "DO",    Nothing,  "dUW"},
    {Nothing,  "DOES",  Anything, "dAHz"},
    {Nothing,  "DOING", Anything, "dUWIHNG"},
    {Nothing,  "DOW",   Anything, "dAW"},
    {Anything, "DU",    "A",      "jUW"},
    {Anything, "D",     Anything, "d"},
    END_OF_LIST,
};

// The eight ES rules must stand before the silent E of "S ", which would fit their words as well:
// FACES gives fEYsIHz, while MAKES falls through to the silent rule and gives mEYks. They are
// separate rules because no context symbol covers that group of letters. The same holds for the
// eleven EW rules from T to SH, whose left contexts recur for UR and U in U_rules: NEW gives nUW,
// FEW gives fYUw.
static const Rule E_rules[] = {
  /* left      match   right     output */
    {"#:",     "E",    Nothing,  Silent},
    {" :",     "E",    Nothing,  "IY"},
    {"#",      "ED",   Nothing,  "d"},
    {"#:",     "E",    "D ",     Silent},
    {Anything, "EV",   "ER",     "EHv"},
    {Anything, "E",    "^%",     "IY"},
    {Anything, "ERI",  "#",      "IYrIY"},
    {Anything, "ERI",  Anything, "EHrIH"},
    {"#:",     "ER",   "#",      "ER"},
    {Anything, "ER",   "#",      "EHr"},
    {Anything, "ER",   Anything, "ER"},
    {"#:",     "E",    "W",      Silent},
    {"T",      "EW",   Anything, "UW"},
    {"S",      "EW",   Anything, "UW"},
    {"R",      "EW",   Anything, "UW"},
    {"D",      "EW",   Anything, "UW"},
    {"L",      "EW",   Anything, "UW"},
    {"Z",      "EW",   Anything, "UW"},
    {"N",      "EW",   Anything, "UW"},
    {"J",      "EW",   Anything, "UW"},
    {"TH",     "EW",   Anything, "UW"},
    {"CH",     "EW",   Anything, "UW"},
    {"SH",     "EW",   Anything, "UW"},
    {Anything, "EW",   Anything, "YUw"},
    {Anything, "E",    "O",      "IY"},
    {"#:S",    "ES",   Nothing,  "IHz"},
    {"#:C",    "ES",   Nothing,  "IHz"},
    {"#:G",    "ES",   Nothing,  "IHz"},
    {"#:Z",    "ES",   Nothing,  "IHz"},
    {"#:X",    "ES",   Nothing,  "IHz"},
    {"#:J",    "ES",   Nothing,  "IHz"},
    {"#:CH",   "ES",   Nothing,  "IHz"},
    {"#:SH",   "ES",   Nothing,  "IHz"},
    {"#:",     "E",    "S ",     Silent},
    {"#:",     "ELY",  Nothing,  "lIY"},
    {Anything, "EFUL", Anything, "fUHl"},
    {Anything, "EE",   Anything, "IY"},
    {Anything, "EARN", Anything, "ERn"},
    {Nothing,  "EAR",  "^",      "ER"},
    {Anything, "EAD",  Anything, "EHd"},
    {"#:",     "EA",   Nothing,  "IYAX"},
    {Anything, "EA",   "SU",     "EH"},
    {Anything, "EA",   Anything, "IY"},
    {Anything, "EIGH", Anything, "EY"},
    {Anything, "EI",   Anything, "IY"},
    {Anything, "EY",   Anything, "IY"},
    {Anything, "EU",   Anything, "YUw"},
    {Anything, "E",    Anything, "EH"},
    END_OF_LIST,
};

// FULL gives fUHl: FUL takes three letters and the L list silences the second L. In CAREFUL this
// list is not reached, since EFUL in the E list takes the ending together with its E.
static const Rule F_rules[] = {
  /* left      match  right     output */
    {Anything, "FUL", Anything, "fUHl"},
    {Anything, "FF",  Anything, "f"},
    {Anything, "F",   Anything, "f"},
    END_OF_LIST,
};

// The rules above "G" before "+" are the exceptions that keep a hard g: GIFT by "I^", GET by GE
// before T, BEGIN by " B#". GIANT has a vowel after the I, so it misses "I^" and gets j.
static const Rule G_rules[] = {
  /* left      match    right     output */
    {Anything, "GIV",   Anything, "gIHv"},
    {Nothing,  "G",     "I^",     "g"},
    {Anything, "GE",    "T",      "gEH"},
    {"SU",     "GGES",  Anything, "gjEHs"},
    {Anything, "GG",    Anything, "g"},
    {" B#",    "G",     Anything, "g"},
    {Anything, "G",     "+",      "j"},
    {Anything, "GREAT", Anything, "grEYt"},
    {"#",      "GH",    Anything, Silent},
    {Anything, "G",     Anything, "g"},
    END_OF_LIST,
};

// An H that no vowel follows is silent. CH, PH, SH, TH and WH are normally taken whole by the list
// of their first letter. HAV gives HAVE an AE, where the A list would choose EY before V and a
// final E.
static const Rule H_rules[] = {
  /* left      match   right     output */
    {Nothing,  "HAV",  Anything, "HHAEv"},
    {Nothing,  "HERE", Anything, "HHIYr"},
    {Nothing,  "HOUR", Anything, "AWER"},
    {Anything, "HOW",  Anything, "HHAW"},
    {Anything, "H",    "#",      "HH"},
    {Anything, "H",    Anything, Silent},
    END_OF_LIST,
};

static const Rule I_rules[] = {
  /* left      match   right     output */
    {Nothing,  "IN",   Anything, "IHn"},
    {Nothing,  "I",    Nothing,  "AY"},
    {Anything, "IN",   "D",      "AYn"},
    {Anything, "IER",  Anything, "IYER"},
    {"#:R",    "IED",  Anything, "IYd"},
    {Anything, "IED",  Nothing,  "AYd"},
    {Anything, "IEN",  Anything, "IYEHn"},
    {Anything, "IE",   "T",      "AYEH"},
    {" :",     "I",    "%",      "AY"},
    {Anything, "I",    "%",      "IY"},
    {Anything, "I",    "^+:#",   "IH"},
    {Anything, "IR",   "#",      "AYr"},
    {Anything, "IZ",   "%",      "AYz"},
    {Anything, "IS",   "%",      "AYz"},
    {Anything, "I",    "D%",     "AY"},
    {"+^",     "I",    "^+",     "IH"},
    {Anything, "I",    "T%",     "AY"},
    {Anything, "I",    "^+",     "AY"},
    {Anything, "IR",   Anything, "ER"},
    {Anything, "IGH",  Anything, "AY"},
    {Anything, "ILD",  Anything, "AYld"},
    {Anything, "IGN",  Nothing,  "AYn"},
    {Anything, "IGN",  "^",      "AYn"},
    {Anything, "IGN",  "%",      "AYn"},
    {Anything, "IQUE", Anything, "IYk"},
    {Anything, "I",    Anything, "IH"},
    END_OF_LIST,
};

// J has one sound here, whatever stands around it.
static const Rule J_rules[] = {
  /* left      match  right     output */
    {Anything, "J",   Anything, "j"},
    END_OF_LIST,
};

// The N rule must come first, since the second rule fits every K.
static const Rule K_rules[] = {
  /* left      match  right     output */
    {Nothing,  "K",   "N",      Silent},
    {Anything, "K",   Anything, "k"},
    END_OF_LIST,
};

// A doubled L is spoken once because the second sees the first on its left, even when another list
// took that one: in BALL the A list takes AL as AOl, and the last L is silent.
static const Rule L_rules[] = {
  /* left      match   right     output */
    {Anything, "LO",   "C#",     "lOW"},
    {"L",      "L",    Anything, Silent},
    {Anything, "LEAD", Anything, "lIYd"},
    {Anything, "L",    Anything, "l"},
    END_OF_LIST,
};

// MOVE gives mUWv, its final E silent; the OV rule of the O list would give AHv.
static const Rule M_rules[] = {
  /* left      match  right     output */
    {Anything, "MOV", Anything, "mUWv"},
    {Anything, "M",   Anything, "m"},
    END_OF_LIST,
};

// NG keeps a spoken g before R or a vowel: FINGER gives fIHNGgER, RING gives rIHNG. NGL must stand
// before the plain NG, which would otherwise take SINGLE first and lose the g.
static const Rule N_rules[] = {
  /* left      match  right     output */
    {"E",      "NG",  "+",      "nj"},
    {Anything, "NG",  "R",      "NGg"},
    {Anything, "NG",  "#",      "NGg"},
    {Anything, "NGL", "%",      "NGgAXl"},
    {Anything, "NG",  Anything, "NG"},
    {Anything, "NK",  Anything, "NGk"},
    {Nothing,  "NOW", Nothing,  "nAW"},
    {Anything, "N",   Anything, "n"},
    END_OF_LIST,
};

// Longer spellings that begin with OU come before the bare one, and OUGHT before OUGH, or BOUGHT
// would get AHf instead of AOt. "H" with "S#" stands above OUS so that HOUSE gets AW and not AXs.
// "^%" gives HOPE its OW, whereas HOP reaches the last rule and gets AA. THROUGH and final THOUGH
// do not come here, because the T list takes them whole.
static const Rule O_rules[] = {
  /* left      match     right     output */
    {Anything, "OF",     Nothing,  "AXv"},
    {Anything, "OROUGH", Anything, "EROW"},
    {"#:",     "OR",     Nothing,  "ER"},
    {"#:",     "ORS",    Nothing,  "ERz"},
    {Anything, "OR",     Anything, "AOr"},
    {Nothing,  "ONE",    Anything, "wAHn"},
    {Anything, "OW",     Anything, "OW"},
    {Nothing,  "OVER",   Anything, "OWvER"},
    {Anything, "OV",     Anything, "AHv"},
    {Anything, "O",      "^%",     "OW"},
    {Anything, "O",      "^I#",    "OW"},
    {Anything, "OL",     "D",      "OWl"},
    {Anything, "OUGHT",  Anything, "AOt"},
    {Anything, "OUGH",   Anything, "AHf"},
    {Nothing,  "OU",     Anything, "AW"},
    {"H",      "OU",     "S#",     "AW"},
    {Anything, "OUS",    Anything, "AXs"},
    {Anything, "OUR",    Anything, "AOr"},
    {Anything, "OULD",   Anything, "UHd"},
    {"^",      "OU",     "^L",     "AH"},
    {Anything, "OUP",    Anything, "UWp"},
    {Anything, "OU",     Anything, "AW"},
    {Anything, "OY",     Anything, "OY"},
    {Anything, "OING",   Anything, "OWIHNG"},
    {Anything, "OI",     Anything, "OY"},
    {Anything, "OOR",    Anything, "AOr"},
    {Anything, "OOK",    Anything, "UHk"},
    {Anything, "OOD",    Anything, "UHd"},
    {Anything, "OO",     Anything, "UW"},
    {Anything, "O",      "E",      "OW"},
    {Anything, "O",      Nothing,  "OW"},
    {Anything, "OA",     Anything, "OW"},
    {Nothing,  "ONLY",   Anything, "OWnlIY"},
    {Nothing,  "ONCE",   Anything, "wAHns"},
    {Anything, "ON'T",   Anything, "OWnt"},
    {"C",      "O",      "N",      "AA"},
    {Anything, "O",      "NG",     "AO"},
    {"I",      "ON",     Anything, "AXn"},
    {"#:",     "ON",     Nothing,  "AXn"},
    {"#^",     "ON",     Anything, "AXn"},
    {Anything, "O",      "ST ",    "OW"},
    {Anything, "OF",     "^",      "AOf"},
    {Anything, "OTHER",  Anything, "AHDHER"},
    {Anything, "OSS",    Nothing,  "AOs"},
    {Anything, "O",      Anything, "AA"},
    END_OF_LIST,
};

// PUT at the end of a word gives pUHt, where the U list would choose AH before one final
// consonant. PP takes both letters and speaks one p.
static const Rule P_rules[] = {
  /* left      match   right     output */
    {Anything, "PH",   Anything, "f"},
    {Anything, "PEOP", Anything, "pIYp"},
    {Anything, "POW",  Anything, "pAW"},
    {Anything, "PUT",  Nothing,  "pUHt"},
    {Anything, "PP",   Anything, "p"},
    {Anything, "P",    Anything, "p"},
    END_OF_LIST,
};

// QU takes the U along, so the U list does not add a vowel: QUIT gives kwIHt.
static const Rule Q_rules[] = {
  /* left      match   right     output */
    {Anything, "QUAR", Anything, "kwAOr"},
    {Anything, "QU",   Anything, "kw"},
    {Anything, "Q",    Anything, "k"},
    END_OF_LIST,
};

// REPORT starts with rIY because P and O follow; in REST two consonants follow, so R is taken
// alone and the E list decides.
static const Rule R_rules[] = {
  /* left      match  right     output */
    {Nothing,  "RE",  "^#",     "rIY"},
    {Anything, "R",   Anything, "r"},
    END_OF_LIST,
};

// Of a double S the first is silent and the second is judged by its own context, so SSU must stand
// above that rule for ISSUE to get SHUW. At the end of a word the order decides the voicing: DOGS
// gets z after a voiced consonant, and BUS gets s only because "U" precedes " :#", which fits it
// too and gives HIS its z.
static const Rule S_rules[] = {
  /* left      match   right     output */
    {Anything, "SH",   Anything, "SH"},
    {"#",      "SION", Anything, "ZHAXn"},
    {Anything, "SOME", Anything, "sAHm"},
    {"#",      "SUR",  "#",      "ZHER"},
    {Anything, "SUR",  "#",      "SHER"},
    {"#",      "SU",   "#",      "ZHUW"},
    {"#",      "SSU",  "#",      "SHUW"},
    {"#",      "SED",  Nothing,  "zd"},
    {"#",      "S",    "#",      "z"},
    {Anything, "SAID", Anything, "sEHd"},
    {"^",      "SION", Anything, "SHAXn"},
    {Anything, "S",    "S",      Silent},
    {".",      "S",    Nothing,  "z"},
    {"#:.E",   "S",    Nothing,  "z"},
    {"U",      "S",    Nothing,  "s"},
    {" :#",    "S",    Nothing,  "z"},
    {Nothing,  "SCH",  Anything, "sk"},
    {Anything, "S",    "C+",     Silent},
    {"#",      "SM",   Anything, "zm"},
    {"#",      "SN",   "'",      "zAXn"},
    {Anything, "S",    Anything, "s"},
    END_OF_LIST,
};

// Words and stems spoken with DH must stand before the plain TH, which fits them all. TI before O
// takes the I, yet the O list still sees it on its left: NATION is n, EY, SH, then AXn for ON,
// which gives nEYSHAXn. TED matches DED in the D list: WANTED ends in tIHd.
static const Rule T_rules[] = {
  /* left      match      right     output */
    {Nothing,  "THE",     Nothing,  "DHAX"},
    {Anything, "TO",      Nothing,  "tUW"},
    {Anything, "THAT",    Nothing,  "DHAEt"},
    {Nothing,  "THIS",    Nothing,  "DHIHs"},
    {Nothing,  "THEY",    Anything, "DHEY"},
    {Nothing,  "THERE",   Anything, "DHEHr"},
    {Anything, "THER",    Anything, "DHER"},
    {Anything, "THEIR",   Anything, "DHEHr"},
    {Nothing,  "THAN",    Nothing,  "DHAEn"},
    {Nothing,  "THEM",    Nothing,  "DHEHm"},
    {Anything, "THESE",   Nothing,  "DHIYz"},
    {Nothing,  "THEN",    Anything, "DHEHn"},
    {Anything, "THROUGH", Anything, "THrUW"},
    {Anything, "THOSE",   Anything, "DHOWz"},
    {Anything, "THOUGH",  Nothing,  "DHOW"},
    {Nothing,  "THUS",    Anything, "DHAHs"},
    {Anything, "TH",      Anything, "TH"},
    {"#:",     "TED",     Nothing,  "tIHd"},
    {"S",      "TI",      "#N",     "CH"},
    {Anything, "TI",      "O",      "SH"},
    {Anything, "TI",      "A",      "SH"},
    {Anything, "TIEN",    Anything, "SHAXn"},
    {Anything, "TUR",     "#",      "CHER"},
    {Anything, "TU",      "A",      "CHUW"},
    {Nothing,  "TWO",     Anything, "tUW"},
    {Anything, "T",       Anything, "t"},
    END_OF_LIST,
};

// The three rules for U after G go from narrow to wide: GUESS is silent by " G", LEAGUE by the
// suffix E, and LANGUAGE reaches the last and gets w. "#N" must precede "N", so MENU ends in YUw
// while a word-initial N leads to UW. After the other listed consonants U is UW, as in RULE; MULE
// falls to YUw.
static const Rule U_rules[] = {
  /* left      match   right     output */
    {Nothing,  "UN",   "I",      "yUWn"},
    {Nothing,  "UN",   Anything, "AHn"},
    {Nothing,  "UPON", Anything, "AXpAOn"},
    {"T",      "UR",   "#",      "UHr"},
    {"S",      "UR",   "#",      "UHr"},
    {"R",      "UR",   "#",      "UHr"},
    {"D",      "UR",   "#",      "UHr"},
    {"L",      "UR",   "#",      "UHr"},
    {"Z",      "UR",   "#",      "UHr"},
    {"N",      "UR",   "#",      "UHr"},
    {"J",      "UR",   "#",      "UHr"},
    {"TH",     "UR",   "#",      "UHr"},
    {"CH",     "UR",   "#",      "UHr"},
    {"SH",     "UR",   "#",      "UHr"},
    {Anything, "UR",   "#",      "yUHr"},
    {Anything, "UR",   Anything, "ER"},
    {Anything, "U",    "^ ",     "AH"},
    {Anything, "U",    "^^",     "UH"},
    {Anything, "UY",   Anything, "AY"},
    {" G",     "U",    "#",      Silent},
    {"G",      "U",    "%",      Silent},
    {"G",      "U",    "#",      "w"},
    {"#N",     "U",    Anything, "YUw"},
    {"T",      "U",    Anything, "UW"},
    {"S",      "U",    Anything, "UW"},
    {"R",      "U",    Anything, "UW"},
    {"D",      "U",    Anything, "UW"},
    {"L",      "U",    Anything, "UW"},
    {"Z",      "U",    Anything, "UW"},
    {"N",      "U",    Anything, "UW"},
    {"J",      "U",    Anything, "UW"},
    {"TH",     "U",    Anything, "UW"},
    {"CH",     "U",    Anything, "UW"},
    {"SH",     "U",    Anything, "UW"},
    {Anything, "U",    Anything, "YUw"},
    END_OF_LIST,
};

static const Rule V_rules[] = {
  /* left      match   right     output */
    {Anything, "VIEW", Anything, "vYUw"},
    {Anything, "V",    Anything, "v"},
    END_OF_LIST,
};

// WHOL stands before WHO, and both before WH, which would fit them as well. WAS gives wAAz: the
// rule takes WA, and the S list still finds the vowel and the word start on its left.
static const Rule W_rules[] = {
  /* left      match   right     output */
    {Nothing,  "WERE", Anything, "wER"},
    {Anything, "WA",   "S",      "wAA"},
    {Anything, "WA",   "T",      "wAA"},
    {Anything, "WERE", Anything, "WHEHr"},
    {Anything, "WHAT", Anything, "WHAAt"},
    {Anything, "WHOL", Anything, "HHOWl"},
    {Anything, "WHO",  Anything, "HHUW"},
    {Anything, "WH",   Anything, "WH"},
    {Anything, "WAR",  Anything, "wAOr"},
    {Anything, "WOR",  "^",      "wER"},
    {Anything, "WR",   Anything, "r"},
    {Anything, "W",    Anything, "w"},
    END_OF_LIST,
};

// One letter may give two codes: ks is k, then s.
static const Rule X_rules[] = {
  /* left      match  right     output */
    {Nothing,  "XY",  Anything, "zAY"},
    {Anything, "X",   Anything, "ks"},
    END_OF_LIST,
};

// YOUNG must precede YOU, which also fits it. " :" marks a Y with no vowel before it: MY gets AY,
// while CITY falls to the last rule and gets IH.
static const Rule Y_rules[] = {
  /* left      match    right     output */
    {Anything, "YOUNG", Anything, "yAHNG"},
    {Nothing,  "YOU",   Anything, "yUW"},
    {Nothing,  "YES",   Anything, "yEHs"},
    {Nothing,  "Y",     Anything, "y"},
    {" :",     "Y",     Nothing,  "AY"},
    {" :",     "Y",     "#",      "AY"},
    {" :",     "Y",     "^+:#",   "IH"},
    {" :",     "Y",     "^#",     "AY"},
    {Anything, "Y",     Anything, "IH"},
    END_OF_LIST,
};

// There is no rule for a doubled Z, so each Z of BUZZ gives its own z.
static const Rule Z_rules[] = {
  /* left      match  right     output */
    {Anything, "Z",   Anything, "z"},
    END_OF_LIST,
};

#undef END_OF_LIST

// The rule count of each list, not counting its end mark.
static_assert(std::size(punct_rules) == 11 + 1);
// Each number is the rules plus the end mark, here 33 + 1. Adding or removing a rule stops the
// build until its count here and the 344 in the total below are changed too. A change of order
// passes these checks unnoticed, though order decides which rule applies.
static_assert(std::size(A_rules) == 33 + 1);
static_assert(std::size(B_rules) == 6 + 1);
static_assert(std::size(C_rules) == 11 + 1);
static_assert(std::size(D_rules) == 9 + 1);
static_assert(std::size(E_rules) == 48 + 1);
static_assert(std::size(F_rules) == 3 + 1);
static_assert(std::size(G_rules) == 10 + 1);
static_assert(std::size(H_rules) == 6 + 1);
static_assert(std::size(I_rules) == 26 + 1);
static_assert(std::size(J_rules) == 1 + 1);
static_assert(std::size(K_rules) == 2 + 1);
static_assert(std::size(L_rules) == 4 + 1);
static_assert(std::size(M_rules) == 2 + 1);
static_assert(std::size(N_rules) == 8 + 1);
static_assert(std::size(O_rules) == 45 + 1);
static_assert(std::size(P_rules) == 6 + 1);
static_assert(std::size(Q_rules) == 3 + 1);
static_assert(std::size(R_rules) == 2 + 1);
static_assert(std::size(S_rules) == 21 + 1);
static_assert(std::size(T_rules) == 26 + 1);
static_assert(std::size(U_rules) == 35 + 1);
static_assert(std::size(V_rules) == 2 + 1);
static_assert(std::size(W_rules) == 12 + 1);
static_assert(std::size(X_rules) == 2 + 1);
static_assert(std::size(Y_rules) == 9 + 1);
static_assert(std::size(Z_rules) == 1 + 1);

// ORDER RULES: entry 0 is punct_rules, used for every character that is not
// an upper-case letter; entries 1 to 26 are A_rules to Z_rules.
const Rule *const Rules[27] = {
    punct_rules,
    A_rules, B_rules, C_rules, D_rules, E_rules, F_rules,
    G_rules, H_rules, I_rules, J_rules, K_rules, L_rules,
    M_rules, N_rules, O_rules, P_rules, Q_rules, R_rules,
    S_rules, T_rules, U_rules, V_rules, W_rules, X_rules,
    Y_rules, Z_rules,
};

// The position in the array is the only link between a letter and its list: C is found at 'C' -
// 'A' + 1 = 3. Two swapped names would still compile and speak both letters by the wrong rules.
static_assert(std::size(Rules) == 27);

// 344 rules in all, and one end mark for each of the 27 lists.
static_assert(std::size(punct_rules) + std::size(A_rules) + std::size(B_rules) + std::size(C_rules) +
              std::size(D_rules) + std::size(E_rules) + std::size(F_rules) + std::size(G_rules) +
              std::size(H_rules) + std::size(I_rules) + std::size(J_rules) + std::size(K_rules) +
              std::size(L_rules) + std::size(M_rules) + std::size(N_rules) + std::size(O_rules) +
              std::size(P_rules) + std::size(Q_rules) + std::size(R_rules) + std::size(S_rules) +
              std::size(T_rules) + std::size(U_rules) + std::size(V_rules) + std::size(W_rules) +
              std::size(X_rules) + std::size(Y_rules) + std::size(Z_rules) ==
              344 + 27);
