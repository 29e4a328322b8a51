// Words through the rule matcher: the outputs handed to outstring, in order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "english/english.h"
#include "match/match.h"
#include "recorder.h"

namespace {

const std::string P = " ";  // Pause
const std::string S = "";   // Silent

struct WordCase {
    const char *word;
    Strings outputs;
};

class Matcher : public Recorder {};

TEST_F(Matcher, TranslatesWordsByFirstFit)
{
    const WordCase cases[] = {
        {"NATION", {"n", "EY", "SH", "AXn", P}},
        {"ACTION", {"AE", "k", "SH", "AXn", P}},
        {"THROUGH", {"THrUW", P}},
        {"XYLOPHONE", {"zAY", "l", "AA", "f", "OW", "n", S, P}},
        {"SUGGEST", {"s", "UH", "gjEHs", "t", P}},
        {"GUEST", {"g", S, "EH", "s", "t", P}},
        {"VISION", {"v", "IH", "ZHAXn", P}},
        {"UNIT", {"yUWn", "IH", "t", P}},
        {"UNDER", {"AHn", "d", "ER", P}},
        {"SCHOOL", {"sk", "UW", "l", P}},
        {"WRONG", {"r", "AO", "NG", P}},
        {"LAUGH", {"l", "AO", S, P}},
        {"WHOLE", {"HHOWl", S, P}},
        // The first rule that fits wins over the general TH rule.
        {"THE", {"DHAX", P}},
        // Nothing on the right: the match text must end the word.
        {"TO", {"tUW", P}},
        {"TOP", {"t", "AA", "p", P}},
        // Nothing on the left: the match text must begin the word.
        {"ONE", {"wAHn", P}},
        {"BONE", {"b", "OW", "n", S, P}},
        // " :" passes over every consonant back to the leading blank.
        {"MY", {"m", "AY", P}},
        {"SPRY", {"s", "p", "r", "AY", P}},
        {"STATE", {"s", "t", "EY", "t", S, P}},
        // The suffix symbol fits at ING, not at IC.
        {"COMING", {"kAHm", "IH", "NG", P}},
        {"COMIC", {"k", "AA", "m", "IH", "k", P}},
        {"RIDE", {"r", "AY", "d", S, P}},
        {"RIDING", {"r", "AY", "d", "IH", "NG", P}},
        {"HOPED", {"HH", "OW", "p", S, "d", P}},
        {"HOPES", {"HH", "OW", "p", S, "s", P}},
        {"HOPER", {"HH", "OW", "p", "ER", P}},
        {"LIVELY", {"l", "AY", "v", "lIY", P}},
        // The apostrophe selects the punctuation list, which takes 'S whole
        // after a vowel or a voiced consonant, and is silent alone.
        {"JOHN'S", {"j", "AA", S, "n", "z", P}},
        {"CAT'S", {"k", "AE", "t", S, "s", P}},
        {"KNIFE", {S, "n", "AY", "f", S, P}},
        {"WHO", {"HHUW", P}},
        {"DOCTOR", {"d", "AA", "k", "t", "ER", P}},
        {"HELLO", {"HH", "EH", "l", S, "OW", P}},
        {"", {P}},
        // A blank before an apostrophe is silent.
        {"'QUOTED'", {S, "kw", "OW", "t", "EH", "d", S, P}},
    };
    for (const WordCase &c : cases) {
        xlate_word(buffer(c.word).c_str());
        EXPECT_EQ(take(), c.outputs) << c.word;
    }
}

TEST_F(Matcher, EveryLetterAndTheApostropheFindARuleInAnyContext)
{
    testing::internal::CaptureStderr();
    for (char before : std::string(" AEKS'")) {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            for (char after : std::string(" AEIKNGR'")) {
                std::string word = " ";
                if (before != ' ')
                    word += before;
                word += letter;
                if (after != ' ')
                    word += after;
                xlate_word((word + " ").c_str());
            }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    take();
}

TEST_F(Matcher, ReportsAndSkipsACharacterNoListCovers)
{
    struct Case {
        const char *buffer;
        Strings outputs;
        const char *messages;
    };
    const Case cases[] = {
        {" A1B ", {"AE", "b", P}, "Error: Can't find rule for: '1' in \" A1B \"\n"},
        {" aT ", {"t", P}, "Error: Can't find rule for: 'a' in \" aT \"\n"},
        {" 7 ", {P}, "Error: Can't find rule for: '7' in \" 7 \"\n"},
        {" X;Y ", {"ks", "IH", P},
         "Error: Can't find rule for: ';' in \" X;Y \"\n"},
        {" ab ", {P},
         "Error: Can't find rule for: 'a' in \" ab \"\n"
         "Error: Can't find rule for: 'b' in \" ab \"\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        xlate_word(c.buffer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages) << c.buffer;
        EXPECT_EQ(take(), c.outputs) << c.buffer;
    }
}

TEST_F(Matcher, FindRuleReturnsThePositionPastTheMatch)
{
    const char *word = " THROUGH ";
    EXPECT_EQ(find_rule(word, 1, Rules['T' - 'A' + 1]), 8);
    EXPECT_EQ(find_rule(word, 8, Rules[0]), 9);
    EXPECT_EQ(take(), (Strings{"THrUW", P}));
}

TEST_F(Matcher, FindRuleWithNoFittingRuleReportsAndMovesOne)
{
    static const Rule only_x[] = {{Anything, "X", Anything, "ks"}, {Anything, nullptr, Anything, Silent}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_rule(" AB ", 1, only_x), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Can't find rule for: 'A' in \" AB \"\n");
    EXPECT_TRUE(take().empty());
}

TEST_F(Matcher, FindRuleOnAListOfItsOwnStopsAtItsEndMark)
{
    // The second list stands right behind the first in the array; the search
    // of the first must not run on into it.
    static const Rule lists[] = {{Anything, "Q", Anything, "k"},
                                 {Anything, nullptr, Anything, Silent},
                                 {Anything, "A", Anything, "AE"},
                                 {Anything, nullptr, Anything, Silent}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_rule(" A ", 1, lists), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Can't find rule for: 'A' in \" A \"\n");
    EXPECT_EQ(find_rule(" A ", 1, lists + 2), 2);
    EXPECT_EQ(take(), Strings{"AE"});
}

TEST_F(Matcher, InvalidPatternCharactersAreReportedAndDoNotFit)
{
    static const Rule bad[] = {
        {"%", "A", Anything, "AA"},   // "%" is no left symbol
        {"*", "A", "*", "AO"},        // both bad: only the left one is told
        {Anything, "A", "@", "AH"},
        {Anything, "A", Anything, "AE"},
        {Anything, nullptr, Anything, Silent},
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_rule(" A ", 1, bad), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Bad char in left rule: '%'\n"
              "Bad char in left rule: '*'\n"
              "Bad char in right rule:'@'\n");
    EXPECT_EQ(take(), Strings{"AE"});
}

// Strings that are no proper word buffer: too short, or without the leading
// blank that stops every left scan. They are read only within their bounds
// (the sanitizer build checks that), and what no rule covers is reported.
TEST_F(Matcher, StringsWithoutTheBlanksAreReadWithinTheirBounds)
{
    struct Case {
        const char *text;
        Strings outputs;
    };
    const Case cases[] = {
        {"", {}},
        {" ", {}},
        {"X", {}},
        // The first S stands where the blank belongs. For the E, ":" runs
        // over both S to the start, where neither "#" nor the blank of " :"
        // finds anything: the E is spoken by the last rule of its list.
        {"SSE ", {"s", "EH", P}},
        {"AGE", {"j", "EH"}},
    };
    for (const Case &c : cases) {
        // An allocation of exactly the string's size, so that any read
        // outside it is caught.
        const std::size_t size = std::strlen(c.text) + 1;
        std::unique_ptr<char[]> text(new char[size]);
        std::memcpy(text.get(), c.text, size);
        xlate_word(text.get());
        EXPECT_EQ(take(), c.outputs) << '"' << c.text << '"';
    }

    // find_rule at the start of the buffer and on its NUL.
    const char exact[] = {' ', 'A', ' ', '\0'};
    std::unique_ptr<char[]> text(new char[sizeof exact]);
    std::memcpy(text.get(), exact, sizeof exact);
    EXPECT_EQ(find_rule(text.get(), 0, Rules[0]), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_rule(text.get(), 3, Rules[0]), 4);
    const char message[] = "Error: Can't find rule for: '\0' in \" A \"\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(message, sizeof message - 1));
    EXPECT_EQ(take(), Strings{P});
}

TEST(CharacterClasses, VowelsAndConsonantsAreUpperCaseOnly)
{
    for (int c = -128; c < 128; ++c) {
        const char chr = static_cast<char>(c);
        const bool upper = chr >= 'A' && chr <= 'Z';
        const bool vowel = chr == 'A' || chr == 'E' || chr == 'I' || chr == 'O' || chr == 'U';
        EXPECT_EQ(isvowel(chr), vowel ? 1 : 0) << c;
        EXPECT_EQ(isconsonant(chr), upper && !vowel ? 1 : 0) << c;
    }
}

// Context patterns tested alone. The context pointer stands next to the match
// text: for a left pattern on the character before it, for a right pattern on
// the character after it.
struct ContextCase {
    const char *pattern;
    const char *word;  // a word buffer
    int at;            // the context position in it
    int fits;
};

TEST(ContextPatterns, LeftPatternsReadOutwardsFromTheMatch)
{
    const ContextCase cases[] = {
        {"", " A ", 0, 1},
        {" ", " A ", 0, 1},          // the match begins the word
        {" ", " BA ", 1, 0},
        {"#", " BA ", 2, 1},         // one vowel
        {"#", " BAA ", 3, 1},        // a run of vowels
        {"#", " AB ", 2, 0},
        {"#:", " STATE ", 4, 1},     // consonants, then a vowel
        {"#:", " STRT ", 3, 0},
        {" :", " SPR ", 3, 1},       // only consonants back to the start
        {" :", " ", 0, 1},           // zero consonants
        {" :", " ASP ", 3, 0},
        {"^", " B ", 1, 1},
        {"^", " Y ", 1, 1},          // Y is a consonant
        {"^", " A ", 1, 0},
        {"^", " ' ", 1, 0},
        {".", " D ", 1, 1},
        {".", " T ", 1, 0},
        {"+", " Y ", 1, 1},
        {"+", " A ", 1, 0},
        {"#:.E", " ROBE ", 4, 1},    // E, a voiced consonant, then vowels
        {"#:.E", " ROPE ", 4, 0},
        {" B#", " BAA ", 3, 1},
        {" B#", " ABAA ", 4, 0},
        {"TH", " TH ", 2, 1},
        {"TH", " SH ", 2, 0},
        {"#^", " AB ", 2, 1},
    };
    for (const ContextCase &c : cases)
        EXPECT_EQ(leftmatch(c.pattern, c.word + c.at), c.fits) << '"' << c.pattern << "\" in \"" << c.word << "\" at " << c.at;
}

TEST(ContextPatterns, RightPatternsAndTheSuffixSymbol)
{
    const ContextCase cases[] = {
        {"", " ", 0, 1},
        {" ", " A ", 2, 1},          // the match ends the word
        {" ", " AB ", 2, 0},
        {"#", " AOU ", 1, 1},
        {"#", " B ", 1, 0},
        {"^+:#", " BEDA ", 1, 1},
        {"^+:#", " BED ", 1, 0},
        {":", " ", 1, 1},            // at the NUL, zero consonants fit
        {"^+ ", " BE ", 1, 1},
        {"^+ ", " BEE ", 1, 0},
        {"%", " E ", 1, 1},          // E
        {"%", " ER ", 1, 1},
        {"%", " ES ", 1, 1},
        {"%", " ED ", 1, 1},
        {"%", " ELY ", 1, 1},
        {"%", " ING ", 1, 1},
        {"%", " IN ", 1, 0},
        {"%", " IC ", 1, 0},
        {"%", " A ", 1, 0},
        {"% ", " ELY ", 1, 1},       // ELY taken whole
        {"% ", " ER ", 1, 1},
        {"% ", " EL ", 1, 0},        // E alone; L is next
        {"%L", " EL ", 1, 1},
        {"%Y", " ELY ", 1, 0},       // ELY is the longest suffix there
        {"% ", " INGS ", 1, 0},
        {"D%", " DING ", 1, 1},
        {"T%", " TE ", 1, 1},
        {"C+", " CE ", 1, 1},
        {"'", " ' ", 1, 1},
    };
    for (const ContextCase &c : cases)
        EXPECT_EQ(rightmatch(c.pattern, c.word + c.at), c.fits) << '"' << c.pattern << "\" in \"" << c.word << "\" at " << c.at;
}

}  // namespace
