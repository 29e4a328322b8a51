// TEXTALK_JOBS: the program on many threads writes what one run writes,
// byte for byte, for every format, on inputs whose chunks are cut at the
// awkward places; it leaves the serial program alone where it must; and
// its errors and signals leave the output as one run leaves it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

using support::no_card;
using support::slurp;

// Small inputs are cut into about four chunks a job, so that every few
// lines a chunk ends: each fixture puts something awkward at many cuts.
struct Fixture {
    const char *name;
    std::string text;
};

std::string repeat(const std::string &s, std::size_t times)
{
    std::string r;
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

const std::string prose =
    "Dr. Smith paid $12.05 for the 3rd copy on May 21st, 1999.\n"
    "\n"
    "Mrs.Jones said: don't x-ray the well-known MP3 at 3.14 o'clock; PhD. #7!\n"
    "Hello world, this is textalk.\n";

// Lines of every awkward kind, mixed, so that cuts fall next to each: CR
// LF, NUL bytes, UTF-8 and bytes that only begin a sequence, runs of empty
// lines, a line longer than the chunks around it, and no newline at the
// very end.
std::string awkward_lines()
{
    std::string s;
    for (int i = 0; i < 12; ++i) {
        s += prose;
        s += "one two\r\nthree $4.50\r\n\r\nSt. Ives\r\n";
        s += std::string("a\0b 12\0\n\0\n", 11) + "x-ray\n";
        s += "caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac" "5\n\xc3\n\xe2\x82\nStra\xc3\x9f" "e\n";
        s += std::string(static_cast<std::size_t>(i), '\n');
        if (i == 5)
            s += repeat("antidisestablishment 1234567 ", 300) + "\n";
    }
    return s + "and $12.50 on the 3rd";
}

// About 24 MB of awkward lines, whose output spans more than one of the
// windows in which the output file is mapped.
std::string big_input()
{
    return repeat(awkward_lines() + "\n", 24u * 1000 * 1000 / (awkward_lines().size() + 1));
}

// A line of 5 MB, too long to be held: the rest of the input from it on
// goes straight into the output.
const std::string long_line = repeat("antidisestablishment 1234567 ", 180000) + "\n";

const Fixture fixtures[] = {
    {"awkward", awkward_lines()},
    {"one_line", "The 2nd of May, 1999: $3.50 each."},
    {"one_line_ended", "hello there\n"},
    {"newlines_only", std::string(300, '\n')},
    {"empty", ""},
};

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Equal bytes, or where they first differ: outputs of megabytes are not
// printed, nor their difference worked out line by line.
testing::AssertionResult same_bytes(const std::string &got, const std::string &expected)
{
    if (got == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    auto around = [at](const std::string &s) {
        return testing::PrintToString(s.substr(at < 20 ? 0 : at - 20, 60));
    };
    return testing::AssertionFailure() << "sizes " << got.size() << " and " << expected.size()
                                       << ", first difference at byte " << at << ": " << around(got)
                                       << " against " << around(expected);
}

// The ways of running that change what is written.
const Env settings[] = {
    {},
    {{"TEXTALK_FORMAT", "jsonl"}},
    {{"TEXTALK_FORMAT", "tsv"}, {"TEXTALK_PHONEMES", "ipa"}},
    {{"TEXTALK_PHONEMES", "arpabet"}, {"TEXTALK_PUNCTUATION", "none"}},
    {{"TEXTALK_INPUT", "utf8"}},
    {{"TEXTALK_INPUT", "utf8"}, {"TEXTALK_FORMAT", "jsonl"}},
    {{"TEXTALK_LEXICON", "words.dict"}},
};

std::string describe(const Env &env)
{
    std::string s;
    for (const auto &[name, value] : env)
        s += name + "=" + value.value_or("") + " ";
    return s.empty() ? "plain" : s;
}

class Jobs : public testing::Test {
protected:
    support::ScratchDir dir;

    struct Outcome {
        support::Result result;
        std::string written;  // the output file, when there is one
    };

    // textalk `args` with `env`, and TEXTALK_JOBS=`jobs` unless empty.
    Outcome run(support::Launch launch, const Env &env, const std::string &jobs)
    {
        launch.env.insert(launch.env.end(), env.begin(), env.end());
        if (!jobs.empty())
            launch.env.emplace_back("TEXTALK_JOBS", jobs);
        Outcome o{support::run(launch), {}};
        if (launch.args.size() >= 3 && launch.args[2][0] != '/')
            o.written = slurp(dir / launch.args[2]);
        return o;
    }

    // The run on each of `jobs` threads against the plain run: status,
    // both streams and the output file.
    void expect_as_one_run(const support::Launch &launch, const Env &env,
                           std::initializer_list<const char *> jobs)
    {
        const Outcome one = run(launch, env, "");
        for (const char *j : jobs) {
            SCOPED_TRACE(std::string("jobs ") + j);
            const Outcome many = run(launch, env, j);
            ASSERT_FALSE(many.result.timed_out);
            EXPECT_EQ(many.result.signal, 0);
            EXPECT_EQ(many.result.status, one.result.status);
            EXPECT_EQ(many.result.err, one.result.err);
            EXPECT_TRUE(same_bytes(many.result.out, one.result.out));
            EXPECT_TRUE(same_bytes(many.written, one.written));
        }
    }

    support::Launch files(const std::string &in, const std::string &out)
    {
        support::Launch launch;
        launch.cwd = dir.path();
        launch.args = {"-v", in, out};
        return launch;
    }
};

// Every fixture in every setting, on a few numbers of jobs, into a file.
TEST_F(Jobs, IntoAFileAsOneRun)
{
    dir.file("words.dict", "SMITH  S M AY1 TH\nWORLD  W AO1 R L D\nTWO  T UW1\n");
    for (const Fixture &f : fixtures) {
        dir.file(f.name, f.text);
        for (const Env &env : settings) {
            SCOPED_TRACE(std::string(f.name) + ", " + describe(env));
            expect_as_one_run(files(f.name, "out"), env, {"2", "5", "3"});
        }
    }
}

// Chunks before a line too long to be held, and the rest after it, in
// text and in records, whose numbers go on across it.
TEST_F(Jobs, ALineTooLongToHoldAsOneRun)
{
    dir.file("in", repeat(prose, 8000) + long_line + repeat(prose, 100));
    for (const Env &env : {Env{}, Env{{"TEXTALK_FORMAT", "tsv"}}}) {
        SCOPED_TRACE(describe(env));
        expect_as_one_run(files("in", "out"), env, {"4"});
    }
}

// Standard output as the output: a pipe, a regular file, a file opened
// for appending that already holds text; the no-card notice comes first,
// as in one run. Records keep standard output to themselves. And the
// input as standard input.
TEST_F(Jobs, OntoStandardOutputAsOneRun)
{
    dir.file("in", repeat(prose, 50));
    for (const Env &env : {Env{}, Env{{"TEXTALK_FORMAT", "tsv"}}}) {
        SCOPED_TRACE(describe(env));
        support::Launch launch;
        launch.cwd = dir.path();
        launch.args = {"-v", "in"};
        expect_as_one_run(launch, env, {"4"});
        support::Launch redirected = launch;  // textalk -v < in
        redirected.args = {"-v"};
        redirected.stdin_file = dir / "in";
        expect_as_one_run(redirected, env, {"4"});

        for (bool append : {false, true}) {
            SCOPED_TRACE(append ? "appended" : "emptied");
            std::string written[2];
            for (int k = 0; k < 2; ++k) {
                support::spit(dir / "stdout", "before\n");
                launch.stdout_file = dir / "stdout";
                launch.stdout_append = append;
                const Outcome o = run(launch, env, k ? "4" : "");
                EXPECT_EQ(o.result.status, 0);
                written[k] = slurp(dir / "stdout");
            }
            EXPECT_TRUE(same_bytes(written[1], written[0]));
            EXPECT_EQ(written[1].rfind("before\n", 0) == 0, append);
            EXPECT_EQ(written[1].find(no_card) != std::string::npos, env.empty());
        }
    }
}

// Input that is no regular file or whose size is nothing, or a card that
// records, keeps the serial program: the same output, and with the card
// the same recording.
TEST_F(Jobs, FallsBackWhereChunksCannotBeCut)
{
    support::Launch piped;
    piped.cwd = dir.path();
    piped.args = {"-v"};
    piped.input = repeat(prose, 30);
    expect_as_one_run(piped, {}, {"3"});
    // a file whose size says nothing of what it holds
    expect_as_one_run(files("/proc/version", "out"), {}, {"3"});

    dir.file("in", "hello world\nthe 2nd line\n");
    support::Launch recorded = files("in", "out");
    std::string wav[2];
    for (int k = 0; k < 2; ++k) {
        const Outcome o = run(recorded, {{"TEXTALK_WAV", (dir / "card.wav").string()}}, k ? "3" : "");
        EXPECT_EQ(o.result.status, 0) << o.result.err;
        EXPECT_EQ(o.written, "HHEHlOW wERld \nDHAX sEHkAHnd lAYn \n");
        wav[k] = slurp(dir / "card.wav");
    }
    EXPECT_GT(wav[0].size(), 44u);
    EXPECT_TRUE(same_bytes(wav[1], wav[0]));
}

TEST_F(Jobs, ValuesOutsideTheRangeAreErrors)
{
    for (const char *value : {"0", "65", "-2", "two", "3x", " 3", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        const support::Result r = support::run({"-v"}, "hi\n", {{"TEXTALK_JOBS", value}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: TEXTALK_JOBS must be a whole number from 1 to 64.\n");
        EXPECT_EQ(r.out, "");
    }
    for (const char *value : {"", "1", "64"}) {
        SCOPED_TRACE(value);
        const support::Result r = support::run({"-v"}, "hi\n", {{"TEXTALK_JOBS", value}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, no_card + "HHIH \n");
    }
}

// A full device, and a file size limit part way, for output larger than a
// chunk: the same message and status, and the same prefix written. The
// same when a line too long to be held in memory comes first, and the
// rest is translated straight into the output.
TEST_F(Jobs, WriteErrorsAsOneRun)
{
    for (const std::string &text : {repeat(prose, 3000), long_line + repeat(prose, 300)}) {
        SCOPED_TRACE(text.substr(0, 20));
        dir.file("in", text);
        expect_as_one_run(files("in", "/dev/full"), {}, {"3"});
        for (unsigned long limit : {1ul, 70000ul, 400000ul}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            support::Launch launch = files("in", "out");
            launch.file_size_limit = limit;
            expect_as_one_run(launch, {}, {"3"});
            EXPECT_EQ(support::size_of(dir / "out"), limit);
        }
    }
}

// A terminating signal part way, into a pipe or a file, leaves the start
// of the output and nothing else. It comes once the output has begun, and
// again a little later.
TEST_F(Jobs, ASignalLeavesAPrefix)
{
    dir.file("in", big_input());
    const std::string whole = run(files("in", "whole"), {}, "").written;
    const std::string start = whole.substr(0, 4096);
    // (only the file's first bytes are read while the program runs)
    auto has_begun = [&](const fs::path &out) {
        return support::wait_until(
            [&] {
                std::ifstream file(out, std::ios::binary);
                std::string first(start.size(), '\0');
                return file.read(first.data(), static_cast<std::streamsize>(first.size())) && first == start;
            },
            std::chrono::seconds(20));
    };
    int killed = 0;
    struct Case {
        int signal;
        const char *jobs;
        std::chrono::milliseconds later;
        bool piped;
    };
    for (const Case &c : {Case{SIGTERM, "2", {}, false}, Case{SIGINT, "4", {}, false},
                          Case{SIGHUP, "3", std::chrono::milliseconds(15), false},
                          Case{SIGTERM, "4", std::chrono::milliseconds(30), false},
                          Case{SIGTERM, "3", {}, true}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + ", jobs " + c.jobs + (c.piped ? ", piped" : ""));
        fs::remove(dir / "out");
        support::Launch launch = files("in", c.piped ? "/dev/fd/1" : "out");
        launch.while_running = [&](support::Child &child) {
            if (c.piped)
                support::wait_until([&] { return child.out().size() >= start.size(); }, std::chrono::seconds(20));
            else
                has_begun(dir / "out");
            std::this_thread::sleep_for(c.later);
            child.kill(c.signal);
        };
        const Outcome o = run(launch, {}, c.jobs);
        const std::string &part = c.piped ? o.result.out : o.written;
        EXPECT_TRUE(o.result.killed_by(c.signal) || o.result.exited(0));
        killed += o.result.killed_by(c.signal);
        EXPECT_GE(part.size(), c.piped ? 0u : start.size());
        EXPECT_TRUE(same_bytes(part, whole.substr(0, part.size())));
    }
    EXPECT_GT(killed, 0) << "every run ended before its signal came";
}

// Whatever the output file held and however it was opened, it ends as one
// run leaves it, and so does its offset for what is written after: a named
// file emptied, one the program may write but not read (which cannot be
// mapped), standard output emptied, appended to, opened read-write over
// a longer file (whose rest stays) or a shorter one, and standard output
// shared with a shell that writes before and after.
TEST_F(Jobs, IntoAFileHoweverOpenedAsOneRun)
{
    dir.file("in", big_input());
    const std::string longer(50u << 20, 'x');
    struct Case {
        const char *name;
        std::string before;  // the output file's bytes beforehand
        bool named = false;  // else standard output
        bool append = false, keep = false;
        bool write_only = false;
        const char *shell = nullptr;  // a script round the program, for sh -c
    };
    const Case cases[] = {
        {"named", "", true},
        {"named over a longer file", longer, true},
        {"named, write-only", "", true, false, false, true},
        {"standard output", "before\n"},
        {"standard output, appended", "before\n", false, true},
        {"standard output, read-write over a longer file", longer, false, false, true},
        {"standard output, read-write over a shorter file", "before\n", false, false, true},
        {"in a shell", "", false, false, false, false, "echo header; \"$0\" -v in; echo tail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        support::Launch launch;
        launch.cwd = dir.path();
        launch.args = {"-v", "in"};
        if (c.named)
            launch.args.push_back("out");
        else
            launch.stdout_file = dir / "out";
        launch.stdout_append = c.append;
        launch.stdout_keep = c.keep;
        launch.obey_file_modes = c.write_only;
        if (c.shell)
            launch.args = {"-c", c.shell, support::textalk_program.string()};
        std::string written[2];
        support::Result result[2];
        for (int k = 0; k < 2; ++k) {
            support::spit(dir / "out", c.before);
            if (c.write_only)
                fs::permissions(dir / "out", fs::perms::owner_write);
            support::Launch l = launch;
            if (k)
                l.env.insert(l.env.end(), {{"TEXTALK_JOBS", "4"}});
            result[k] = c.shell ? support::run("/bin/sh", l) : support::run(l);
            fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_write);
            written[k] = slurp(dir / "out");
        }
        ASSERT_NE(result[0].status, 125) << "could not give up root's power over file modes";
        EXPECT_EQ(result[1].status, result[0].status);
        EXPECT_EQ(result[1].err, result[0].err);
        EXPECT_TRUE(same_bytes(result[1].out, result[0].out));
        EXPECT_GT(written[0].size(), 30u << 20);
        EXPECT_TRUE(same_bytes(written[1], written[0]));
    }
}

// Short of memory, the workers that cannot get it stop and the others,
// or the program's own thread, do their chunks: the output is that of one
// run, with a note on standard error. Without the limit on malloc's
// arenas, six workers reserved more address space than this allows.
TEST_F(Jobs, ShortOfMemoryGoesOnWithFewerWorkers)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#endif
    dir.file("in", big_input());
    const Outcome one = run(files("in", "out"), {}, "");
    support::Launch launch = files("in", "out");
    launch.address_space_limit = 200ul << 20;
    const Outcome many = run(launch, {}, "6");
    EXPECT_EQ(many.result.status, 0) << many.result.err;
    EXPECT_TRUE(same_bytes(many.written, one.written));
    const bool noted = many.result.err.find("Note: memory ran short") != std::string::npos;
    EXPECT_TRUE(many.result.err.empty() || noted) << many.result.err;
}

}  // namespace
