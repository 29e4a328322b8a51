// Cardinal and ordinal number words, spoken word by word as they are settled.
#include "saynum/saynum.h"

#include <iterator>

#include "parse/output.h"

// The cardinal words for 0 to 19.
static const char *const Cardinals[] = {
    "zIHrOW ",       /* 0 */
    "wAHn ",         /* 1 */
    "tUW ",          /* 2 */
    "THrIY ",        /* 3 */
    "fOWr ",         /* 4 */
    "fAYv ",         /* 5 */
    "sIHks ",        /* 6 */
    "sEHvAXn ",      /* 7 */
    "EYt ",          /* 8 */
    "nAYn ",         /* 9 */
    "tEHn ",         /* 10 */
    "IYlEHvAXn ",    /* 11 */
    "twEHlv ",       /* 12 */
    "THERtIYn ",     /* 13 */
    "fOWrtIYn ",     /* 14 */
    "fIHftIYn ",     /* 15 */
    "sIHkstIYn ",    /* 16 */
    "sEHvEHntIYn ",  /* 17 */
    "EYtIYn ",       /* 18 */
    "nAYntIYn ",     /* 19 */
};

// The tens words for 20 to 90: t tens at index t - 2.
static const char *const Twenties[] = {
    "twEHntIY ",    /* 20 */
    "THERtIY ",     /* 30 */
    "fAOrtIY ",     /* 40 */
    "fIHftIY ",     /* 50 */
    "sIHkstIY ",    /* 60 */
    "sEHvEHntIY ",  /* 70 */
    "EYtIY ",       /* 80 */
    "nAYntIY ",     /* 90 */
};

// The ordinal words for 0th to 19th; stored whole, not derived from Cardinals.
static const char *const Ordinals[] = {
    "zIHrOWEHTH ",     /* 0 */
    "fERst ",          /* 1 */
    "sEHkAHnd ",       /* 2 */
    "THERd ",          /* 3 */
    "fOWrTH ",         /* 4 */
    "fIHfTH ",         /* 5 */
    "sIHksTH ",        /* 6 */
    "sEHvEHnTH ",      /* 7 */
    "EYtTH ",          /* 8 */
    "nAYnTH ",         /* 9 */
    "tEHnTH ",         /* 10 */
    "IYlEHvEHnTH ",    /* 11 */
    "twEHlvTH ",       /* 12 */
    "THERtIYnTH ",     /* 13 */
    "fAOrtIYnTH ",     /* 14 */
    "fIHftIYnTH ",     /* 15 */
    "sIHkstIYnTH ",    /* 16 */
    "sEHvEHntIYnTH ",  /* 17 */
    "EYtIYnTH ",       /* 18 */
    "nAYntIYnTH ",     /* 19 */
};

// The ordinal tens words for 20th to 90th, indexed like Twenties.
static const char *const Ord_twenties[] = {
    "twEHntIYEHTH ",    /* 20 */
    "THERtIYEHTH ",     /* 30 */
    "fOWrtIYEHTH ",     /* 40 */
    "fIHftIYEHTH ",     /* 50 */
    "sIHkstIYEHTH ",    /* 60 */
    "sEHvEHntIYEHTH ",  /* 70 */
    "EYtIYEHTH ",       /* 80 */
    "nAYntIYEHTH ",     /* 90 */
};

static_assert(std::size(Cardinals) == 20);
static_assert(std::size(Twenties) == 8);
static_assert(std::size(Ordinals) == 20);
static_assert(std::size(Ord_twenties) == 8);

// A scale word and its multiplier, largest first. The ordinal form is used
// when nothing follows the scale word.
struct Scale {
    std::int32_t unit;
    const char *word;
    const char *ord_word;
};

static const Scale Scales[] = {
    {1000000000, "bIHlIYAXn ", "bIHlIYAXnTH "},
    {1000000,    "mIHlIYAXn ", "mIHlIYAXnTH "},
    {1000,       "THAWzAEnd ", "THAWzAEndTH "},
};

static const char Minus_cardinal[] = "mAYnAHs ";
static const char Minus_ordinal[] = "mAHnAXs ";
static const char Infinity[] = "IHnfIHnIHtIY ";
static const char Hundred[] = "HHAHndrEHd ";
static const char Hundredth[] = "HHAHndrEHdTH ";
static const char And[] = "AEnd ";

// One routine for both forms: with `ordinal` set, the last word takes its
// ordinal form. Multipliers of the scale words are always cardinal, and are
// below 1000, so the nesting is one level deep.
static void say_number(std::int32_t value, bool ordinal)
{
    if (value < 0) {
        outstring(ordinal ? Minus_ordinal : Minus_cardinal);
        // -2147483648 has no positive counterpart in 32 bits.
        if (value == INT32_MIN) {
            outstring(Infinity);
            return;
        }
        value = -value;
    }

    for (const Scale &scale : Scales) {
        // 1100 to 1999 are said in hundreds: eleven hundred, not one thousand
        // one hundred.
        if (scale.unit == 1000 && !(value >= 1000 && value <= 1099) && value < 2000)
            continue;
        if (value < scale.unit)
            continue;
        say_number(value / scale.unit, false);
        value %= scale.unit;
        if (value == 0) {
            outstring(ordinal ? scale.ord_word : scale.word);
            return;
        }
        outstring(scale.word);
        if (value < 100)
            outstring(And);
    }

    if (value >= 100) {
        outstring(Cardinals[value / 100]);
        value %= 100;
        if (value == 0) {
            outstring(ordinal ? Hundredth : Hundred);
            return;
        }
        outstring(Hundred);
    }

    if (value >= 20) {
        const int tens = (value - 20) / 10;
        value %= 10;
        if (value == 0) {
            outstring(ordinal ? Ord_twenties[tens] : Twenties[tens]);
            return;
        }
        outstring(Twenties[tens]);
    }

    outstring(ordinal ? Ordinals[value] : Cardinals[value]);
}

void say_cardinal(std::int32_t value)
{
    say_number(value, false);
}

void say_ordinal(std::int32_t value)
{
    say_number(value, true);
}
