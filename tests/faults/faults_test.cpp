// The built program under bad input, broken files, odd environments and
// signals. Every row checks the exit status, the message, and that nothing
// already translated is lost: the output of a faulty run is compared with
// the output of the same text run normally, or with the part of it that
// came before the fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "phonemes/inventory.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using support::Launch;
using support::Result;
using support::slurp;
using support::spit;
using support::no_card;
using support::no_input;
using support::no_output;
using support::prompt;

// A little of everything the translator handles.
const std::string mixed_text =
    "Hello world, this is textalk.\n"
    "Dr. Smith paid $12.05 for the 3rd copy on May 21st, 1999.\n"
    "\n"
    "Mrs.Jones said: don't x-ray the well-known MP3 at 3.14 o'clock; PhD. #7!\n";

std::string repeat(const std::string &s, std::size_t times)
{
    std::string r;
    r.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

// A run without a card (the runner's default) and the given arguments.
Launch without_card(std::vector<std::string> args)
{
    Launch l;
    l.args = std::move(args);
    return l;
}

// Runs that reach the audio libraries. ALSA loads its plugins with dlopen
// and unloads them again, and what their libraries allocate as they load
// stays to the end of the process. Under AddressSanitizer such a run gets
// full stacks (the fast unwinder stops inside the plugins, which keep no
// frame pointers) and the suppressions that know those stacks, quietly (the
// rows check standard error), on top of whatever options the test run has,
// so that it passes under any runner.
support::Env with_audio(support::Env env)
{
#ifdef TEXTALK_LSAN_SUPPRESSIONS
    const auto append = [&env](const char *name, const std::string &option) {
        const char *now = std::getenv(name);
        env.push_back({name, std::string(now ? now : "") + (now && *now ? ":" : "") + option});
    };
    append("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    append("LSAN_OPTIONS", "suppressions=" TEXTALK_LSAN_SUPPRESSIONS ":print_suppressions=0");
#endif
    return env;
}

std::size_t count(const std::string &s, char c) { return std::count(s.begin(), s.end(), c); }

// Each test gets a scratch directory of its own, which is also the
// program's current directory.
class Faults : public testing::Test {
protected:
    support::ScratchDir dir;

    fs::path file(const std::string &name, const std::string &bytes) { return dir.file(name, bytes); }

    Result run(Launch launch)
    {
        launch.cwd = dir.path();
        if (!launch.stdin_file && launch.input.empty())
            launch.stdin_file = "/dev/null";
        return support::run(launch);
    }

    // The -v output of `bytes` in an ordinary run: from a file, into a file,
    // no card.
    std::string translate(const std::string &bytes)
    {
        file("ref.in", bytes);
        Result r = run(without_card({"-v", "ref.in", "ref.out"}));
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(dir / "ref.out");
    }
};

// ---- where the input comes from ----------------------------------------

enum class Source { Stdin, Fifo, Directory, Unreadable, Missing, ReadError };

struct SourceCase {
    const char *name;
    Source source;
    int status;
    std::string err;
    bool whole_output;     // else the output holds nothing
    bool output_created;
    std::string notices;   // on standard output
};

void PrintTo(const SourceCase &c, std::ostream *os) { *os << c.name; }

class InputSources : public Faults, public testing::WithParamInterface<SourceCase> {};

TEST_P(InputSources, StatusMessageAndOutput)
{
    const SourceCase &c = GetParam();
    std::string expected = translate(mixed_text);
    ASSERT_FALSE(expected.empty());

    Launch launch = without_card({"-v"});
    std::thread writer;
    const fs::path input = dir / "in";
    switch (c.source) {
    case Source::Stdin:
        // The card's notice comes first on standard output, then the text.
        launch.stdin_file = file("in", mixed_text);
        launch.stdout_file = dir / "out";
        expected = no_card + expected;
        break;
    case Source::Fifo:
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        // Written in small pieces with pauses, as a slow producer would.
        writer = std::thread([input] {
            int fd = open(input.c_str(), O_WRONLY);
            for (std::size_t i = 0; fd >= 0 && i < mixed_text.size(); i += 7) {
                std::size_t n = std::min<std::size_t>(7, mixed_text.size() - i);
                if (write(fd, mixed_text.data() + i, n) != static_cast<ssize_t>(n))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (fd >= 0)
                close(fd);
        });
        launch.args = {"-v", input.string(), "out"};
        break;
    case Source::Directory:
        fs::create_directory(input);
        launch.args = {"-v", input.string(), "out"};
        break;
    case Source::Unreadable:
        file("in", mixed_text);
        fs::permissions(input, fs::perms::none);
        launch.args = {"-v", input.string(), "out"};
        launch.obey_file_modes = true;  // even when the tests run as root
        break;
    case Source::Missing:
        launch.args = {"-v", input.string(), "out"};
        break;
    case Source::ReadError:
        // Opens, but reading offset 0 of the process's own memory fails.
        launch.args = {"-v", "/proc/self/mem", "out"};
        break;
    }
    Result r = run(launch);
    if (writer.joinable())
        writer.join();

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.notices);
    EXPECT_EQ(fs::exists(dir / "out"), c.output_created);
    if (c.output_created) {
        EXPECT_EQ(slurp(dir / "out"), c.whole_output ? expected : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InputSources,
    testing::Values(
        SourceCase{"standard_input", Source::Stdin, 0, prompt, true, true, ""},
        SourceCase{"fifo", Source::Fifo, 0, "", true, true, no_card},
        SourceCase{"directory", Source::Directory, 1, support::read_error("Is a directory"), false,
                   true, no_card},
        SourceCase{"unreadable", Source::Unreadable, 1, no_input, false, false, ""},
        SourceCase{"missing", Source::Missing, 1, no_input, false, false, ""},
        SourceCase{"read_error", Source::ReadError, 1, support::read_error("Input/output error"),
                   false, true, no_card}),
    [](const testing::TestParamInfo<SourceCase> &param_info) { return std::string(param_info.param.name); });

// ---- where the lexicon comes from -------------------------------------------

// The lexicon is read to its end from whatever its name opens, or refused
// with the reason before anything is opened or read.
enum class LexiconSource { Fifo, Pipe, DevNull, Directory, Unreadable, Missing, TooLarge };

struct LexiconCase {
    const char *name;
    LexiconSource source;
    const char *reason;  // of the refusal; nullptr when it is read
};

void PrintTo(const LexiconCase &c, std::ostream *os) { *os << c.name; }

class LexiconSources : public Faults, public testing::WithParamInterface<LexiconCase> {};

TEST_P(LexiconSources, ReadToItsEndOrRefusedWithTheReason)
{
    const LexiconCase &c = GetParam();
    const std::string entries = ";;; said otherwise than by the rules\nHELLO  W ER1 L D\n";
    file("in", "Hello there.\n");
    // what the lexicon gives when it is a plain file, and the rules alone
    file("plain.dict", entries);
    Launch plain = without_card({"-v", "in", "plain.out"});
    plain.env = {{"TEXTALK_LEXICON", (dir / "plain.dict").string()}};
    ASSERT_EQ(run(plain).status, 0);
    const std::string with_lexicon = slurp(dir / "plain.out");
    ASSERT_NE(with_lexicon, translate("Hello there.\n"));

    const fs::path lexicon = dir / "l";
    Launch launch = without_card({"-v", "in", "out"});
    std::string expected = with_lexicon;
    std::thread writer;
    switch (c.source) {
    case LexiconSource::Fifo:
        ASSERT_EQ(mkfifo(lexicon.c_str(), 0600), 0);
        // the writer comes late and writes in pieces: the reader waits for both
        writer = std::thread([lexicon, entries] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int fd = open(lexicon.c_str(), O_WRONLY);
            for (std::size_t i = 0; fd >= 0 && i < entries.size(); i += 5) {
                const std::size_t n = std::min<std::size_t>(5, entries.size() - i);
                if (write(fd, entries.data() + i, n) != static_cast<ssize_t>(n))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (fd >= 0)
                close(fd);
        });
        break;
    case LexiconSource::Pipe:
        // as `TEXTALK_LEXICON=<(zcat cmudict.gz)` names one
        launch.input = entries;
        launch.env.push_back({"TEXTALK_LEXICON", "/dev/stdin"});
        break;
    case LexiconSource::DevNull:
        expected = translate("Hello there.\n");  // no entries: the rules alone
        launch.env.push_back({"TEXTALK_LEXICON", "/dev/null"});
        break;
    case LexiconSource::Directory:
        fs::create_directory(lexicon);
        break;
    case LexiconSource::Unreadable:
        file("l", entries);
        fs::permissions(lexicon, fs::perms::none);
        launch.obey_file_modes = true;  // even when the tests run as root
        break;
    case LexiconSource::Missing:
        break;
    case LexiconSource::TooLarge:
        // holes, never written: a file longer than any lexicon is refused
        // at its size, unread
        file("l", entries);
        fs::resize_file(lexicon, std::uintmax_t{256} << 20 | 1);
        break;
    }
    if (launch.env.empty())
        launch.env.push_back({"TEXTALK_LEXICON", lexicon.string()});
    Result r = run(launch);
    if (writer.joinable())
        writer.join();

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    if (c.reason) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, support::cannot_read_lexicon(lexicon.string(), c.reason));
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is opened before the lexicon is read";
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(dir / "out"), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LexiconSources,
    testing::Values(LexiconCase{"fifo_written_late", LexiconSource::Fifo, nullptr},
                    LexiconCase{"pipe", LexiconSource::Pipe, nullptr},
                    LexiconCase{"dev_null", LexiconSource::DevNull, nullptr},
                    LexiconCase{"directory", LexiconSource::Directory, "Is a directory"},
                    LexiconCase{"unreadable", LexiconSource::Unreadable, "Permission denied"},
                    LexiconCase{"missing", LexiconSource::Missing, "No such file or directory"},
                    LexiconCase{"too_large", LexiconSource::TooLarge, "File too large"}),
    [](const testing::TestParamInfo<LexiconCase> &param_info) { return std::string(param_info.param.name); });

// ---- what the input holds -------------------------------------------------

// Each row builds an input and the output it must give, from the outputs of
// small ordinary runs: a file's output is the concatenation of the outputs of
// its lines, and a word's pieces of 126 letters are translated one by one.
using Translate = std::function<std::string(const std::string &)>;

struct ContentCase {
    const char *name;
    // The input, and the output it must give; `tr` runs a text normally.
    std::function<std::pair<std::string, std::string>(const Translate &tr)> build;
};

void PrintTo(const ContentCase &c, std::ostream *os) { *os << c.name; }

class InputContents : public Faults, public testing::WithParamInterface<ContentCase> {};

TEST_P(InputContents, OutputIsTheSumOfItsParts)
{
    auto tr = [this](const std::string &s) { return translate(s); };
    auto [input, expected] = GetParam().build(tr);
    file("in", input);
    Result r = run(without_card({"-v", "in", "out"}));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string out = slurp(dir / "out");
    EXPECT_EQ(count(out, '\n'), count(input, '\n'));
    // A plain comparison would print hundreds of megabytes on failure.
    const std::size_t common = std::min(out.size(), expected.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        out.begin());
    EXPECT_TRUE(at == common && out.size() == expected.size())
        << "output of " << out.size() << " bytes, " << expected.size() << " expected; first difference at byte "
        << at << ": \"" << out.substr(at, 40) << "\" instead of \"" << expected.substr(at, 40) << "\"";
}

std::string random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InputContents,
    testing::Values(
        ContentCase{"crlf",
                    [](const Translate &tr) {
                        // A carriage return is white space: silent, like the blank.
                        std::string crlf;
                        for (char c : mixed_text) {
                            if (c == '\n')
                                crlf += '\r';
                            crlf += c;
                        }
                        return std::pair{crlf, tr(mixed_text)};
                    }},
        ContentCase{"only_nuls",
                    [](const Translate &tr) {
                        const std::string nul(1, '\0');
                        return std::pair{std::string(1 << 20, '\0'), repeat(tr(nul), 1 << 20)};
                    }},
        ContentCase{"random_bytes",
                    [](const Translate &tr) {
                        // Cut at line ends into four parts, each run alone.
                        std::string input = random_bytes(1 << 20, 5);
                        std::string expected;
                        std::size_t from = 0;
                        for (int part = 1; part <= 4; ++part) {
                            std::size_t to = part == 4 ? input.size() : input.find('\n', input.size() * part / 4);
                            to = to == std::string::npos ? input.size() : std::min(to + 1, input.size());
                            expected += tr(input.substr(from, to - from));
                            from = to;
                        }
                        return std::pair{input, expected};
                    }},
        ContentCase{"line_of_100_mb",
                    [](const Translate &tr) {
                        // One line, no newline until its very end.
                        const std::string unit = "Hello world, 42 times $3.50; ";
                        const std::size_t times = 100'000'000 / unit.size();
                        return std::pair{repeat(unit, times) + "\n", repeat(tr(unit), times) + "\n"};
                    }},
        ContentCase{"word_of_10_mb",
                    [](const Translate &tr) {
                        // "speech" six letters at a time: every piece of 126 is alike.
                        const std::size_t letters = 10 << 20, piece = 126;
                        const std::size_t pieces = letters / piece, rest = letters % piece;
                        const std::string one = tr(repeat("speech", (piece + rest) / 6) + "spee");
                        const std::string two = tr(repeat("speech", (2 * piece + rest) / 6) + "spee");
                        // two = first piece + one
                        EXPECT_TRUE(two.size() > one.size() && two.ends_with(one));
                        const std::string first = two.substr(0, two.size() - one.size());
                        std::string input = repeat("speech", letters / 6) + "spee";
                        EXPECT_EQ(input.size(), letters);
                        return std::pair{input + "\n", repeat(first, pieces - 1) + one + "\n"};
                    }}),
    [](const testing::TestParamInfo<ContentCase> &param_info) { return std::string(param_info.param.name); });

// ---- where the output goes --------------------------------------------------

struct OutputCase {
    const char *name;
    std::string target;  // relative to the scratch directory, or absolute
    int status;
    std::string err;
    std::string notices;  // on standard output
};

void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.name; }

class OutputTargets : public Faults, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTargets, StatusAndMessage)
{
    const OutputCase &c = GetParam();
    file("in", mixed_text);
    file("plain", "a regular file\n");
    fs::create_directory(dir / "folder");
    Result r = run(without_card({"-v", "in", c.target}));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.notices);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputTargets,
    testing::Values(
        OutputCase{"dev_full", "/dev/full", 1, support::write_error("No space left on device"), no_card},
        OutputCase{"missing_folder", "no/such/folder/out", 1, no_output, ""},
        OutputCase{"under_a_regular_file", "plain/out", 1, no_output, ""},
        OutputCase{"directory", "folder", 1, no_output, ""}),
    [](const testing::TestParamInfo<OutputCase> &param_info) { return std::string(param_info.param.name); });

