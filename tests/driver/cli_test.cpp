// The built program, run as a user runs it: options, files, messages, exit
// statuses, and the bytes it writes for awkward input. Every run takes the
// no-card path (TEXTALK_DEVICE=none).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Notice = "\nNo Ultrasound card found.  Sound will not be used";
const std::string Prompt = "Enter english text:\n";
const std::string Usage =
    "Usage: TEXTALK [-v -d] [infile [outfile]]\n"
    " -v  verbose mode (print phonemes)\n"
    " -d  debug mode speak each phoneme\n";
const std::string No_input = "Error: Cannot open input file.\nUsage: TEXTALK [infile [outfile]]\n";
const std::string No_output =
    "Error: Cannot create output file.\nUsage: TEXTALK [-d-v] [infile [outfile]]\n";

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Each test gets a scratch directory of its own, which is the program's
// current directory.
class Cli : public testing::Test {
protected:
    fs::path dir;
    rlim_t file_size_limit = RLIM_INFINITY;  // for the program's own files

    void SetUp() override
    {
        char tmpl[] = "/tmp/textalk-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path file(const std::string &name, const std::string &bytes)
    {
        spit(dir / name, bytes);
        return dir / name;
    }

    // Runs textalk with `args`, `input` on its standard input; standard output
    // goes to `stdout_path` when one is given. Closed = "-" starts the program
    // without that stream.
    Outcome run(const std::vector<std::string> &args, const std::string &input = "",
            const std::string &stdout_path = "", const std::string &closed = "")
    {
        spit(dir / ".stdin", input);
        const fs::path out = stdout_path.empty() ? dir / ".stdout" : fs::path(stdout_path);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            int in = open((dir / ".stdin").c_str(), O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0)
                _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (closed == "stdin")
                close(0);
            if (closed == "stdout")
                close(1);
            if (file_size_limit != RLIM_INFINITY) {
                signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
                rlimit limit{file_size_limit, file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            setenv("TEXTALK_DEVICE", "none", 1);
            unsetenv("TEXTALK_WAV");
            std::vector<char *> argv{const_cast<char *>(TEXTALK_BINARY)};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(TEXTALK_BINARY, argv.data());
            _exit(127);
        }
        Outcome r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        if (stdout_path.empty())
            r.out = slurp(dir / ".stdout");
        r.err = slurp(dir / ".stderr");
        return r;
    }
};

TEST_F(Cli, UnknownOptionsGiveUsageAndStatus2)
{
    for (const char *option : {"-x", "-", "-V", "-D", "-?", "--"}) {
        Outcome r = run({"-v", option, "in.txt"});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, Usage) << option;
        EXPECT_EQ(r.out, "") << option << ": the card is not set up";
    }
}

TEST_F(Cli, OptionsByTheirSecondCharacter)
{
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, Notice + "\n"},
        {{"-verbose"}, Notice + "fAYv dAAlAArz \n"},
        {{"-dv"}, Notice + "\n"},  // only debug
        {{"-v", "-d"}, Notice + "fAYv dAAlAArz \n"},
        {{"-v", "-v"}, Notice + "fAYv dAAlAArz \n"},
    };
    for (const auto &c : cases) {
        Outcome r = run(c.args, "$5\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, Prompt) << "the prompt, when no file is named";
    }
}

