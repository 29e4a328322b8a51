// The look-ahead window, call by call: what it holds and how far into the
// input it has read.
#include <gtest/gtest.h>

#include <array>
#include <optional>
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
#include "parse/out_buffer.h"
#include "parse/scanner.h"
#include "parse/word_cache.h"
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

constexpr int nl = '\n', eof = -1;

struct Case {
    const char *name;
    std::string input;
    std::vector<Snapshot> windows;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::vector<Case> window_cases = {
    // nothing of "de" is read until the newline has been consumed
    {"two_lines",
     "ab\nde",
     {{{'a', 'b', nl, nl}, 3},
      {{'b', nl, nl, nl}, 3},
      {{nl, nl, nl, nl}, 3},
      {{'d', 'e', eof, eof}, 5},
      {{'e', eof, eof, eof}, 5},
      {{eof, eof, eof, eof}, 5}}},
    {"long_line",
     "defghi\n",
     {{{'d', 'e', 'f', 'g'}, 4},
      {{'e', 'f', 'g', 'h'}, 5},
      {{'f', 'g', 'h', 'i'}, 6},
      {{'g', 'h', 'i', nl}, 7},
      {{'h', 'i', nl, nl}, 7},
      {{'i', nl, nl, nl}, 7},
      {{nl, nl, nl, nl}, 7},
      {{eof, eof, eof, eof}, 7}}},
    // the second newline is read only once the first has been consumed
    {"two_newlines",
     "\n\nx",
     {{{nl, nl, nl, nl}, 1}, {{nl, nl, nl, nl}, 2}, {{'x', eof, eof, eof}, 3},
      {{eof, eof, eof, eof}, 3}}},
    {"empty", "", {{{eof, eof, eof, eof}, 0}}},
    {"no_final_newline", "ab", {{{'a', 'b', eof, eof}, 2}, {{'b', eof, eof, eof}, 2},
                                {{eof, eof, eof, eof}, 2}}},
    // bytes are unsigned: 255 is a character, not the end
    {"high_bytes_and_nul",
     std::string("\xFF\0\x80", 3),
     {{{255, 0, 128, eof}, 3}, {{0, 128, eof, eof}, 3}, {{128, eof, eof, eof}, 3},
      {{eof, eof, eof, eof}, 3}}},
    {"stop_at_line_end",
     ".\nx",
     {{{'.', nl, nl, nl}, 2}, {{nl, nl, nl, nl}, 2}, {{'x', eof, eof, eof}, 3},
      {{eof, eof, eof, eof}, 3}}},
};

class Reader : public testing::TestWithParam<Case> {};

TEST_P(Reader, WindowAfterEachCall) { EXPECT_EQ(walk(GetParam().input), GetParam().windows); }

INSTANTIATE_TEST_SUITE_P(Windows, Reader, testing::ValuesIn(window_cases),
                         [](const testing::TestParamInfo<Case> &param_info) { return param_info.param.name; });

TEST(Reader, AfterTheEndNothingMoreIsRead)
{
    const int in = harness::memory_file("a");
    input_from(in);
    Char = Char1 = Char2 = Char3 = '\n';
    new_char();
    new_char();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(new_char(), -1);
    EXPECT_EQ((Window{Char, Char1, Char2, Char3}), (Window{eof, eof, eof, eof}));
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
    EXPECT_EQ((Window{Char, Char1, Char2, Char3}), (Window{eof, eof, eof, eof}));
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
// line, down to one byte. However the input arrives, the main loop must see
// the same window and the same read position whenever a string is said,
// and the program must write the same output.
namespace {

struct Trace {
    std::vector<Snapshot> at_each_string;
    std::string out;
};

// The window and the read position at every outstring call.
struct WindowTap : OutstringListener {
    std::vector<Snapshot> seen;
    void heard(const char *, std::size_t) override { seen.push_back({{Char, Char1, Char2, Char3}, input_taken()}); }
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
    {
        WindowTap tap;
        xlate_file();
        trace.at_each_string = std::move(tap.seen);
    }
    trace.at_each_string.push_back({{Char, Char1, Char2, Char3}, input_taken()});  // and at the end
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
    ASSERT_EQ(buffered.at_each_string.size(), unbuffered.at_each_string.size());
    for (std::size_t i = 0; i < buffered.at_each_string.size(); ++i)
        ASSERT_EQ(buffered.at_each_string[i], unbuffered.at_each_string[i]) << "at string " << i;
    EXPECT_EQ(buffered.out, unbuffered.out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BufferedWords,
    testing::Values(Text{"word_ends", word_ends()}, Text{"long_prose", long_prose()},
                    Text{"no_final_newline", "a word of seventeen letters:abcdefghijklmnopq"},
                    Text{"word_at_the_very_end", std::string(40, ' ') + "abcdefghij"}),
    [](const testing::TestParamInfo<Text> &param_info) { return std::string(param_info.param.name); });

}  // namespace

// A run of plain text is taken straight from the input buffer, with the
// window moved once at the run's end. Every place a run stops must be a
// place the handlers stop at one by one, with the same window, the same
// bytes read and the same output so far; the whole output must be the
// same too. The handlers alone are what the run gives way to with the word
// cache off.
namespace {

struct Step {
    Snapshot at;
    std::size_t out;  // bytes written and buffered so far
    bool operator==(const Step &) const = default;
};

void PrintTo(const Step &s, std::ostream *os)
{
    PrintTo(s.at, os);
    *os << ", " << s.out << " bytes out";
}

struct Steps {
    std::vector<Step> after_runs;  // with the word cache on
    std::vector<Step> handlers;      // with it off: after every handler
    std::string out, plain_out;
};

// read_size 0: the text is read from memory, from a copy of its own size
// (which AddressSanitizer keeps every read within).
Steps steps(const std::string &text, std::size_t read_size)
{
    Steps steps;
    for (const bool cache : {true, false}) {
        const int in = harness::memory_file(text);
        const int out = harness::memory_file();
        input_from(in, read_size);
        const std::vector<char> copy(text.begin(), text.end());
        std::optional<InputFromMemory> memory;
        if (read_size == 0)
            memory.emplace(copy.data(), copy.size());
        output_to(out);
        no_ultra = 1;
        verbose = 1;
        use_word_cache(cache);
        // The output only grows: with the same whole output, the same size
        // at a step is the same output so far.
        auto now = [&] {
            return Step{{{Char, Char1, Char2, Char3}, input_taken()},
                        static_cast<std::size_t>(lseek(out, 0, SEEK_END)) + Output.used};
        };
        Char = Char1 = Char2 = Char3 = '\n';
        new_char();
        while (Char != -1) {
            if (!is_digit(Char) && have_plain_run()) {
                EXPECT_TRUE(cache) << "a run with the word cache off";
                steps.after_runs.push_back(now());
                continue;
            }
            have_token();
            if (!cache)
                steps.handlers.push_back(now());
        }
        memory.reset();
        flush_output();
        (cache ? steps.out : steps.plain_out) = harness::contents(out);
        close(in);
        close(out);
    }
    use_word_cache(true);
    return steps;
}

std::string key_room_words()
{
    // around the longest word the cache keeps, with every kind of end
    std::string text;
    for (int length = 19; length <= 27; ++length)
        for (const char *end : {" ", ".", "-b ", ",", "\n"}) {
            text += std::string(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26));
            text += end;
        }
    return text;
}

const std::vector<Text> run_texts = {
    {"word_ends", word_ends()},
    {"long_prose", long_prose()},
    {"key_room", key_room_words()},
    {"mixed",
     "   The quick brown fox's well-known x-ray, Dr. Smith and Mr. Jones (a PhD.) said: \"I'm\n"
     "\n  a. b- c-d 'tis ' -\t tab\r\nMP3 42nd $3.50 $ and $x 3x\n\n\n\x80\xff\0 end.  Mrs. Wu\n"s},
    {"no_final_newline", "one two three four five six seven eight nine ten"},
    {"short", "a b c\n"},
};

class PlainRun : public testing::TestWithParam<Text> {};

TEST_P(PlainRun, StopsWhereTheHandlersStopWithTheSameOutput)
{
    for (const std::size_t read_size : {Input_room, std::size_t{0}, std::size_t{1}, std::size_t{5},
                                        std::size_t{9}, std::size_t{64}}) {
        SCOPED_TRACE("reads of " + std::to_string(read_size));
        const Steps s = steps(GetParam().bytes, read_size);
        std::size_t h = 0;
        for (std::size_t r = 0; r < s.after_runs.size(); ++r) {
            while (h < s.handlers.size() && s.handlers[h].at != s.after_runs[r].at)
                ++h;
            ASSERT_LT(h, s.handlers.size()) << "run " << r << " stops where no handler does: "
                                            << testing::PrintToString(s.after_runs[r]);
            EXPECT_EQ(s.after_runs[r], s.handlers[h]) << "run " << r;
        }
        EXPECT_EQ(s.out, s.plain_out);
        if (read_size == Input_room) {
            EXPECT_FALSE(s.after_runs.empty()) << "no run was taken";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainRun, testing::ValuesIn(run_texts),
    [](const testing::TestParamInfo<Text> &param_info) { return std::string(param_info.param.name); });

}  // namespace
