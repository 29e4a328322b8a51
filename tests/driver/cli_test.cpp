// The built program, run as a user runs it: options, files, messages and exit
// statuses. What it writes for each input is in verbose.cases. Every run
// takes the no-card path (TEXTALK_DEVICE=none).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

using support::no_card;
using support::prompt;
using support::slurp;

// Each test gets a scratch directory of its own, which is the program's
// current directory.
class Cli : public testing::Test {
protected:
    support::ScratchDir dir;

    fs::path file(const std::string &name, const std::string &bytes) { return dir.file(name, bytes); }

    // Runs textalk with `args` and `input` on its standard input.
    support::Result run(const std::vector<std::string> &args, const std::string &input = "",
                        support::Launch launch = {})
    {
        launch.args = args;
        launch.cwd = dir.path();
        launch.stdin_file = file(".stdin", input);
        return support::run(launch);
    }
};

TEST_F(Cli, UnknownOptionsGiveUsageAndStatus2)
{
    for (const char *option : {"-x", "-", "-V", "-D", "-?", "--"}) {
        support::Result r = run({"-v", option, "in.txt"});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, support::usage) << option;
        EXPECT_EQ(r.out, "") << option << ": the card is not set up";
    }
}

TEST_F(Cli, OptionsByTheirSecondCharacter)
{
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, no_card + "\n"},
        {{"-verbose"}, no_card + "fAYv dAAlAArz \n"},
        {{"-dv"}, no_card + "\n"},  // only debug
        {{"-v", "-d"}, no_card + "fAYv dAAlAArz \n"},
        {{"-v", "-v"}, no_card + "fAYv dAAlAArz \n"},
    };
    for (const auto &c : cases) {
        support::Result r = run(c.args, "$5\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, prompt) << "the prompt, when no file is named";
    }
}

TEST_F(Cli, InputAndOutputFiles)
{
    file("in.txt", "$5\n");
    support::Result r = run({"-v", "in.txt", "out.txt", "third.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, no_card);
    EXPECT_EQ(r.err, "") << "no prompt when an input file is named";
    EXPECT_EQ(slurp(dir / "out.txt"), "fAYv dAAlAArz \n");
    EXPECT_FALSE(fs::exists(dir / "third.txt"));

    r = run({"-v", "in.txt"});
    EXPECT_EQ(r.out, no_card + "fAYv dAAlAArz \n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, OptionAfterFileIsAFileName)
{
    file("in.txt", "$5\n");
    support::Result r = run({"in.txt", "-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, no_card);
    EXPECT_EQ(slurp(dir / "-v"), "\n") << "-v names the output; verbose stays off";
}

// Naming the input again as the output would empty it before it is read.
TEST_F(Cli, OutputThatIsTheInputIsRefused)
{
    file("in.txt", "$5\n");
    fs::create_hard_link(dir / "in.txt", dir / "link.txt");
    for (const char *name : {"in.txt", "./in.txt", "link.txt"}) {
        support::Result r = run({"-v", "in.txt", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, support::same_file) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(slurp(dir / "in.txt"), "$5\n") << name;
    }
    // devices are not files that can be emptied
    support::Result r = run({"-v", "/dev/stdin", "/dev/null"}, "$5\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, EmptyInputCreatesEmptyOutput)
{
    file("in.txt", "");
    support::Result r = run({"-v", "in.txt", "out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir / "out.txt"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(dir / "out.txt"), "");

    r = run({"-v"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, no_card);
    EXPECT_EQ(r.err, prompt);
}

TEST_F(Cli, WithoutVerboseOnlyNewlines)
{
    support::Result r = run({}, "Hello, world.\n\nIt costs $3.50 on the 2nd.\nno newline");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, no_card + "\n\n\n");
}

TEST_F(Cli, StartedWithoutStandardStreams)
{
    support::Launch closed_in;
    closed_in.close_stdin = true;
    support::Launch closed_out;
    closed_out.close_stdout = true;

    // no standard input: a read error, not an empty input
    support::Result r = run({"-v"}, "$5\n", closed_in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, no_card);
    EXPECT_EQ(r.err, prompt + support::read_error("Bad file descriptor"));

    // no standard output as the output stream: a write error
    r = run({"-v"}, "$5\n", closed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prompt + support::write_error("Bad file descriptor"));

    // the output file does not take the place of standard output
    file("in.txt", "$5\n");
    r = run({"in.txt", "out.txt"}, "", closed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir / "out.txt"), "\n");
}

}  // namespace
