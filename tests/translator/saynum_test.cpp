// Numbers as cardinal and ordinal words, one outstring call per word.
#include <gtest/gtest.h>

#include <cstdint>

#include "recorder.h"
#include "saynum/saynum.h"

namespace {

// A value with the words expected in both forms. Each string stands for one outstring call,
// trailing blank included, so a comparison checks how the output is divided as well as its text.
struct NumberCase {
    std::int32_t value;
    Strings cardinal;
    Strings ordinal;
};

class NumberWords : public Recorder {
protected:
    // take empties the record, so calling it after each form keeps the cardinal's words out of the
    // ordinal's comparison.
    void check(const NumberCase &c)
    {
        say_cardinal(c.value);
        EXPECT_EQ(take(), c.cardinal) << "cardinal " << c.value;
        say_ordinal(c.value);
        EXPECT_EQ(take(), c.ordinal) << "ordinal " << c.value;
    }
};

TEST_F(NumberWords, SmallNumbersAndHundreds)
{
    // An ordinal is not always the cardinal with an ending added: 14 is "fOWrtIYn " but
    // "fAOrtIYnTH ", and 40 has the two vowels the other way round. In compounds such as 42 the
    // tens keep their cardinal form and only the last word changes.
    const NumberCase cases[] = {
        {0, {"zIHrOW "}, {"zIHrOWEHTH "}},
        {7, {"sEHvAXn "}, {"sEHvEHnTH "}},
        {13, {"THERtIYn "}, {"THERtIYnTH "}},
        {14, {"fOWrtIYn "}, {"fAOrtIYnTH "}},
        {19, {"nAYntIYn "}, {"nAYntIYnTH "}},
        {20, {"twEHntIY "}, {"twEHntIYEHTH "}},
        {21, {"twEHntIY ", "wAHn "}, {"twEHntIY ", "fERst "}},
        {40, {"fAOrtIY "}, {"fOWrtIYEHTH "}},
        {42, {"fAOrtIY ", "tUW "}, {"fAOrtIY ", "sEHkAHnd "}},
        {90, {"nAYntIY "}, {"nAYntIYEHTH "}},
        {100, {"wAHn ", "HHAHndrEHd "}, {"wAHn ", "HHAHndrEHdTH "}},
        // No "and" ever follows hundred.
        {101, {"wAHn ", "HHAHndrEHd ", "wAHn "}, {"wAHn ", "HHAHndrEHd ", "fERst "}},
        {110, {"wAHn ", "HHAHndrEHd ", "tEHn "}, {"wAHn ", "HHAHndrEHd ", "tEHnTH "}},
        {999, {"nAYn ", "HHAHndrEHd ", "nAYntIY ", "nAYn "}, {"nAYn ", "HHAHndrEHd ", "nAYntIY ", "nAYnTH "}},
    };
    for (const NumberCase &c : cases)
        check(c);
}

TEST_F(NumberWords, ThousandsAndTheElevenHundredsSplit)
{
    // The rows stand on both sides of each limit: 1099 is one thousand and ninety nine, 1100
    // eleven hundred, 1999 nineteen hundred ninety nine, and 2000 is back to thousands.
    const NumberCase cases[] = {
        {1000, {"wAHn ", "THAWzAEnd "}, {"wAHn ", "THAWzAEndTH "}},
        {1001, {"wAHn ", "THAWzAEnd ", "AEnd ", "wAHn "}, {"wAHn ", "THAWzAEnd ", "AEnd ", "fERst "}},
        {1050, {"wAHn ", "THAWzAEnd ", "AEnd ", "fIHftIY "}, {"wAHn ", "THAWzAEnd ", "AEnd ", "fIHftIYEHTH "}},
        {1099, {"wAHn ", "THAWzAEnd ", "AEnd ", "nAYntIY ", "nAYn "},
         {"wAHn ", "THAWzAEnd ", "AEnd ", "nAYntIY ", "nAYnTH "}},
        // From 1100 to 1999 in hundreds.
        {1100, {"IYlEHvAXn ", "HHAHndrEHd "}, {"IYlEHvAXn ", "HHAHndrEHdTH "}},
        {1500, {"fIHftIYn ", "HHAHndrEHd "}, {"fIHftIYn ", "HHAHndrEHdTH "}},
        {1999, {"nAYntIYn ", "HHAHndrEHd ", "nAYntIY ", "nAYn "},
         {"nAYntIYn ", "HHAHndrEHd ", "nAYntIY ", "nAYnTH "}},
        {2000, {"tUW ", "THAWzAEnd "}, {"tUW ", "THAWzAEndTH "}},
        {2001, {"tUW ", "THAWzAEnd ", "AEnd ", "wAHn "}, {"tUW ", "THAWzAEnd ", "AEnd ", "fERst "}},
        // "and" only for a remainder of 1 to 99.
        {2100, {"tUW ", "THAWzAEnd ", "wAHn ", "HHAHndrEHd "}, {"tUW ", "THAWzAEnd ", "wAHn ", "HHAHndrEHdTH "}},
        {100000, {"wAHn ", "HHAHndrEHd ", "THAWzAEnd "}, {"wAHn ", "HHAHndrEHd ", "THAWzAEndTH "}},
    };
    for (const NumberCase &c : cases)
        check(c);
}

TEST_F(NumberWords, MillionsAndBillions)
{
    // The words of 2147483647: 2 billion, 147 million, 483 thousand, 647. No "and" comes before
    // the last group, because 647 is above 99.
    const Strings max = {"tUW ",  "bIHlIYAXn ", "wAHn ",       "HHAHndrEHd ", "fAOrtIY ",    "sEHvAXn ",
                         "mIHlIYAXn ", "fOWr ", "HHAHndrEHd ", "EYtIY ",      "THrIY ",      "THAWzAEnd ",
                         "sIHks ", "HHAHndrEHd ", "fAOrtIY ",   "sEHvAXn "};
    Strings max_ordinal = max;
    max_ordinal.back() = "sEHvEHnTH ";
    // What remains below the millions follows the same rules as a number of its own: 5001500
    // leaves 1500, spoken as fifteen hundred, while 5001000 leaves one thousand. The "and" again
    // needs a remainder of 1 to 99, so 1000001 has it and 1000100 does not.
    const NumberCase cases[] = {
        {1000000, {"wAHn ", "mIHlIYAXn "}, {"wAHn ", "mIHlIYAXnTH "}},
        {1000001, {"wAHn ", "mIHlIYAXn ", "AEnd ", "wAHn "}, {"wAHn ", "mIHlIYAXn ", "AEnd ", "fERst "}},
        {1000100, {"wAHn ", "mIHlIYAXn ", "wAHn ", "HHAHndrEHd "}, {"wAHn ", "mIHlIYAXn ", "wAHn ", "HHAHndrEHdTH "}},
        {2000003, {"tUW ", "mIHlIYAXn ", "AEnd ", "THrIY "}, {"tUW ", "mIHlIYAXn ", "AEnd ", "THERd "}},
        {5001000, {"fAYv ", "mIHlIYAXn ", "wAHn ", "THAWzAEnd "}, {"fAYv ", "mIHlIYAXn ", "wAHn ", "THAWzAEndTH "}},
        {5001500, {"fAYv ", "mIHlIYAXn ", "fIHftIYn ", "HHAHndrEHd "},
         {"fAYv ", "mIHlIYAXn ", "fIHftIYn ", "HHAHndrEHdTH "}},
        {1000000000, {"wAHn ", "bIHlIYAXn "}, {"wAHn ", "bIHlIYAXnTH "}},
        {1000000099, {"wAHn ", "bIHlIYAXn ", "AEnd ", "nAYntIY ", "nAYn "},
         {"wAHn ", "bIHlIYAXn ", "AEnd ", "nAYntIY ", "nAYnTH "}},
        {2000001999, {"tUW ", "bIHlIYAXn ", "nAYntIYn ", "HHAHndrEHd ", "nAYntIY ", "nAYn "},
         {"tUW ", "bIHlIYAXn ", "nAYntIYn ", "HHAHndrEHd ", "nAYntIY ", "nAYnTH "}},
        {2147483647, max, max_ordinal},
    };
    for (const NumberCase &c : cases)
        check(c);
}

TEST_F(NumberWords, NegativeNumbersAndTheOneWithoutAPositiveCounterpart)
{
    Strings almost_min = {"mAYnAHs "};
    const Strings magnitude = {"tUW ",  "bIHlIYAXn ", "wAHn ",       "HHAHndrEHd ", "fAOrtIY ",    "sEHvAXn ",
                               "mIHlIYAXn ", "fOWr ", "HHAHndrEHd ", "EYtIY ",      "THrIY ",      "THAWzAEnd ",
                               "sIHks ", "HHAHndrEHd ", "fAOrtIY ",   "sEHvAXn "};
    almost_min.insert(almost_min.end(), magnitude.begin(), magnitude.end());
    Strings almost_min_ordinal = almost_min;
    // The word for the sign differs between the two forms as well, so a negative ordinal replaces
    // both ends of the cardinal's list.
    almost_min_ordinal.front() = "mAHnAXs ";
    almost_min_ordinal.back() = "sEHvEHnTH ";
    // The magnitude of INT32_MIN is 2147483648, one more than an int32_t can hold. It is expected
    // as a fixed word after the sign, the same in both forms, and -2147483647 is the lowest value
    // spelled out in full.
    const NumberCase cases[] = {
        {-1, {"mAYnAHs ", "wAHn "}, {"mAHnAXs ", "fERst "}},
        {-5, {"mAYnAHs ", "fAYv "}, {"mAHnAXs ", "fIHfTH "}},
        {-2147483647, almost_min, almost_min_ordinal},
        {INT32_MIN, {"mAYnAHs ", "IHnfIHnIHtIY "}, {"mAHnAXs ", "IHnfIHnIHtIY "}},
    };
    for (const NumberCase &c : cases)
        check(c);
}

// Every value has exactly one word in ordinal form, the last, and the words
// of an ordinal are those of the cardinal up to the last one.
TEST_F(NumberWords, OrdinalsDifferFromCardinalsOnlyInTheLastWord)
{
    // A step of 37 shares no factor with 10, so the values run through all endings of three
    // digits; the last one reached is 999999. Negative values stay out, since their first word
    // differs too.
    for (std::int32_t value = 0; value < 1000000; value += 37) {
        say_cardinal(value);
        const Strings cardinal = take();
        say_ordinal(value);
        const Strings ordinal = take();
        // Equal sizes must be certain before the loop, which uses positions in cardinal to index
        // ordinal.
        ASSERT_EQ(cardinal.size(), ordinal.size()) << value;
        // Stops before the last word. Written as i + 1 < size because size() - 1 would wrap around
        // for an empty list.
        for (std::size_t i = 0; i + 1 < cardinal.size(); ++i)
            ASSERT_EQ(cardinal[i], ordinal[i]) << value;
        ASSERT_NE(cardinal.back(), ordinal.back()) << value;
        for (const std::string &word : ordinal)
            ASSERT_EQ(word.back(), ' ') << value;
    }
}

}  // namespace