// An output named by a descriptor (/dev/stdout, /dev/stderr, /dev/fd/N) is
// written as it stands: a log that descriptor appends to keeps what it
// held, as in the recipe `{ textalk -v /dev/stdin /dev/fd/3 3>&1 >/dev/null; } >> log`.
TEST_F(Faults, OutputNamedByADescriptorIsNotOpenedAgain)
{
    file("in", mixed_text);
    const std::string phonemes = translate(mixed_text);
    for (const char *script : {"{ \"$0\" -v /dev/stdin /dev/fd/3 3>&1 >/dev/null < in; } >> log",
                               "\"$0\" -v in /dev/stdout >> log",
                               "\"$0\" -v in /dev/stderr 2>> log >/dev/null"}) {
        SCOPED_TRACE(script);
        file("log", "before\n");
        Launch launch = without_card({"-c", script, support::textalk_program.string()});
        launch.cwd = dir.path();
        Result r = support::run("/bin/sh", launch);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string log = slurp(dir / "log");
        EXPECT_EQ(log.substr(0, 7), "before\n");
        EXPECT_NE(log.find(phonemes), std::string::npos);
    }
}

// Standard output as the output stream, on a full device: the prompt, then
// the write error; and an output file on it that takes more than any
// buffer holds, so that the error comes while the text is still read.
TEST_F(Faults, FullDeviceAsStandardOutputOrForALongText)
{
    Launch to_stdout = without_card({"-v"});
    to_stdout.input = "$5\n";
    to_stdout.stdout_file = "/dev/full";
    Result r = run(to_stdout);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prompt + support::write_error("No space left on device"));

    file("big", repeat(mixed_text, 2000));
    r = run(without_card({"-v", "big", "/dev/full"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, support::write_error("No space left on device"));
}

// A write error part way (the file size limit) keeps everything written
// before it: the output file holds exactly the first bytes of the output.
TEST_F(Faults, WriteErrorPartWayKeepsWhatCameBefore)
{
    const std::string text = repeat(mixed_text, 1000);
    const std::string expected = translate(text);
    ASSERT_GT(expected.size(), 3u * 65536);
    for (unsigned long limit : {1ul, 4096ul, 65536ul + 17, 3ul * 65536}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        file("in", text);
        Launch launch = without_card({"-v", "in", "out"});
        launch.file_size_limit = limit;
        Result r = run(launch);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, support::write_error("File too large"));
        EXPECT_EQ(slurp(dir / "out"), expected.substr(0, limit));
    }
}

// ---- the card and its sample files ------------------------------------------

using support::loading;

// A sample of `length` bytes for the code at `index`: a constant level of its
// own, so that a recording shows which one played.
std::string sample_bytes(int index, std::size_t length)
{
    std::string b(length, '\0');
    const int level = (index + 1) * 700;
    for (std::size_t k = 0; k + 1 < length; k += 2) {
        b[k] = static_cast<char>(level & 0xFF);
        b[k + 1] = static_cast<char>(level >> 8);
    }
    if (length % 2)
        b[length - 1] = 0x55;
    return b;
}