TEST_F(Cli, InputAndOutputFiles)
{
    file("in.txt", "$5\n");
    Outcome r = run({"-v", "in.txt", "out.txt", "third.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Notice);
    EXPECT_EQ(r.err, "") << "no prompt when an input file is named";
    EXPECT_EQ(slurp(dir / "out.txt"), "fAYv dAAlAArz \n");
    EXPECT_FALSE(fs::exists(dir / "third.txt"));

    r = run({"-v", "in.txt"});
    EXPECT_EQ(r.out, Notice + "fAYv dAAlAArz \n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, OptionAfterFileIsAFileName)
{
    file("in.txt", "$5\n");
    Outcome r = run({"in.txt", "-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Notice);
    EXPECT_EQ(slurp(dir / "-v"), "\n") << "-v names the output; verbose stays off";
}

TEST_F(Cli, MissingInputCreatesNoOutput)
{
    Outcome r = run({"-v", "missing.txt", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, No_input);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST_F(Cli, OutputThatCannotBeCreated)
{
    file("in.txt", "a\n");
    for (const char *name : {"no/such/dir/out.txt", "."}) {
        Outcome r = run({"-v", "in.txt", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, No_output) << name;
        EXPECT_EQ(r.out, "") << name;
    }
}

// Naming the input again as the output would empty it before it is read.
TEST_F(Cli, OutputThatIsTheInputIsRefused)
{
    file("in.txt", "$5\n");
    fs::create_hard_link(dir / "in.txt", dir / "link.txt");
    for (const char *name : {"in.txt", "./in.txt", "link.txt"}) {
        Outcome r = run({"-v", "in.txt", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "Error: Output file is the input file.\n") << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(slurp(dir / "in.txt"), "$5\n") << name;
    }
    // devices are not files that can be emptied
    Outcome r = run({"-v", "/dev/stdin", "/dev/null"}, "$5\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, EmptyInputCreatesEmptyOutput)
{
    file("in.txt", "");
    Outcome r = run({"-v", "in.txt", "out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir / "out.txt"));
    EXPECT_EQ(slurp(dir / "out.txt"), "");

    r = run({"-v"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Notice);
    EXPECT_EQ(r.err, Prompt);
}

// Awkward bytes: each input's exact -v output.
TEST_F(Cli, AnyBytes)
{
    struct {
        const char *name;
        std::string in, out;
    } cases[] = {
        {"no final newline", "$5", "fAYv dAAlAArz "},
        {"crlf", "$5\r\n$1\r\n", "fAYv dAAlAArz \nwAHn dAAlER \n"},
        {"nul", std::string("\0\n", 2), "nUWl \n"},
        {"high bytes", "\xC1\xFF\x80", "EY dEHl nUWl "},
        {"control w", "\x04\x01", "EHnd AXv trAEnsmIHSHAXnstAArt AXv HHEHdER "},
        {"only newlines", "\n\n\n", "\n\n\n"},
        {"too large", "$4294967296", "fOWr tUW nAYn fOWr nAYn sIHks sEHvAXn tUW nAYn sIHks dAAlAArz "},
    };
    for (const auto &c : cases) {
        file("in.bin", c.in);
        Outcome r = run({"-v", "in.bin", "out.txt"});
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(slurp(dir / "out.txt"), c.out) << c.name;
    }
}

// Sentences and their exact -v bytes.
TEST_F(Cli, GoldenSentences)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"Hello world.\n", "HHEHlOW wERld pIYrIYAAd \n"},
        {"THE ONE WHO KNEW\n", "DHAX wAHn HHUW nUW \n"},
        {"riding lively comic\n", "rAYdIHNG lAYvlIY kAAmIHk \n"},
        {"U.S. Mrs.Jones PhD.\n", "YU pIYrIYAAd EHz pIYrIYAAd mIHsAHs jOWnz pIY EYtCH dIY \n"},
        {"Don't forget: it's the 21st, not the 11th.\n",
         "dOWnt fAOrgEHt kAAlAXn IHts DHAX twEHntIY fERst kAAmmAX nAAt DHAX IYlEHvAXn tIY EYtCH "
         "pIYrIYAAd \n"},
        {"Dr. Smith paid $1,250.00 for 2.5kg of x-ray film.\n",
         "dAAktER smIHTH pEYd twEHlv HHAHndrEHd fIHftIY dAAlAArz fAOr tUW pOYnt fAYv kEY jIY  AXv "
         "EHks rEY fIHlm pIYrIYAAd \n"},
        {"$1.01 and 1001st\r\n",
         "wAHn dAAlER AAnd wAHn sEHnt AEnd wAHn THAWzAEnd AEnd fERst \n"},
        // too large for a number: named digit by digit, no ordinal
        {"2147483648th", "tUW wAHn fOWr sEHvAXn fOWr EYt THrIY sIHks fOWr EYt tIY EYtCH "},
        {"-2147483648", "mIHnAHs tUW wAHn fOWr sEHvAXn fOWr EYt THrIY sIHks fOWr EYt "},
    };
    for (const auto &c : cases) {
        file("in.txt", c.in);
        Outcome r = run({"-v", "in.txt", "out.txt"});
        EXPECT_EQ(r.status, 0) << c.in;
        EXPECT_EQ(slurp(dir / "out.txt"), c.out) << c.in;
    }
}

TEST_F(Cli, WithoutVerboseOnlyNewlines)
{
    Outcome r = run({}, "Hello, world.\n\nIt costs $3.50 on the 2nd.\nno newline");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Notice + "\n\n\n");
}

TEST_F(Cli, DirectoryAsInputIsAReadError)
{
    fs::create_directory(dir / "sub");
    Outcome r = run({"-v", "sub", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Cannot read input: Is a directory\n");
    EXPECT_TRUE(fs::exists(dir / "out.txt"));
}

TEST_F(Cli, FullDeviceIsAWriteError)
{
    file("in.txt", "$5\n");
    // the output file, and standard output as the output stream
    Outcome r = run({"-v", "in.txt", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Cannot write output: No space left on device\n");

    r = run({"-v"}, "$5\n", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Prompt + "Error: Cannot write output: No space left on device\n");

    // more than any stream buffer holds
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "The 3rd of $1.50 is x.\n";
    file("big.txt", big);
    r = run({"-v", "big.txt", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Cannot write output: No space left on device\n");
}

// A write error part way: what was written before it is all there, and the
// run fails.
TEST_F(Cli, WriteErrorKeepsWhatWasWritten)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "The 3rd of $1.50 is x, said Dr. Smith.\n";
    file("big.txt", big);
    Outcome r = run({"-v", "big.txt", "whole.txt"});
    ASSERT_EQ(r.status, 0);
    const std::string whole = slurp(dir / "whole.txt");
    ASSERT_GT(whole.size(), 300000u);

    file_size_limit = 300000;
    r = run({"-v", "big.txt", "cut.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Cannot write output: File too large\n");
    EXPECT_EQ(slurp(dir / "cut.txt"), whole.substr(0, 300000));
}

TEST_F(Cli, StartedWithoutStandardStreams)
{
    // no standard input: an empty input
    Outcome r = run({"-v"}, "$5\n", "", "stdin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Notice);

    // no standard output as the output stream: a write error
    r = run({"-v"}, "$5\n", "", "stdout");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Prompt + "Error: Cannot write output: Bad file descriptor\n");

    // the output file does not take the place of standard output
    file("in.txt", "$5\n");
    r = run({"in.txt", "out.txt"}, "", "", "stdout");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir / "out.txt"), "\n");
}

}  // namespace
