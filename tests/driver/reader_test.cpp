// The look-ahead window, call by call: what it holds and how far into the
// input it has read.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "parse/chars.h"
#include "parse/textalk.h"
#include "tests/driver/harness.h"

using namespace std::string_literals;

namespace {

using Window = std::array<int, 4>;

struct Snapshot {
    Window window;
    long long read;  // bytes taken from the input so far
    bool operator==(const Snapshot &) const = default;
};

void PrintTo(const Snapshot &s, std::ostream *os)
{
    *os << "[" << s.window[0] << "," << s.window[1] << "," << s.window[2] << "," << s.window[3]
        << "] read " << s.read;
}

// Starts the window as the main loop does, then advances it until it holds
// only the end of input.
std::vector<Snapshot> walk(std::string input)
{
    std::vector<Snapshot> seen;
    const int in = harness::memory_file(input);
    input_from(in);
    Char = Char1 = Char2 = Char3 = '\n';
    for (int calls = 0; calls < 100; ++calls) {
        int result = new_char();
        EXPECT_EQ(result, Char);
        seen.push_back({{Char, Char1, Char2, Char3}, input_taken()});
        if (Char == -1)
            break;
    }
    close(in);
    return seen;
}

constexpr int NL = '\n', END = -1;

struct Case {
    const char *name;
    std::string input;
    std::vector<Snapshot> windows;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::vector<Case> Cases = {
    // nothing of "de" is read until the newline has been consumed
    {"two_lines",
     "ab\nde",
     {{{'a', 'b', NL, NL}, 3},
      {{'b', NL, NL, NL}, 3},
      {{NL, NL, NL, NL}, 3},
      {{'d', 'e', END, END}, 5},
      {{'e', END, END, END}, 5},
      {{END, END, END, END}, 5}}},
    {"long_line",
     "defghi\n",
     {{{'d', 'e', 'f', 'g'}, 4},
      {{'e', 'f', 'g', 'h'}, 5},
      {{'f', 'g', 'h', 'i'}, 6},
      {{'g', 'h', 'i', NL}, 7},
      {{'h', 'i', NL, NL}, 7},
      {{'i', NL, NL, NL}, 7},
      {{NL, NL, NL, NL}, 7},
      {{END, END, END, END}, 7}}},
    // the second newline is read only once the first has been consumed
    {"two_newlines",
     "\n\nx",
     {{{NL, NL, NL, NL}, 1}, {{NL, NL, NL, NL}, 2}, {{'x', END, END, END}, 3},
      {{END, END, END, END}, 3}}},
    {"empty", "", {{{END, END, END, END}, 0}}},
    {"no_final_newline", "ab", {{{'a', 'b', END, END}, 2}, {{'b', END, END, END}, 2},
                                {{END, END, END, END}, 2}}},
    // bytes are unsigned: 255 is a character, not the end
    {"high_bytes_and_nul",
     std::string("\xFF\0\x80", 3),
     {{{255, 0, 128, END}, 3}, {{0, 128, END, END}, 3}, {{128, END, END, END}, 3},
      {{END, END, END, END}, 3}}},
    {"stop_at_line_end",
     ".\nx",
     {{{'.', NL, NL, NL}, 2}, {{NL, NL, NL, NL}, 2}, {{'x', END, END, END}, 3},
      {{END, END, END, END}, 3}}},
};

class Reader : public testing::TestWithParam<Case> {};

TEST_P(Reader, WindowAfterEachCall) { EXPECT_EQ(walk(GetParam().input), GetParam().windows); }

INSTANTIATE_TEST_SUITE_P(Windows, Reader, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(Reader, AfterTheEndNothingMoreIsRead)
{
    const int in = harness::memory_file("a");
    input_from(in);
    Char = Char1 = Char2 = Char3 = '\n';
    new_char();
    new_char();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(new_char(), -1);
    EXPECT_EQ((Window{Char, Char1, Char2, Char3}), (Window{END, END, END, END}));
    close(in);
}

// A read error ends the input as its end does, and is kept for main.
TEST(Reader, ReadErrorEndsTheInput)
{
    const int in = open("/", O_RDONLY);  // a directory: opens, but cannot be read
    ASSERT_GE(in, 0);
    input_from(in);
    Char = Char1 = Char2 = Char3 = '\n';
    EXPECT_EQ(new_char(), -1);
    EXPECT_EQ((Window{Char, Char1, Char2, Char3}), (Window{END, END, END, END}));
    EXPECT_EQ(In_error, EISDIR);
    close(in);
    In_error = 0;
}

TEST(Reader, MakeupperFoldsOnlyAsciiLowerCase)
{
    const std::vector<std::pair<int, int>> cases = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'}, {'\'', '\''},
        {'5', '5'}, {-1, -1},   {0xE1, 0xE1}, {0xFF, 0xFF}, {0, 0},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(makeupper(in), out) << "makeupper(" << in << ")";
}

}  // namespace

// The input buffer holds what one read(2) gave, which may be any part of a
// line, down to one byte. However the input arrives, each handler must leave
// the same window and the same read position, and the program must write
// the same output.
namespace {

struct Trace {
    std::vector<Snapshot> after_each_handler;
    std::string out;
};

Trace trace(const std::string &text, bool buffered)
{
    Trace trace;
    const int in = harness::memory_file(text);
    input_from(in, buffered ? Input_room : 1);
    const int out = harness::memory_file();
    output_to(out);
    no_ultra = 1;
    verbose = 1;
    // the main loop, with a look at the window after every handler
    Char = Char1 = Char2 = Char3 = '\n';
    new_char();
    while (Char != -1) {
        if (is_digit(Char))
            have_number();
        else if (is_letter(Char) || Char == '\'')
            have_letter();
        else if (Char == '$' && is_digit(Char1))
            have_dollars();
        else
            have_special();
        trace.after_each_handler.push_back({{Char, Char1, Char2, Char3}, input_taken()});
    }
    flush_output();
    trace.out = harness::contents(out);
    close(in);
    close(out);
    return trace;
}

// Words of 1 to 20 characters, each followed by what may end a word: the
// end of the line or of the input a few characters on, punctuation, digits,
// a hyphen before a letter, bytes outside ASCII.
std::string word_ends()
{
    const std::vector<std::string> after = {
        " ",   "\n", "\r\n", ".\n", " \n",  "  \n", ".",   ". ",  "-a", "- ", "-\n", "'s ",
        "3 ",  "$",  "\xe9", "\0"s, ",a\n", "x\n",  "xy\n", "\t", "..",
    };
    std::string text;
    for (int length = 1; length <= 20; ++length)
        for (const std::string &end : after) {
            for (int i = 0; i < length; ++i)
                text += "abCdeFghijKlmnOpqrstUvwxyz'"[(length + i) % 27];
            text += end;
        }
    return text;
}

// Longer than the stream buffer, so that words straddle its refills.
std::string long_prose()
{
    const char *const words[] = {"the", "a", "Dr.", "well-known", "isn't", "supercalifragilistic",
                                 "x-ray", "MP3", "42nd", "$3.50", "of", "I", "seventeen"};
    std::string text;
    std::uint32_t seed = 7;
    while (text.size() < 70000) {
        seed = seed * 1103515245 + 12345;
        text += words[(seed >> 16) % std::size(words)];
        text += (seed >> 8) % 11 == 0 ? "\n" : " ";
    }
    return text;
}

struct Text {
    const char *name;
    std::string bytes;
};

void PrintTo(const Text &t, std::ostream *os) { *os << t.name; }

class BufferedWords : public testing::TestWithParam<Text> {};

TEST_P(BufferedWords, SameWindowPositionAndOutput)
{
    const Trace buffered = trace(GetParam().bytes, true);
    const Trace unbuffered = trace(GetParam().bytes, false);
    ASSERT_EQ(buffered.after_each_handler.size(), unbuffered.after_each_handler.size());
    for (std::size_t i = 0; i < buffered.after_each_handler.size(); ++i)
        ASSERT_EQ(buffered.after_each_handler[i], unbuffered.after_each_handler[i])
            << "after handler " << i;
    EXPECT_EQ(buffered.out, unbuffered.out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BufferedWords,
    testing::Values(Text{"word_ends", word_ends()}, Text{"long_prose", long_prose()},
                    Text{"no_final_newline", "a word of seventeen letters:abcdefghijklmnopq"},
                    Text{"word_at_the_very_end", std::string(40, ' ') + "abcdefghij"}),
    [](const testing::TestParamInfo<Text> &info) { return std::string(info.param.name); });

}  // namespace