// A WAV file of the card's: what libsndfile reads back, and whether it is one.
using support::Wav;
Wav read_wav(const fs::path &p) { return support::read_wav(p); }
bool valid(const Wav &w) { return w.ok && (w.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

// How often each phoneme code occurs in -v output.
std::vector<std::size_t> code_counts(const std::string &phonemes)
{
    std::vector<std::size_t> n(Phoneme_count);
    for (std::size_t i = 0; i < phonemes.size();) {
        const char *at = phonemes.c_str() + i;
        if (*at == ' ' || *at == '\n') {
            ++i;
            continue;
        }
        const int code = find_phon_index(at);
        EXPECT_GE(code, 0) << "no code at byte " << i << " of the output";
        if (code >= 0)
            ++n[static_cast<std::size_t>(code)];
        i += static_cast<std::size_t>(code_length(at));
    }
    return n;
}

std::size_t count_blanks(const std::string &phonemes) { return count(phonemes, ' '); }

// Runs with a card that records into a WAV file, from a bank of small
// samples, one for each code.
class Card : public Faults {
protected:
    fs::path voice;
    static constexpr std::size_t sample_length = 900;

    void SetUp() override
    {
        Faults::SetUp();
        voice = dir / "voice";
        fs::create_directory(voice);
        for (int i = 0; i < Phoneme_count; ++i)
            spit(sample(i), sample_bytes(i, sample_length));
    }

    fs::path sample(int index) const { return voice / (std::string(phoneme_name[index]) + Sample_suffix); }

    Launch with_card(std::vector<std::string> args, const std::string &wav = "out.wav")
    {
        Launch l;
        l.args = std::move(args);
        l.env = {{"TEXTALK_WAV", (dir / wav).string()}, {"TEXTALK_VOICE", voice.string()}};
        return l;
    }
};

// The frames a run must record: every code plays its whole sample (whole
// 16-bit samples only) and every blank 100 ms.
std::size_t expected_frames(const std::string &phonemes, const std::vector<std::size_t> &sample_frames)
{
    std::vector<std::size_t> n = code_counts(phonemes);
    std::size_t frames = count_blanks(phonemes) * (Sample_rate / 10);
    for (std::size_t k = 0; k < n.size(); ++k)
        frames += n[k] * sample_frames[k];
    return frames;
}

struct SampleCase {
    const char *name;
    std::function<void(const fs::path &sample)> spoil;  // of IY.sam, the first loaded
    std::string (*message)(const std::string &path);    // none when null
    std::size_t frames;                                 // what IY plays afterwards
};

void PrintTo(const SampleCase &c, std::ostream *os) { *os << c.name; }

class SampleFiles : public Card, public testing::WithParamInterface<SampleCase> {};

TEST_P(SampleFiles, TranslationAndOtherSamplesUnharmed)
{
    const SampleCase &c = GetParam();
    const std::string expected = translate(mixed_text);
    ASSERT_GT(code_counts(expected)[0], 0u) << "the text must speak IY";
    if (!c.spoil) {
        fs::permissions(sample(0), fs::perms::none);
    } else {
        fs::remove(sample(0));
        c.spoil(sample(0));
    }

    file("in", mixed_text);
    Launch launch = with_card({"-v", "in", "out"});
    launch.obey_file_modes = true;  // so that a file of mode 000 cannot be read, even by root
    Result r = run(launch);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string message = c.message ? c.message(sample(0).string()) : "";
    EXPECT_EQ(r.out, loading + message);
    EXPECT_EQ(slurp(dir / "out"), expected);

    std::vector<std::size_t> frames(Phoneme_count, sample_length / 2);
    frames[0] = c.frames;
    Wav w = read_wav(dir / "out.wav");
    ASSERT_TRUE(valid(w));
    EXPECT_EQ(w.rate, static_cast<int>(Sample_rate));
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.frames.size(), expected_frames(expected, frames));
}

std::function<void(const fs::path &)> sized(std::size_t length)
{
    return [length](const fs::path &p) { spit(p, sample_bytes(0, length)); };
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SampleFiles,
    testing::Values(
        SampleCase{"present", sized(900), nullptr, 450},
        SampleCase{"missing", [](const fs::path &) {}, support::cannot_open_sample, 0},
        SampleCase{"empty", sized(0), support::sample_empty, 0},
        SampleCase{"one_byte", sized(1), nullptr, 0},
        SampleCase{"odd_length", sized(901), nullptr, 450},
        SampleCase{"longest", sized(32766), nullptr, 16383},
        SampleCase{"one_too_long", sized(32767), support::sample_too_long, 0},
        SampleCase{"large", sized(1 << 20), support::sample_too_long, 0},
        SampleCase{"directory", [](const fs::path &p) { fs::create_directory(p); },
                   support::cannot_open_sample, 0},
        SampleCase{"fifo", [](const fs::path &p) { mkfifo(p.c_str(), 0600); }, support::cannot_open_sample,
                   0},
        SampleCase{"unreadable", nullptr, support::cannot_open_sample, 0}),
    [](const testing::TestParamInfo<SampleCase> &param_info) { return std::string(param_info.param.name); });

// Odd ULTRASND values change nothing that is heard or written.
TEST_F(Card, UltrasndValues)
{
    const std::string expected = translate(mixed_text);
    file("in", mixed_text);
    Result normal = run(with_card({"-v", "in", "out"}, "normal.wav"));
    ASSERT_EQ(normal.status, 0);
    const Wav heard = read_wav(dir / "normal.wav");
    ASSERT_TRUE(valid(heard));
    ASSERT_FALSE(heard.frames.empty());

    for (const char *value : {"", " ", ",,,,", "garbage", "220,1,1,11,5,6,7", "-1,-1,-1,-1,-1",
                              "ffffffffffffffffffff,99999999999999999999,-2147483649,4294967296,65536",
                              "0x,0x,0x", "240,\t5,\n5,7,7"}) {
        SCOPED_TRACE(std::string("ULTRASND=\"") + value + "\"");
        Launch launch = with_card({"-v", "in", "out"});
        launch.env.push_back({"ULTRASND", value});
        Result r = run(launch);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, loading);
        EXPECT_EQ(slurp(dir / "out"), expected);
        Wav w = read_wav(dir / "out.wav");
        EXPECT_TRUE(valid(w));
        EXPECT_TRUE(w.frames == heard.frames);
    }
}

// ---- signals while speaking -----------------------------------------------

using support::size_of;
using support::wait_until;

struct SignalCase {
    const char *name;
    int signal;
    const char *speech; // TEXTALK_SPEECH, or nullptr for the samples
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class Signals : public Card, public testing::WithParamInterface<SignalCase> {
protected:
    // A run with the card, speaking as the case asks.
    Launch speaking(std::vector<std::string> args, const std::string &wav = "out.wav")
    {
        Launch l = with_card(std::move(args), wav);
        if (GetParam().speech)
            l.env.emplace_back("TEXTALK_SPEECH", GetParam().speech);
        return l;
    }
};

// The signal comes while the program waits for the rest of its input: the
// WAV file holds exactly the recording of what came before, and the output
// its translation.
TEST_P(Signals, WhileWaitingForInputIntoWav)
{
    const std::string first = repeat(mixed_text, 3), rest = repeat(mixed_text, 3);
    const std::string expected = translate(first);
    file("first", first);
    ASSERT_EQ(run(speaking({"-v", "first", "first.out"}, "first.wav")).status, 0);
    const Wav heard = read_wav(dir / "first.wav");
    ASSERT_TRUE(valid(heard));

    const fs::path fifo = dir / "in";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;
    Launch launch = speaking({"-v", fifo.string(), "out"});
    launch.while_running = [&](support::Child &child) {
        writer = open(fifo.c_str(), O_WRONLY);
        EXPECT_GE(writer, 0);
        EXPECT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        // Before the program waits for more input, the text and the sound
        // so far are in their files.
        EXPECT_TRUE(wait_until([&] { return size_of(dir / "out") == expected.size(); },
                             std::chrono::seconds(20)));
        child.kill(GetParam().signal);
    };
    Result r = run(launch);
    if (writer >= 0)
        close(writer);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, GetParam().signal);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(dir / "out"), expected);
    Wav w = read_wav(dir / "out.wav");
    ASSERT_TRUE(valid(w));
    EXPECT_EQ(w.frames.size(), heard.frames.size());
    EXPECT_TRUE(w.frames == heard.frames);
}

