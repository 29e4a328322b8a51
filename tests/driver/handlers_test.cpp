// The token handlers through the sequences of calls they make: each case
// names the calls it expects (say_cardinal(42), the name of a character, a
// fixed word ...), and the test compares what those calls say with what the
// main loop says for the input, string by string, empty strings included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/match.h"
#include "parse/output.h"
#include "parse/word_cache.h"
#include "saynum/saynum.h"
#include "spellwor/spellwor.h"
#include "tests/driver/harness.h"

namespace {

// One expected call, or a newline copied to the output.
struct Step {
    std::function<void()> speak;
    bool newline = false;
};

Step W(std::string word) { return {[word] { xlate_word(word.c_str()); }}; }
Step S(std::string word) { return {[word] { spell_word(word.c_str()); }}; }
Step C(std::int32_t n) { return {[n] { say_cardinal(n); }}; }
Step O(std::int32_t n) { return {[n] { say_ordinal(n); }}; }
Step A(int c) { return {[c] { say_ascii(c); }}; }
Step L(std::string s) { return {[s] { outstring(s.c_str()); }}; }
const Step newline{[] {}, true};

// The digits of `digits`, each named.
std::vector<Step> named(const std::string &digits)
{
    std::vector<Step> steps;
    for (char d : digits)
        steps.push_back(A(d));
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

harness::Said expected(const std::vector<Step> &steps)
{
    harness::Said said;
    for (const Step &step : steps) {
        if (step.newline) {
            said.out += '\n';
            continue;
        }
        harness::Said one = harness::listen(step.speak);
        said.calls.insert(said.calls.end(), one.calls.begin(), one.calls.end());
        said.out += one.out;
    }
    return said;
}

struct Case {
    const char *name;
    std::string input;
    std::vector<Step> calls;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::string point_word = "pOYnt ", dollar_word = "dAAlER ", dollars_word = "dAAlAArz ", and_word = "AAnd ",
                  cent_word = "sEHnt ", cents_word = "sEHnts ";

const std::string piece_of_126(126, 'K');

const std::vector<Case> word_cases = {
    {"two_words_and_newline", "Hello world\n", {W(" HELLO "), W(" WORLD "), newline}},
    {"apostrophe_inside", "don't", {W(" DON'T ")}},
    {"apostrophes_around", "'quoted'", {W(" 'QUOTED' ")}},
    {"lone_apostrophe", " ' ", {A('\'')}},
    {"one_letter_upper_cased", "a", {A('A')}},
    {"dr_expanded", "Dr. Smith", {W(" DOCTOR "), W(" SMITH ")}},
    {"mr_expanded", "mr. x", {W(" MISTER "), A('X')}},
    {"mrs_no_blank", "Mrs.Jones", {W(" MISSUS "), W(" JONES ")}},
    {"phd_spelled", "PhD.", {S(" PHD ")}},
    {"dr_without_stop", "Dr Smith", {W(" DR "), W(" SMITH ")}},
    {"other_word_keeps_stop", "etc.", {W(" ETC "), A('.')}},
    {"initials_named", "U.S.", {A('U'), A('.'), A('S'), A('.')}},
    {"word_before_digit_spelled", "MP3", {S(" MP "), C(3)}},
    {"letter_before_digit_spelled", "A4", {S(" A "), C(4)}},
    {"hyphen_skipped", "well-known", {W(" WELL "), W(" KNOWN ")}},
    {"hyphen_after_letter", "x-ray", {A('X'), W(" RAY ")}},
    {"hyphen_before_blank", "well- known", {W(" WELL "), A('-'), W(" KNOWN ")}},
    {"hyphen_before_digit", "well-5", {W(" WELL "), A('-'), C(5)}},
    {"hyphen_before_apostrophe", "well-'x", {W(" WELL "), A('-'), W(" 'X ")}},
    {"hyphen_at_line_end", "x-\ny", {A('X'), A('-'), newline, A('Y')}},
    {"abbrev_stop_at_line_end", "Dr.\nSmith", {W(" DOCTOR "), newline, W(" SMITH ")}},
    {"white_space_silent", "\t \r\v\f", {}},
    {"crlf_line", "hi\r\n", {W(" HI "), newline}},
    {"number_sign", "#", {A('#')}},
    {"dollar_before_blank", "$ ", {A('$')}},
    {"dollar_at_end", "$", {A('$')}},
    {"control_and_high_bytes", std::string("\0\x04\x80\xC1\xFF", 5),
     {A(0), A(4), A(0x80), A(0xC1), A(0xFF)}},
    {"newlines_kept", "\n\n.\n", {newline, newline, A('.'), newline}},
    {"word_of_127", piece_of_126 + "Q", {W(" " + piece_of_126 + " "), A('Q')}},
    {"word_of_126", piece_of_126, {W(" " + piece_of_126 + " "), W("  ")}},
    {"word_of_126_then_stop", piece_of_126 + ".", {W(" " + piece_of_126 + " "), W("  "), A('.')}},
    {"word_of_126_then_digit", piece_of_126 + "7", {W(" " + piece_of_126 + " "), S("  "), C(7)}},
    {"word_of_252_and_2", piece_of_126 + piece_of_126 + "ab",
     {W(" " + piece_of_126 + " "), W(" " + piece_of_126 + " "), W(" AB ")}},
};

const std::vector<Case> number_cases = {
    {"cardinal", "42", {C(42)}},
    {"leading_zeros", "007", {C(7)}},
    {"ordinals", "1st, 2nd, 3rd, 4th", {O(1), A(','), O(2), A(','), O(3), A(','), O(4)}},
    {"ordinals_by_last_digit", "21st 22nd 23rd 100th 0th", {O(21), O(22), O(23), O(100), O(0)}},
    {"ordinal_any_case", "1ST 1St", {O(1), O(1)}},
    {"eleventh_not_ordinal", "11th", {C(11), A('t'), A('h')}},
    {"teens_not_ordinal", "12th 13th 111th",
     {C(12), A('t'), A('h'), C(13), A('t'), A('h'), C(111), A('t'), A('h')}},
    {"teens_by_last_digit", "11st 12nd 13rd", {O(11), O(12), O(13)}},
    {"suffix_then_letter", "1sts", {C(1), A('s'), A('t'), A('s')}},
    {"suffix_then_digit", "1st2", {C(1), A('s'), A('t'), C(2)}},
    {"ordinal_then_stop", "1st.", {O(1), A('.')}},
    {"ordinal_then_apostrophe", "1st's", {O(1), W(" 'S ")}},
    {"suffix_not_across_line", "1s\nt", {C(1), A('s'), newline, A('T')}},
    {"decimal", "3.14", {C(3), L(point_word), A('1'), A('4')}},
    {"stop_without_digit", "3. ", {C(3), A('.')}},
    {"stop_at_line_end", "3.\n5", {C(3), A('.'), newline, C(5)}},
    {"trailing_letters_as_written", "10am", {C(10), A('a'), A('m')}},
    {"decimal_and_letters", "2.5kg", {C(2), L(point_word), A('5'), A('k'), A('g')}},
    {"comma_without_dollar", "1,000", {C(1), A(','), C(0)}},
    {"largest_fits", "2147483647", {C(2147483647)}},
    {"largest_fits_ordinal", "2147483647th", {O(2147483647)}},
    {"zeros_then_fits", "000000000000042", {C(42)}},
    {"ten_zeros", "0000000000", {C(0)}},
    {"ten_significant_fit", "00001000000000", {C(1000000000)}},
    // runs too large for 32 bits are named digit by digit
    {"just_too_large", "2147483648", named("2147483648")},
    {"wraps_to_zero", "4294967296", named("4294967296")},
    {"eleven_digits", "10000000000", named("10000000000")},
    {"zeros_kept_when_named", "00002147483648", named("00002147483648")},
    {"too_large_no_ordinal", "99999999999th", named("99999999999") + std::vector{A('t'), A('h')}},
    {"too_large_then_decimal", "12345678901.5x",
     named("12345678901") + std::vector{L(point_word), A('5'), A('x')}},
};

const std::vector<Case> money_cases = {
    {"dollars", "$5", {C(5), L(dollars_word)}},
    {"one_dollar", "$1", {C(1), L(dollar_word)}},
    {"zero_led_dollar", "$01", {C(1), L(dollar_word)}},
    {"commas_skipped", "$1,250", {C(1250), L(dollars_word)}},
    {"trailing_comma_consumed", "$5, and", {C(5), L(dollars_word), W(" AND ")}},
    {"cents", "$3.50", {C(3), L(dollars_word), L(and_word), C(50), L(cents_word)}},
    {"one_cent", "$1.01", {C(1), L(dollar_word), L(and_word), C(1), L(cent_word)}},
    {"zero_dollars", "$0.99", {C(0), L(dollars_word), L(and_word), C(99), L(cents_word)}},
    {"no_cents", "$2.00", {C(2), L(dollars_word)}},
    {"one_dollar_no_cents", "$1.00", {C(1), L(dollar_word)}},
    {"one_digit_after_point", "$1.5", {C(1), L(point_word), A('5'), L(dollars_word)}},
    {"three_digits_after_point", "$1.505", {C(1), L(point_word), A('5'), A('0'), A('5'), L(dollars_word)}},
    {"stop_without_digit", "$5. ", {C(5), L(dollars_word), A('.')}},
    {"blank_after_sign", "$ 5", {A('$'), C(5)}},
    {"cents_then_letter", "$1.50x", {C(1), L(dollar_word), L(and_word), C(50), L(cents_word), A('X')}},
    {"cents_not_across_line", "$1.5\n0", {C(1), L(point_word), A('5'), L(dollars_word), newline, C(0)}},
    {"too_large_plural", "$4294967297", named("4294967297") + std::vector{L(dollars_word)}},
    {"too_large_with_commas_and_cent", "$12,345,678,901.01",
     named("12345678901") + std::vector{L(dollars_word), L(and_word), C(1), L(cent_word)}},
    {"too_large_decimal", "$0,002,147,483,648.5",
     named("0002147483648") + std::vector{L(point_word), A('5'), L(dollars_word)}},
    {"zeros_then_one", "$00000000000001", {C(1), L(dollar_word)}},
};

class Handlers : public testing::TestWithParam<Case> {};

TEST_P(Handlers, SayWhatTheirCallsSay)
{
    const Case &c = GetParam();
    harness::Said want = expected(c.calls);
    harness::Said got = harness::translate(c.input);
    EXPECT_EQ(got.calls, want.calls);
    EXPECT_EQ(got.out, want.out);
}

std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Words, Handlers, testing::ValuesIn(word_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Numbers, Handlers, testing::ValuesIn(number_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Money, Handlers, testing::ValuesIn(money_cases), case_name);

// The fixed words are said by the handlers themselves, so they hold whatever
// the tables say.
TEST(Handlers, FixedWordsExactly)
{
    harness::Said got = harness::translate("$1.01 $2.5 $3.10");
    std::vector<std::string> fixed;
    for (const std::string &s : got.calls)
        if (s == dollar_word || s == dollars_word || s == and_word || s == cent_word || s == cents_word || s == point_word)
            fixed.push_back(s);
    EXPECT_EQ(fixed, (std::vector<std::string>{dollar_word, and_word, cent_word, point_word, dollars_word, dollars_word, and_word,
                                               cents_word}));
}

// A run of digits of any length is named digit by digit as it is read.
TEST(Handlers, MillionDigitRun)
{
    std::string digits(1000000, '7');
    digits[0] = '0';
    harness::Said got = harness::translate(digits + "th");
    harness::Said seven = harness::listen([] { say_ascii('7'); });
    harness::Said zero = harness::listen([] { say_ascii('0'); });
    harness::Said t = harness::listen([] { say_ascii('t'); });
    harness::Said h = harness::listen([] { say_ascii('h'); });
    std::string want = zero.out;
    for (std::size_t i = 1; i < digits.size(); ++i)
        want += seven.out;
    want += t.out + h.out;
    EXPECT_EQ(got.out, want);
}

TEST(Output, EmptyStringWritesNothingButIsSeen)
{
    harness::Said got = harness::listen([] {
        outstring("");
        outstring("AA ");
        outstring("");
        outchar('\n');
    });
    EXPECT_EQ(got.calls, (std::vector<std::string>{"", "AA ", ""}));
    EXPECT_EQ(got.out, "AA \n");
}

}  // namespace

// Words are said from a cache of what the rules said for them before. Said
// from the cache or by the rules, the output is the same, for words seen
// once or often, words that push others out of the cache, words that come
// back after so many new ones that the cache no longer knows it met them,
// long words that are never cached, and words that only differ in length.
// Words of one set told apart: tests/driver/word_cache_test.cpp.
namespace {

TEST(WordCache, SaysWhatTheRulesSay)
{
    std::uint32_t seed = 12345;
    auto random_words = [&seed](int count) {
        std::string words;
        for (int i = 0; i < count; ++i) {
            int n = 2 + static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 12;
            for (int k = 0; k < n; ++k)
                words += static_cast<char>(
                    "ETAOINSHRDLUCMWFGYPBVKJXQZ'"[((seed = seed * 1103515245 + 12345) >> 16) % 27]);
            words += i % 17 ? ' ' : '\n';
        }
        return words;
    };
    std::string text =
        "the one who knew the riding lively comic, the ONE's 'quoted' Dr. Smith Dr. Smith a a "
        "supercalifragilisticexpialidocious supercalifragilisticexpialidociousness ab abc abcd\n";
    // words met two and three times, learned and then found
    const std::string again = random_words(500);
    text += again + again + again;
    // enough distinct words to evict each other many times over
    text += random_words(60000);
    text += again + again;  // known to the cache, but met long ago
    text += text;           // and all of them a second time

    const std::string plain = harness::translate_quietly(text, false);
    EXPECT_EQ(harness::translate_quietly(text, true), plain);
    // the calls seen one by one, from the cache, match as well
    harness::Said tapped = harness::translate(text);
    EXPECT_EQ(tapped.out, plain);
}

}  // namespace