// The signal comes while a long text is being recorded: the WAV file is
// valid and holds the start of the whole recording, the output the start of
// the whole translation. The recording renders far faster than any test can
// watch it, so the output is a FIFO of a single page that the test stops
// reading: the program waits to write its text, in the middle of the
// recording, when the signal comes.
TEST_P(Signals, WhileSpeakingIntoWav)
{
    const std::string text = repeat(mixed_text, 150);
    file("in", text);
    Result whole = run(speaking({"-v", "in", "whole.out"}, "whole.wav"));
    ASSERT_EQ(whole.status, 0);
    const std::string expected = slurp(dir / "whole.out");
    const Wav heard = read_wav(dir / "whole.wav");
    ASSERT_TRUE(valid(heard));

    const fs::path fifo = dir / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string out;
    Launch launch = speaking({"-v", "in", fifo.string()});
    launch.while_running = [&](support::Child &child) {
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETPIPE_SZ, 4096);
        // Until the program has opened the FIFO, a read finds no writer
        // and gives 0 as at the end.
        auto read_some = [&] {
            char buf[4096];
            const ssize_t n = read(reader, buf, sizeof buf);
            if (n > 0)
                out.append(buf, static_cast<std::size_t>(n));
            return n;
        };
        EXPECT_TRUE(wait_until([&] { return read_some(), out.size() >= 1024; }, std::chrono::seconds(20)));
        ASSERT_LT(out.size(), expected.size() / 2) << "the text must be far longer than the FIFO holds";
        child.kill(GetParam().signal);
        EXPECT_TRUE(wait_until([&] { return read_some() == 0; }, std::chrono::seconds(20)));
        close(reader);
    };
    Result r = run(launch);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, GetParam().signal) << "the run ended before the signal came";
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), expected.size());
    EXPECT_TRUE(expected.starts_with(out));
    Wav w = read_wav(dir / "out.wav");
    ASSERT_TRUE(valid(w));
    EXPECT_GT(w.frames.size(), 0u);
    ASSERT_LT(w.frames.size(), heard.frames.size());
    EXPECT_TRUE(std::equal(w.frames.begin(), w.frames.end(), heard.frames.begin()));
}

// The signal comes while the sound device plays; runs only where a device
// answers (in CI, inside a PulseAudio server with a null sink).
TEST_P(Signals, WhileSpeakingIntoTheDevice)
{
    Launch probe;
    probe.env = with_audio({{"TEXTALK_VOICE", voice.string()}, {"TEXTALK_DEVICE", std::nullopt}});
    if (GetParam().speech)
        probe.env.emplace_back("TEXTALK_SPEECH", GetParam().speech);
    if (run(probe).out != loading)
        GTEST_SKIP() << "no sound device answers";

    const std::string text = repeat(mixed_text, 20);
    const std::string expected = translate(text);
    file("in", text);
    Launch launch = probe;
    launch.args = {"-v", "in", "out"};
    std::chrono::steady_clock::time_point sent;
    launch.while_running = [&](support::Child &child) {
        EXPECT_TRUE(wait_until([&] { return size_of(dir / "out") > 20; }, std::chrono::seconds(20)));
        sent = std::chrono::steady_clock::now();
        child.kill(GetParam().signal);
    };
    Result r = run(launch);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, GetParam().signal);
    // The speech goes on for many seconds more; the signal cuts it short.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    const std::string out = slurp(dir / "out");
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), expected.size());
    EXPECT_TRUE(expected.starts_with(out));
}

// Every signal whose default action ends the program and that a user or a
// terminal sends; one of them also while speaking smoothly.
INSTANTIATE_TEST_SUITE_P(Faults, Signals,
                         testing::Values(SignalCase{"sigint", SIGINT, nullptr}, SignalCase{"sigterm", SIGTERM, nullptr},
                                         SignalCase{"sighup", SIGHUP, nullptr}, SignalCase{"sigquit", SIGQUIT, nullptr},
                                         SignalCase{"sigterm_smooth", SIGTERM, "smooth"}),
                         [](const testing::TestParamInfo<SignalCase> &param_info) { return std::string(param_info.param.name); });


// The signal comes from a pipe whose reader has gone (`textalk -v | head
// -100`): the WAV file is complete with everything rendered so far, and the
// program ends by SIGPIPE. The text is longer than a pipe holds, so that the
// program cannot finish before the reader goes; the reader takes many
// lines, so that the sound of some has gone into the file by then.
TEST_F(Card, BrokenPipeLeavesACompleteWav)
{
    const std::string text = repeat(mixed_text, 300);
    file("in", text);
    ASSERT_EQ(run(with_card({"-v", "in", "whole.out"}, "whole.wav")).status, 0);
    const Wav heard = read_wav(dir / "whole.wav");
    ASSERT_TRUE(valid(heard));

    Launch launch = with_card({"-c", "\"$0\" -v in | head -100 > /dev/null; echo \"${PIPESTATUS[0]}\"",
                               support::textalk_program.string()});
    Result r = support::run("/bin/bash", (launch.cwd = dir.path(), launch.stdin_file = "/dev/null", launch));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(r.err, "");
    Wav w = read_wav(dir / "out.wav");
    ASSERT_TRUE(valid(w));
    EXPECT_GT(w.frames.size(), 0u);
    ASSERT_LE(w.frames.size(), heard.frames.size());
    EXPECT_TRUE(std::equal(w.frames.begin(), w.frames.end(), heard.frames.begin()));
}

// ---- files that are never destroyed -----------------------------------------

// The program refuses, before it reads or writes anything, to write into a
// file it reads, whatever names lead to it: standard output that is the
// input (`textalk -v f >> f`), a WAV file that is the input, the output
// file or standard output's file; nor into the lexicon it reads.
struct SameFileCase {
    const char *name;
    std::vector<std::string> args;
    const char *stdin_file;     // nullptr: /dev/null
    const char *stdout_file;    // appended to; nullptr: the runner's own file
    const char *wav;            // TEXTALK_WAV, nullptr when unset
    const char *link;           // made a hard link to "f" first, when given
    std::string err;            // %s: the WAV file's path
    const char *lexicon = nullptr;  // TEXTALK_LEXICON, a file "l" of one entry
};

void PrintTo(const SameFileCase &c, std::ostream *os) { *os << c.name; }

// A run refused with exit status 1 and the message `err`, whose %s is the
// WAV file's name as given.
void expect_refused(const Result &r, std::string err, const std::string &wav)
{
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    if (auto at = err.find("%s"); at != std::string::npos)
        err.replace(at, 2, wav);
    EXPECT_EQ(r.err, err);
}

class SameFiles : public Card, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFiles, RefusedAndNothingWritten)
{
    const SameFileCase &c = GetParam();
    const std::string input = "Hello world.\n", old_output = "HHEHlOW wERld\n";
    const std::string lexicon = "HELLO  HH AH0 L OW1\n";
    file("f", input);
    file("o", old_output);
    file("l", lexicon);
    if (c.link) {
        ASSERT_EQ(link((dir / "f").c_str(), (dir / c.link).c_str()), 0);
    }
    Launch launch = with_card(c.args);
    launch.env = {{"TEXTALK_VOICE", voice.string()}};
    std::string wav;
    if (c.wav) {
        wav = (dir / c.wav).string();
        launch.env.push_back({"TEXTALK_WAV", wav});
    }
    if (c.stdin_file)
        launch.stdin_file = dir / c.stdin_file;
    if (c.stdout_file) {
        launch.stdout_file = dir / c.stdout_file;
        launch.stdout_append = true;
    }
    if (c.lexicon)
        launch.env.push_back({"TEXTALK_LEXICON", (dir / c.lexicon).string()});
    Result r = run(launch);
    expect_refused(r, c.err, wav);
    EXPECT_EQ(slurp(dir / "f"), input);
    EXPECT_EQ(slurp(dir / "o"), old_output);
    EXPECT_EQ(slurp(dir / "l"), lexicon);
    if (!c.stdout_file) {
        EXPECT_EQ(r.out, "");
    }
}

// %s: the WAV file's name
using support::same_file;
const std::string wav_is_input_message = support::wav_is_input("%s");
const std::string wav_is_output_message = support::wav_is_output("%s");
const std::string lexicon_is_output = "Error: Output file is the lexicon file.\n";
const std::string wav_is_lexicon_message = "Error: The WAV file %s is the lexicon file.\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, SameFiles,
    testing::Values(
        SameFileCase{"stdout_appends_to_the_input", {"-v", "f"}, nullptr, "f", nullptr, nullptr, same_file},
        SameFileCase{"stdin_and_stdout_one_file", {"-v"}, "f", "f", nullptr, nullptr, same_file},
        SameFileCase{"stdin_and_stdout_without_v", {}, "f", "f", nullptr, nullptr, same_file},
        SameFileCase{"stdout_a_hard_link_to_the_input", {"-v", "f"}, nullptr, "f2", nullptr, "f2", same_file},
        SameFileCase{"wav_is_the_input", {"-v", "f", "x"}, nullptr, nullptr, "f", nullptr, wav_is_input_message},
        SameFileCase{"wav_is_the_standard_input", {"-v"}, "f", nullptr, "f", nullptr, wav_is_input_message},
        SameFileCase{"wav_is_a_hard_link_to_the_input", {"-v", "f", "x"}, nullptr, nullptr, "f2", "f2", wav_is_input_message},
        SameFileCase{"wav_is_the_output_file", {"-v", "f", "o"}, nullptr, nullptr, "o", nullptr, wav_is_output_message},
        SameFileCase{"wav_is_standard_output", {"-v", "f"}, nullptr, "o", "o", nullptr, wav_is_output_message},
        SameFileCase{"output_is_the_lexicon", {"-v", "f", "l"}, nullptr, nullptr, nullptr, nullptr, lexicon_is_output, "l"},
        SameFileCase{"stdout_is_the_lexicon", {"-v", "f"}, nullptr, "l", nullptr, nullptr, lexicon_is_output, "l"},
        SameFileCase{"wav_is_the_lexicon", {"-v", "f", "x"}, nullptr, nullptr, "l", nullptr, wav_is_lexicon_message, "l"}),
    [](const testing::TestParamInfo<SameFileCase> &param_info) { return std::string(param_info.param.name); });

// ---- a WAV file that can be trusted ---------------------------------------------

// The sizes in a WAV file's header, and how long the file is.
struct WavSizes {
    std::uint32_t riff = 0, data = 0;
    std::uintmax_t file = 0;
};

std::uint32_t le32(const std::string &b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

WavSizes wav_sizes(const std::string &bytes)
{
    WavSizes s;
    s.file = bytes.size();
    if (bytes.size() >= 44 && bytes.compare(36, 4, "data") == 0) {
        s.riff = le32(bytes, 4);
        s.data = le32(bytes, 40);
    }
    return s;
}

// The bytes of a WAV stream into a pipe: the header with the sizes that
// say "read to the end", then the frames.
std::string wav_stream(const support::Samples &frames)
{
    std::string b = std::string("RIFF\x24\xf0\xff\x7f" "WAVEfmt \x10\0\0\0\1\0\1\0", 24);
    const std::uint32_t rate = 9000, bytes_per_second = 18000;
    for (std::uint32_t v : {rate, bytes_per_second})
        for (int k = 0; k < 4; ++k)
            b += static_cast<char>(v >> (8 * k));
    b += std::string("\2\0\x10\0" "data\0\xf0\xff\x7f", 12);
    for (std::int16_t f : frames) {
        b += static_cast<char>(f & 0xFF);
        b += static_cast<char>((f >> 8) & 0xFF);
    }
    return b;
}

// A WAV file that fills up part way (the file size limit) fails the run
// with the program's own message; its header describes exactly the frames
// it holds, which are the start of the whole recording. The phoneme text,
// much shorter than the recording, is kept whole.
TEST_F(Card, WavWriteErrorLeavesAnExactHeader)
{
    const std::string text = repeat(mixed_text, 20);
    const std::string expected = translate(text);
    file("in", text);
    Result whole = run(with_card({"-v", "in", "whole.out"}, "whole.wav"));
    ASSERT_EQ(whole.status, 0);
    const Wav heard = read_wav(dir / "whole.wav");
    for (unsigned long limit : {expected.size() + 4096, expected.size() + 65536 + 1001}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        ASSERT_GT(fs::file_size(dir / "whole.wav"), 4 * limit);
        Launch launch = with_card({"-v", "in", "out"});
        launch.file_size_limit = limit;
        Result r = run(launch);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Cannot write the WAV file " + (dir / "out.wav").string() + ": File too large\n");
        EXPECT_EQ(slurp(dir / "out"), expected);
        const WavSizes sizes = wav_sizes(slurp(dir / "out.wav"));
        EXPECT_GT(sizes.file, 44u);
        EXPECT_EQ(sizes.riff, sizes.file - 8);
        EXPECT_EQ(sizes.data, sizes.file - 44);
        Wav w = read_wav(dir / "out.wav");
        ASSERT_TRUE(valid(w));
        EXPECT_EQ(w.frames.size(), (sizes.file - 44) / 2);
        ASSERT_LE(w.frames.size(), heard.frames.size());
        EXPECT_TRUE(std::equal(w.frames.begin(), w.frames.end(), heard.frames.begin()));
    }
}

// A WAV target that cannot be created is an error before anything is read:
// no card notice, no prompt, no output file.
struct WavTargetCase {
    const char *name;
    std::function<void(const fs::path &dir)> setup;
    const char *wav;
    std::string reason;
};

void PrintTo(const WavTargetCase &c, std::ostream *os) { *os << c.name; }

class WavTargets : public Card, public testing::WithParamInterface<WavTargetCase> {};

TEST_P(WavTargets, CannotCreate)
{
    const WavTargetCase &c = GetParam();
    if (c.setup)
        c.setup(dir.path());
    file("in", mixed_text);
    for (bool from_stdin : {false, true}) {
        SCOPED_TRACE(from_stdin ? "standard input" : "input file");
        Launch launch = with_card(from_stdin ? std::vector<std::string>{"-v"} : std::vector<std::string>{"-v", "in", "out"},
                                  c.wav);
        if (from_stdin)
            launch.stdin_file = dir / "in";
        // Root writes into a folder of mode 555 all the same, unless it obeys the modes.
        launch.obey_file_modes = std::string(c.name) == "no_permission";
        Result r = run(launch);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Cannot create the WAV file " + (dir / c.wav).string() + ": " + c.reason + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WavTargets,
    testing::Values(
        WavTargetCase{"missing_folder", nullptr, "no/such/folder/out.wav", "No such file or directory"},
        WavTargetCase{"directory", [](const fs::path &d) { fs::create_directory(d / "folder"); }, "folder",
                      "Is a directory"},
        WavTargetCase{"under_a_regular_file", [](const fs::path &d) { spit(d / "plain", "x"); }, "plain/out.wav",
                      "Not a directory"},
        WavTargetCase{"no_permission",
                      [](const fs::path &d) {
                          fs::create_directory(d / "locked");
                          fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
                      },
                      "locked/out.wav", "Permission denied"}),
    [](const testing::TestParamInfo<WavTargetCase> &param_info) { return std::string(param_info.param.name); });

// A WAV target refused once it is settled leaves no file where there was
// none: nothing read, nothing written, no output file.
struct RefusedWavCase {
    const char *name;
    const char *wav;                 // TEXTALK_WAV, in the scratch folder unless "-"
    std::vector<std::string> args;   // after -v in
    bool close_stdout;
    std::string err;                 // %s: TEXTALK_WAV as given
};

void PrintTo(const RefusedWavCase &c, std::ostream *os) { *os << c.name; }

class RefusedWavs : public Card, public testing::WithParamInterface<RefusedWavCase> {};

TEST_P(RefusedWavs, LeaveNothingBehind)
{
    const RefusedWavCase &c = GetParam();
    file("in", mixed_text);
    std::vector<std::string> args = {"-v", "in"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string wav = std::string(c.wav) == "-" ? "-" : (dir / c.wav).string();
    Launch launch = with_card(args);
    launch.env[0].second = wav;
    launch.close_stdout = c.close_stdout;
    Result r = run(launch);
    expect_refused(r, c.err, wav);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename() != "in" && entry.path().filename() != "voice")
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedWavs,
    testing::Values(
        // as text into a closed standard output
        RefusedWavCase{"on_a_closed_stdout", "-", {"out"}, true, support::wav_cannot_write("%s", "Bad file descriptor")},
        RefusedWavCase{"two_names_for_one_new_file", "new.wav", {"new.wav"}, false, support::wav_is_output("%s")},
        RefusedWavCase{"output_file_cannot_be_made", "new.wav", {"no/such/out"}, false, no_output}),
    [](const testing::TestParamInfo<RefusedWavCase> &param_info) { return std::string(param_info.param.name); });

// Under any limit on the address space, what cannot be had (the card's
// memory, the audio library, a thread) is said and fails the run: never an
// abort, and no WAV file left but a whole one whose header is true.
TEST_F(Card, WavUnderAddressSpaceLimits)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#else
    const std::string expected = translate(mixed_text);
    file("in", mixed_text);
    int failed = 0, whole = 0;
    for (unsigned long kib = 6000; kib <= 24000; kib += 300) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        // Too little for the program to run at all, card or none.
        Launch bare = without_card({"-v", "in", "out"});
        bare.address_space_limit = kib << 10;
        if (!run(bare).exited(0))
            continue;
        fs::remove(dir / "out");
        Launch launch = with_card({"-v", "in", "out"});
        launch.address_space_limit = kib << 10;
        Result r = run(launch);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0) << r.err;
        if (r.status == 0) {
            ++whole;
            EXPECT_EQ(slurp(dir / "out"), expected);
            EXPECT_TRUE(valid(read_wav(dir / "out.wav")));
            continue;
        }
        ++failed;
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
        EXPECT_EQ(r.err.find("std::"), std::string::npos) << r.err;
        if (!fs::exists(dir / "out.wav"))
            continue;
        // Cut short while it was written: a whole file all the same.
        EXPECT_TRUE(r.err.starts_with("Error: Cannot write the WAV file " + (dir / "out.wav").string() + ": "))
            << r.err;
        const WavSizes sizes = wav_sizes(slurp(dir / "out.wav"));
        EXPECT_GT(sizes.file, 44u);
        EXPECT_EQ(sizes.data, sizes.file - 44);
        fs::remove(dir / "out.wav");
    }
    EXPECT_GT(failed, 0) << "no limit was tight enough";
    EXPECT_GT(whole, 0) << "no limit was loose enough";
#endif
}

// ---- WAV into pipes -------------------------------------------------------------

// Reads a FIFO to its end, in small pieces with pauses when `slow`, as a
// reader that takes its time would.
std::string read_all(const fs::path &fifo, bool slow)
{
    std::string got;
    int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0)
        return got;
    char buf[1000];
    ssize_t n;
    while ((n = read(fd, buf, slow ? 700 : sizeof buf)) > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        if (slow && got.size() % 20 < 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    return got;
}

// Where the WAV goes when it is not a file: a FIFO, standard output as a
// pipe, standard output as a file, a device that is always full.
enum class Into { Fifo, StdoutPipe, StdoutFile, DevFull };

struct PipeCase {
    const char *name;
    Into into;
};

void PrintTo(const PipeCase &c, std::ostream *os) { *os << c.name; }

class WavPipes : public Card, public testing::WithParamInterface<PipeCase> {};

TEST_P(WavPipes, SampleForSampleTheFileRendering)
{
    const std::string text = repeat(mixed_text, 5);
    const std::string expected = translate(text);
    file("in", text);
    ASSERT_EQ(run(with_card({"-v", "in", "file.out"}, "file.wav")).status, 0);
    const std::string file_bytes = slurp(dir / "file.wav");
    const Wav heard = read_wav(dir / "file.wav");
    ASSERT_FALSE(heard.frames.empty());

    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Launch launch = with_card({"-v", "in", "out"});
    std::string got;
    switch (GetParam().into) {
    case Into::Fifo:
        launch.env[0].second = fifo.string();
        launch.while_running = [&](support::Child &) { got = read_all(fifo, true); };
        break;
    case Into::StdoutPipe:
        launch.env[0].second = "-";
        break;
    case Into::StdoutFile:
        launch.env[0].second = "-";
        launch.stdout_file = dir / "stdout.wav";
        break;
    case Into::DevFull:
        launch.env[0].second = "/dev/full";
        break;
    }
    Result r = run(launch);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(slurp(dir / "out"), expected);
    switch (GetParam().into) {
    case Into::Fifo:
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, loading);
        EXPECT_TRUE(got == wav_stream(heard.frames)) << got.size() << " bytes";
        break;
    case Into::StdoutPipe:
        // Standard output holds the WAV alone; the notices go to standard error.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, loading);
        EXPECT_TRUE(r.out == wav_stream(heard.frames)) << r.out.size() << " bytes";
        break;
    case Into::StdoutFile:
        // A file on standard output can seek: a WAV file like any other.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, loading);
        EXPECT_TRUE(slurp(dir / "stdout.wav") == file_bytes) << size_of(dir / "stdout.wav") << " bytes";
        break;
    case Into::DevFull:
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Cannot write the WAV file /dev/full: No space left on device\n");
        EXPECT_EQ(r.out, loading);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WavPipes,
                         testing::Values(PipeCase{"fifo", Into::Fifo}, PipeCase{"stdout_pipe", Into::StdoutPipe},
                                         PipeCase{"stdout_file", Into::StdoutFile},
                                         PipeCase{"dev_full", Into::DevFull}),
                         [](const testing::TestParamInfo<PipeCase> &param_info) { return std::string(param_info.param.name); });

// With the WAV on standard output, phoneme text or records need a file of
// their own: without one the run is refused before anything is read.
TEST_F(Card, WavOnStdoutNeedsAnOutputFile)
{
    file("in", mixed_text);
    const std::string message = "Error: TEXTALK_WAV=- writes the WAV to standard output; "
                                "the phoneme text needs an output file.\n";
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-v", "in"},
                                                 std::vector<std::string>{"-v"}}) {
        Launch launch = with_card(args);
        launch.env[0].second = "-";
        launch.stdin_file = dir / "in";
        Result r = run(launch);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

// Without a card, -v text read from a FIFO is written out before the
// program waits for more: a reader sees the first line's phonemes while the
// input stays open, and then the whole text, the bytes the file gives.
TEST_F(Faults, NoCardTextFromAFifoIsOutBeforeTheReadWaits)
{
    const fs::path in = dir / "in";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    const std::string expected = translate(mixed_text);
    const std::string first = mixed_text.substr(0, mixed_text.find('\n') + 1);
    const std::string first_out = translate(first);
    bool early = false;
    Launch launch = without_card({"-v", in.string()});
    launch.while_running = [&](support::Child &child) {
        int writer = open(in.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        EXPECT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        early = support::wait_until([&] { return child.out() == no_card + first_out; },
                                    std::chrono::milliseconds(10000));
        const std::string rest = mixed_text.substr(first.size());
        EXPECT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        close(writer);
    };
    Result r = run(launch);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(early) << "the first line's phonemes did not come while the input stayed open";
    EXPECT_EQ(r.out, no_card + expected);
}

// ---- the sound device ---------------------------------------------------------

// An ALSA configuration whose default device is a card that is not there,
// so that on a machine without sound cards the audio library finds no
// device, whatever sound server a user runs. (A configuration with no
// devices at all makes PortAudio 19.6 fail an assertion.)
fs::path no_sound_devices(const support::ScratchDir &dir)
{
    return dir.file("asound.conf", "</usr/share/alsa/alsa.conf>\n"
                                   "pcm.!default { type hw card 99 }\n"
                                   "ctl.!default { type hw card 99 }\n");
}

// Launches on the device path with no device to be found.
Launch without_devices(const support::ScratchDir &dir, std::vector<std::string> args)
{
    Launch l;
    l.args = std::move(args);
    l.env = with_audio({{"ALSA_CONFIG_PATH", no_sound_devices(dir).string()}, {"PULSE_SERVER", "unix:/nonexistent"},
                        {"JACK_NO_START_SERVER", "1"}, {"TEXTALK_DEVICE", std::nullopt}});
    return l;
}

// Asked for a device by name, the program will not do without it; asked
// for none in particular, it takes the no-card path as it always did.
TEST_F(Faults, DeviceThatIsNotThere)
{
    const std::string expected = translate(mixed_text);
    file("in", mixed_text);
    for (const char *name : {"no such device here", "xyzzy"}) {
        SCOPED_TRACE(name);
        Launch named = without_card({"-v", "in", "out"});
        named.env = with_audio({{"TEXTALK_DEVICE", name}});
        Result r = run(named);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Error: Cannot find the sound device ") + name + ".\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }

    Result r = run(without_devices(dir, {"-v", "in", "out"}));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, no_card);
    EXPECT_EQ(slurp(dir / "out"), expected);
}

// TEXTALK_DEVICE=list with no device at all says so; a list that cannot
// be written fails with the reason, like any output.
enum class ListInto { Pipe, DevFull, Closed };

struct ListCase {
    const char *name;
    bool one_device;  // else none at all
    ListInto into;
    int status;
    std::string out, err;
};

void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

class DeviceLists : public Faults, public testing::WithParamInterface<ListCase> {};

TEST_P(DeviceLists, SaysWhatItFoundOrWhyItCannot)
{
    const ListCase &c = GetParam();
    Launch launch = without_devices(dir, {"-v"});
    if (c.one_device)
        launch.env[0].second = file("null.conf", "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n").string();
    launch.env.push_back({"TEXTALK_DEVICE", "list"});
    launch.stdin_file = file("in", mixed_text);
    if (c.into == ListInto::DevFull)
        launch.stdout_file = "/dev/full";
    launch.close_stdout = c.into == ListInto::Closed;
    Result r = run(launch);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceLists,
    testing::Values(ListCase{"none_found", false, ListInto::Pipe, 0, "", support::no_devices},
                    ListCase{"one_found", true, ListInto::Pipe, 0, "default\n", ""},
                    ListCase{"into_dev_full", true, ListInto::DevFull, 1, "", support::write_error("No space left on device")},
                    ListCase{"into_closed_stdout", true, ListInto::Closed, 1, "", support::write_error("Bad file descriptor")}),
    [](const testing::TestParamInfo<ListCase> &param_info) { return std::string(param_info.param.name); });

// TEXTALK_DEVICE=list names the output devices, one a line, and reads no
// input; each name it gives is one the program finds.
TEST_F(Faults, DeviceList)
{
    file("in", mixed_text);
    Launch launch = without_card({"-v"});
    launch.env = with_audio({{"TEXTALK_DEVICE", "list"}});
    launch.stdin_file = dir / "in";
    Result r = run(launch);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, r.out.empty() ? support::no_devices : "");
    EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string name = r.out.substr(start, end - start);
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        Launch named = without_card({"-v", "in", "out"});
        named.env = with_audio({{"TEXTALK_DEVICE", name}, {"TEXTALK_VOICE", dir.path().string()}});
        Result n = run(named);
        EXPECT_EQ(n.err.find("Cannot find"), std::string::npos) << n.err;
    }
}

// A thread that cannot be made (too little address space for its stack)
// never aborts the program: it says so and goes on without the card.
TEST_F(Card, ThreadThatCannotStart)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#else
    const std::string expected = translate(mixed_text);
    file("in", mixed_text);
    // Enough for the program, not for a thread's stack of 8 MiB as well.
    Result probe = run(with_card({"-v", "in", "probe.out"}, "probe.wav"));
    ASSERT_EQ(probe.status, 0);
    bool aborted_before = false;
    for (unsigned long mib : {16ul, 20ul, 24ul, 28ul}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        Launch launch = with_card({"-v", "in", "out"});
        launch.address_space_limit = mib << 20;
        Result r = run(launch);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0) << r.err;
        aborted_before |= r.signal == SIGABRT;
        if (r.status == 0) {
            // Room enough for the thread after all.
            EXPECT_EQ(slurp(dir / "out"), expected);
            continue;
        }
        if (r.status == 127)
            continue;  // too little to start the program at all
        EXPECT_EQ(r.status, 1);
        if (r.err.find("Error: Cannot write the WAV file ") != std::string::npos) {
            // Room enough for the thread, not for the recording's buffer.
            EXPECT_NE(r.err.find("Error: Cannot write the WAV file " + (dir / "out.wav").string() +
                                 ": Cannot allocate memory\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(slurp(dir / "out"), expected);
            continue;
        }
        EXPECT_EQ(r.err.rfind("Error: Cannot start the card: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, no_card);
        EXPECT_EQ(slurp(dir / "out"), expected);
    }
    EXPECT_FALSE(aborted_before);
#endif
}

// On a terminal the no-card notice is on the screen before the prompt, so
// that the user's typing does not run into it.
TEST_F(Faults, NoCardNoticeBeforeThePromptOnATerminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int tty = open(slave.c_str(), O_RDWR);
        if (tty < 0)
            _exit(126);
        ioctl(tty, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(tty, fd);
        setenv("TEXTALK_DEVICE", "none", 1);
        execl(support::textalk_program.c_str(), support::textalk_program.c_str(), "-v", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string screen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Until the prompt's line end: a read may end between the prompt and it.
    while (screen.find("text:\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            screen.append(buf, static_cast<std::size_t>(n));
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    // The terminal turns each newline into CR LF.
    EXPECT_EQ(screen, "\r\nNo Ultrasound card found.  Sound will not be usedEnter english text:\r\n");
}

// ---- the installed voice --------------------------------------------------------

// An installed program (a copy of the built one in PREFIX/bin) reads a code's
// sample file from the current directory, or else from the installed voice
// folder beside it, unless TEXTALK_VOICE names a folder; a code found
// nowhere is reported by its name in the current directory.
class InstalledVoice : public Card {
protected:
    fs::path prefix, program;

    void SetUp() override
    {
        Card::SetUp();
        prefix = dir / "prefix";
        program = support::install_program(prefix / "bin");
        fs::create_directories(prefix / "bin" / TEXTALK_VOICE_RELATIVE);
        fs::create_directory(dir / "cwd");
    }

    fs::path installed_voice() const { return prefix / "bin" / TEXTALK_VOICE_RELATIVE; }

    void install_voice() const
    {
        for (int i = 0; i < Phoneme_count; ++i)
            fs::copy_file(sample(i), installed_voice() / sample(i).filename());
    }

    // The run of the installed program in dir/cwd on mixed_text, into dir/NAME.wav.
    Result speak(const std::string &name, const fs::path &exe, std::optional<std::string> voice_variable = {})
    {
        Launch l;
        l.args = {"-v", "../in", "../" + name + ".out"};
        l.env = {{"TEXTALK_WAV", (dir / (name + ".wav")).string()}};
        if (voice_variable)
            l.env.push_back({"TEXTALK_VOICE", *voice_variable});
        l.cwd = dir / "cwd";
        l.stdin_file = "/dev/null";
        return support::run(exe, l);
    }
};

TEST_F(InstalledVoice, WhereTheSamplesComeFrom)
{
    file("in", mixed_text);
    const std::string expected = translate(mixed_text);
    ASSERT_EQ(run(with_card({"-v", "in", "ref.out"}, "ref.wav")).status, 0);
    const Wav ref = read_wav(dir / "ref.wav");
    ASSERT_FALSE(ref.frames.empty());

    // Found nowhere: the message names the file in the current directory.
    Result nowhere = speak("nowhere", program);
    EXPECT_EQ(nowhere.status, 0);
    std::string messages;
    for (int i = 0; i < Phoneme_count; ++i)
        messages += support::cannot_open_sample(std::string(phoneme_name[i]) + Sample_suffix);
    EXPECT_EQ(nowhere.out, loading + messages);

    install_voice();
    Result installed = speak("installed", program);
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.err, "");
    EXPECT_EQ(installed.out, loading);
    EXPECT_EQ(slurp(dir / "installed.out"), expected);
    EXPECT_TRUE(read_wav(dir / "installed.wav").frames == ref.frames);

    // A moved prefix still finds its voice.
    fs::rename(prefix, dir / "moved");
    Result moved = speak("moved", dir / "moved" / "bin" / "textalk");
    EXPECT_EQ(moved.out, loading);
    EXPECT_TRUE(read_wav(dir / "moved.wav").frames == ref.frames);
    fs::rename(dir / "moved", prefix);

    // The current directory comes first: a longer IY there is heard.
    spit(dir / "cwd" / "IY.sam", sample_bytes(0, 2 * sample_length));
    Result cwd = speak("cwd", program);
    EXPECT_EQ(cwd.out, loading);
    std::vector<std::size_t> frames(Phoneme_count, sample_length / 2);
    frames[0] = sample_length;
    EXPECT_EQ(read_wav(dir / "cwd.wav").frames.size(), expected_frames(expected, frames));

    // TEXTALK_VOICE replaces both.
    fs::create_directory(dir / "empty");
    Result variable = speak("variable", program, (dir / "empty").string());
    std::string in_empty;
    for (int i = 0; i < Phoneme_count; ++i)
        in_empty += "\ncan't open phoneme file " + (dir / "empty" / phoneme_name[i]).string() + ".sam";
    EXPECT_EQ(variable.out, loading + in_empty);
}

// ---- the program's modules -------------------------------------------------

// The program laid out as installed, with some of its modules.
class Modules : public Card {
protected:
    fs::path install(const std::string &name, const std::vector<std::string> &modules)
    {
        return support::install_program(dir / name / "bin", modules);
    }

    Result run_program(const fs::path &program, Launch launch)
    {
        launch.cwd = dir.path();
        launch.stdin_file = "/dev/null";
        return support::run(program, launch);
    }
};

struct MissingCase {
    const char *name;
    std::vector<std::string> modules;  // those installed
    support::Env env;
    int status;
    std::string out, err;
    bool translated;  // else the output file is not made
};

void PrintTo(const MissingCase &c, std::ostream *os) { *os << c.name; }

class MissingModules : public Modules, public testing::WithParamInterface<MissingCase> {};

// Without the device's module the program is as without a sound device;
// without the WAV file's, a WAV file cannot be made. The sinks that need no
// module work without any.
TEST_P(MissingModules, AsWithoutWhatTheyBring)
{
    const MissingCase &c = GetParam();
    file("in", mixed_text);
    const std::string expected = translate(mixed_text);
    Launch launch = with_card({"-v", "in", "out"});
    launch.env = c.env;
    launch.env.push_back({"TEXTALK_VOICE", voice.string()});
    const fs::path program = install(c.name, c.modules);
    Result r = run_program(program, launch);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // %s: the program's folder
    std::string err = c.err;
    for (std::size_t at; (at = err.find("%s")) != std::string::npos;)
        err.replace(at, 2, program.parent_path().string() + "/");
    EXPECT_EQ(r.err, err);
    if (c.translated)
        EXPECT_EQ(slurp(dir / "out"), expected);
    else
        EXPECT_FALSE(fs::exists(dir / "out"));
}

const std::vector<std::string> all_but_device = {"textalk-wavfile.so", "textalk-fold.so"};

INSTANTIATE_TEST_SUITE_P(
    Faults, MissingModules,
    testing::Values(
        MissingCase{"default_device", all_but_device, {{"TEXTALK_DEVICE", std::nullopt}}, 0, no_card, "", true},
        MissingCase{"named_device", all_but_device, {{"TEXTALK_DEVICE", "Speakers"}}, 1, "",
                    support::no_such_device("Speakers"), false},
        MissingCase{"device_list", all_but_device, {{"TEXTALK_DEVICE", "list"}}, 0, "", support::no_devices, false},
        MissingCase{"wav_file", {"textalk-device.so", "textalk-fold.so"}, {{"TEXTALK_WAV", "out.wav"}}, 1, "",
                    support::wav_cannot_create("out.wav", "textalk-wavfile.so is neither in %s" TEXTALK_MODULE_RELATIVE
                                                          " nor in %s"),
                    false},
        MissingCase{"wav_into_nothing", {}, {{"TEXTALK_WAV", "/dev/null"}}, 0, loading, "", true}),
    [](const testing::TestParamInfo<MissingCase> &param_info) { return std::string(param_info.param.name); });

// UTF-8 input without the folding module, or with one that cannot be
// loaded, ends the run with the reason before any input is read or output
// made; bytes input needs no module.
TEST_F(Modules, Utf8WithoutItsModule)
{
    file("in", "caf\xc3\xa9 na\xc3\xafve\n");
    const std::string bytes_output = translate("caf\xc3\xa9 na\xc3\xafve\n");
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a module that is not one" : "no module");
        const std::string name = broken ? "broken" : "missing";
        const fs::path program = install(name, {"textalk-device.so", "textalk-wavfile.so"});
        const fs::path module = program.parent_path() / TEXTALK_MODULE_RELATIVE / "textalk-fold.so";
        if (broken)
            spit(module, "not a module\n");
        Launch launch = without_card({"-v", "in", "out"});
        launch.env = {{"TEXTALK_INPUT", "utf8"}};
        Result r = run_program(program, launch);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::string bin = program.parent_path().string() + "/";
        if (broken) {
            // with the dynamic linker's reason
            std::string why = support::cannot_fold(module.string() + ": ");
            why.pop_back();
            EXPECT_TRUE(r.err.starts_with(why)) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, support::cannot_fold("textalk-fold.so is neither in " + bin + TEXTALK_MODULE_RELATIVE +
                                                  " nor in " + bin));
        }
        EXPECT_FALSE(fs::exists(dir / "out"));

        launch.env = {{"TEXTALK_INPUT", "bytes"}};
        r = run_program(program, launch);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(dir / "out"), bytes_output);
        fs::remove(dir / "out");
    }
}

struct LoadCase {
    const char *name;
    support::Env env;
    std::vector<std::string> loaded, not_loaded;  // modules and libraries
};

const std::vector<std::string> fold_module = {"textalk-fold.so", "libicuuc.so"};
const std::vector<std::string> wav_module = {"textalk-wavfile.so", "libsndfile.so"};
const std::vector<std::string> device_module = {"textalk-device.so", "libportaudio.so", "libpulse.so"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

class ModuleLoading : public Modules, public testing::WithParamInterface<LoadCase> {};

// A run loads a module, and the libraries behind it, only when it needs
// them: plain text with no card or a WAV file into /dev/null loads neither
// ICU nor any audio library.
TEST_P(ModuleLoading, OnlyWhatTheRunNeeds)
{
    const LoadCase &c = GetParam();
    file("in", "caf\xc3\xa9 and tea\n");
    Launch launch = with_card({"-v", "in", "out"});
    launch.env = with_audio(c.env);
    launch.env.push_back({"TEXTALK_VOICE", voice.string()});
    launch.env.push_back({"LD_DEBUG", "files"});
    launch.env.push_back({"LD_DEBUG_OUTPUT", (dir / "ld").string()});
    Result r = run_program(support::textalk_program, launch);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("ld."))
            log += slurp(entry.path());
    ASSERT_NE(log.find("file="), std::string::npos) << "the dynamic linker wrote no log";
    // A module counts once it is bound and started, a library once it is
    // opened.
    const auto loaded = [&log](const std::string &name) {
        if (name.starts_with("textalk-"))
            return log.find("calling init: " + (support::textalk_program.parent_path() / name).string()) !=
                   std::string::npos;
        return log.find("file=" + name) != std::string::npos;
    };
    for (const std::string &name : c.loaded)
        EXPECT_TRUE(loaded(name)) << name;
    for (const std::string &name : c.not_loaded)
        EXPECT_EQ(log.find(name), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModuleLoading,
    testing::Values(LoadCase{"no_card", {}, {}, fold_module + wav_module + device_module},
                    LoadCase{"wav_into_nothing", {{"TEXTALK_WAV", "/dev/null"}}, {}, fold_module + wav_module + device_module},
                    LoadCase{"utf8", {{"TEXTALK_INPUT", "utf8"}}, fold_module, wav_module + device_module},
                    LoadCase{"wav_file", {{"TEXTALK_WAV", "out.wav"}}, wav_module, fold_module + device_module},
                    // (the sound system's own plugins may load ICU and libsndfile)
                    LoadCase{"device_list", {{"TEXTALK_DEVICE", "list"}}, device_module,
                             {"textalk-fold.so", "textalk-wavfile.so"}}),
    [](const testing::TestParamInfo<LoadCase> &param_info) { return std::string(param_info.param.name); });

// ---- a line of any length -------------------------------------------------

// A line of 2 MB between two short ones, in every format, under a limit of
// the address space far below what holding the line's records would take:
// the run ends as it does without the limit, and the records of the long
// line (several, each of a piece of it) give back the line, every token its
// own bytes, and the phones the same words have on a short line.
struct LongLineCase {
    const char *name;
    support::Env env;
};

void PrintTo(const LongLineCase &c, std::ostream *os) { *os << c.name; }

class LongLines : public Faults, public testing::WithParamInterface<LongLineCase> {};

const std::string long_unit = "lorem, ipsum dolor; ";
const std::string long_line = repeat(long_unit, 100000);
const std::string long_input = "Hello there.\n" + long_line + "\nBye now.\n";

TEST_P(LongLines, FlatMemoryAndEveryRecordValid)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#else
    const LongLineCase &c = GetParam();
    file("in", long_input);
    file("short", "Hello there.\n" + repeat(long_unit, 3) + "\nBye now.\n");
    Launch free_run = without_card({"-v", "in", "free.out"});
    free_run.env = c.env;
    ASSERT_EQ(run(free_run).status, 0);
    Launch limited = without_card({"-v", "in", "out"});
    limited.env = c.env;
    limited.address_space_limit = 64ul << 20;
    const Result r = run(limited);
    EXPECT_EQ(r.signal, 0) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = slurp(dir / "out");
    EXPECT_TRUE(out == slurp(dir / "free.out")) << out.size() << " bytes";
    const bool jsonl = std::string(c.name).starts_with("jsonl"), tsv = std::string(c.name) == "tsv";
    if (!jsonl && !tsv)
        return;
    if (std::system("python3 -c 'import json' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not installed";
    Launch short_run = without_card({"-v", "short", "short.out"});
    short_run.env = c.env;
    ASSERT_EQ(run(short_run).status, 0);
    // (text, phones) of every token of line 2, and the line's text in order
    const std::string read_jsonl = R"(
        r = json.loads(l)
        if r["line"] != 2: continue
        text += r["text"]
        for t in r["tokens"]:
            assert r["text"][t["start"]:t["end"]] == t["text"]
            pairs.add((t["text"], t["phones"]))
)";
    const std::string read_tsv = R"(
        n, t, p = l.rstrip("\n").split("\t")
        if n != "2": continue
        text += t
        pairs.add((t, p))
)";
    file("check.py", R"(import json
def tokens(name):
    pairs, text = set(), ""
    for l in open(name, encoding="utf-8"):)" + (jsonl ? read_jsonl : read_tsv) + R"(    return pairs, text
long, text = tokens("out")
short, _ = tokens("short.out")
line = ")" + long_unit + R"(" * 100000
assert long == short, (long, short)
assert text == (line if )" + (jsonl ? "True" : "False") + R"( else line.replace(" ", "")), len(text)
)");
    const std::string check = "python3 check.py";
    const std::string cd = "cd '" + dir.path().string() + "' && ";
    EXPECT_EQ(std::system((cd + check).c_str()), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LongLines,
    testing::Values(LongLineCase{"text", {}}, LongLineCase{"ipa", {{"TEXTALK_PHONEMES", "ipa"}}},
                    LongLineCase{"jsonl", {{"TEXTALK_FORMAT", "jsonl"}}},
                    LongLineCase{"jsonl_arpabet", {{"TEXTALK_FORMAT", "jsonl"}, {"TEXTALK_PHONEMES", "arpabet"}}},
                    LongLineCase{"tsv", {{"TEXTALK_FORMAT", "tsv"}}}),
    [](const testing::TestParamInfo<LongLineCase> &param_info) { return std::string(param_info.param.name); });

// Under ever less memory the run never aborts: it ends as it would, or says
// that memory ran out, with exit 1 and every record of the lines before
// kept whole.
TEST_F(Faults, OutOfMemoryKeepsTheRecordsBefore)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#else
    file("in", long_input);
    Launch free_run = without_card({"-v", "in", "free.out"});
    free_run.env = {{"TEXTALK_FORMAT", "jsonl"}};
    ASSERT_EQ(run(free_run).status, 0);
    const std::string whole = slurp(dir / "free.out");
    const std::string first_record = whole.substr(0, whole.find('\n') + 1);
    bool ran_out = false;
    for (unsigned long mib = 8; mib <= 96; mib += 8) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        Launch launch = without_card({"-v", "in", "out"});
        launch.env = {{"TEXTALK_FORMAT", "jsonl"}};
        launch.address_space_limit = mib << 20;
        const Result r = run(launch);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0) << r.err;
        if (r.status == 127 || (r.status == 1 && !fs::exists(dir / "out")))
            continue;  // too little to start the program at all
        const std::string out = slurp(dir / "out");
        if (r.status == 0) {
            EXPECT_TRUE(out == whole);
            continue;
        }
        ASSERT_EQ(r.status, 1);
        ran_out = true;
        EXPECT_TRUE(r.err.ends_with("Error: Cannot allocate memory\n")) << r.err;
        // whole records only, the first line's among them
        EXPECT_TRUE(whole.starts_with(out) && (out.empty() || out.back() == '\n'));
        EXPECT_TRUE(out.starts_with(first_record)) << out.substr(0, 200);
        fs::remove(dir / "out");
    }
    EXPECT_TRUE(ran_out) << "no limit made the run run out of memory";
#endif
}

}  // namespace
}  // namespace faults
