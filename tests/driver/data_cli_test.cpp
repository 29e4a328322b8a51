// The data formats of the built program: notations, records, UTF-8 input,
// punctuation modes and the lexicon, each chosen by its variable. Every
// run takes the no-card path (TEXTALK_DEVICE=none).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "phonemes/inventory.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

using support::no_card;
using support::slurp;
using support::spit;
using Outcome = support::Result;
using Env = std::vector<std::pair<std::string, std::string>>;

const char *const Variables[] = {"TEXTALK_PHONEMES", "TEXTALK_FORMAT", "TEXTALK_INPUT",
                                 "TEXTALK_PUNCTUATION", "TEXTALK_LEXICON"};

class DataCli : public testing::Test {
protected:
    support::ScratchDir dir;

    fs::path file(const std::string &name, const std::string &bytes) { return dir.file(name, bytes); }

    // textalk `args` with `env` set (the runner unsets every other TEXTALK_
    // variable), `input` on standard input.
    Outcome run(const Env &env, const std::vector<std::string> &args, const std::string &input)
    {
        support::Launch launch;
        launch.args = args;
        launch.cwd = dir.path();
        launch.stdin_file = file(".stdin", input);
        for (const auto &[name, value] : env)
            launch.env.emplace_back(name, value);
        return support::run(launch);
    }
};

// Records of every token kind, with the notice on standard error and only
// records on standard output: one object per line, the empty line too.
TEST_F(DataCli, JsonRecordsOfEveryKind)
{
    const Outcome r = run({{"TEXTALK_FORMAT", "jsonl"}, {"TEXTALK_PHONEMES", "arpabet"}}, {"-v"},
                          "Dr. Who paid $3.50 for 21 well-known #\n\nok");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, no_card + support::prompt);
    EXPECT_EQ(r.out,
              "{\"line\":1,\"text\":\"Dr. Who paid $3.50 for 21 well-known #\",\"tokens\":["
              "{\"kind\":\"abbreviation\",\"text\":\"Dr.\",\"start\":0,\"end\":3,\"phones\":\"D AA K T ER\"},"
              "{\"kind\":\"word\",\"text\":\"Who\",\"start\":4,\"end\":7,\"phones\":\"HH UW\"},"
              "{\"kind\":\"word\",\"text\":\"paid\",\"start\":8,\"end\":12,\"phones\":\"P EY D\"},"
              "{\"kind\":\"money\",\"text\":\"$3.50\",\"start\":13,\"end\":18,"
              "\"phones\":\"TH R IY | D AA L AA R Z | AA N D | F IH F T IY | S EH N T S\"},"
              "{\"kind\":\"word\",\"text\":\"for\",\"start\":19,\"end\":22,\"phones\":\"F AO R\"},"
              "{\"kind\":\"number\",\"text\":\"21\",\"start\":23,\"end\":25,\"phones\":\"T W EH N T IY | W AH N\"},"
              "{\"kind\":\"word\",\"text\":\"well\",\"start\":26,\"end\":30,\"phones\":\"W EH L\"},"
              "{\"kind\":\"word\",\"text\":\"known\",\"start\":31,\"end\":36,\"phones\":\"N OW N\"},"
              "{\"kind\":\"character\",\"text\":\"#\",\"start\":37,\"end\":38,\"phones\":\"N UW M B ER | S AY N\"}]}\n"
              "{\"line\":2,\"text\":\"\",\"tokens\":[]}\n"
              "{\"line\":3,\"text\":\"ok\",\"tokens\":[{\"kind\":\"word\",\"text\":\"ok\",\"start\":0,\"end\":2,"
              "\"phones\":\"AA K\"}]}\n");
}

// Into a named file, with the codes as they are; a stray byte is escaped.
TEST_F(DataCli, TsvRecordsIntoAFile)
{
    const fs::path in = file("in.txt", "a\tb\xff x1\n");
    const Outcome r = run({{"TEXTALK_FORMAT", "tsv"}}, {in.string(), (dir / "out.tsv").string()}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, no_card);
    EXPECT_EQ(slurp(dir / "out.tsv"),
              "1\ta\tEY \n"
              "1\tb\tbIY \n"
              "1\t\xff\tdEHl \n"
              "1\tx\tEHks \n"
              "1\t1\twAHn \n");
}

// In every notation, a line's words split back at the word separator, and
// the output keeps the input's lines.
TEST_F(DataCli, TextNotationsKeepLines)
{
    const std::string input = "Hello world.\n\n12 cats\n";
    const Outcome codes = run({}, {"-v"}, input);
    for (const char *n : {"arpabet", "ipa", "xsampa"}) {
        const Outcome r = run({{"TEXTALK_PHONEMES", n}}, {"-v"}, input);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.out.rfind(no_card, 0), 0u) << n;
        EXPECT_EQ(std::count(r.out.begin() + no_card.size(), r.out.end(), '\n'), 3) << n;
    }
    const Outcome r = run({{"TEXTALK_PHONEMES", "arpabet"}}, {"-v"}, input);
    EXPECT_EQ(r.out, no_card + "HH EH L OW | W ER L D | P IY R IY AA D\n\nT W EH L V | K AE T S\n");
    // without -v only the lines, as with codes
    EXPECT_EQ(run({{"TEXTALK_PHONEMES", "ipa"}}, {}, input).out, run({}, {}, input).out);
}

// The w the rules write after YU is spelled by YU itself, in every road a
// notation takes: CMUdict says these words exactly so.
TEST_F(DataCli, YuSpelledOnceInEveryNotation)
{
    const std::string input = "music cute few view\n";
    struct Case {
        const char *notation, *text;
    } const cases[] = {
        {"arpabet", "M Y UW Z IH K | K Y UW T | F Y UW | V Y UW"},
        {"ipa", "m ju z \u026a k | k ju t | f ju | v ju"},
        {"xsampa", "m ju z I k | k ju t | f ju | v ju"},
    };
    for (const Case &c : cases) {
        const Outcome text = run({{"TEXTALK_PHONEMES", c.notation}}, {"-v"}, input);
        EXPECT_EQ(text.out, no_card + c.text + "\n") << c.notation;
        // records: a line for each word, its phones those of the text
        std::string records, phones = c.text;
        for (const char *word : {"music", "cute", "few", "view"}) {
            const std::size_t end = phones.find(" | ");
            records += std::string("1\t") + word + "\t" + phones.substr(0, end) + "\n";
            phones.erase(0, end == std::string::npos ? end : end + 3);
        }
        const Outcome tsv = run({{"TEXTALK_PHONEMES", c.notation}, {"TEXTALK_FORMAT", "tsv"}}, {}, input);
        EXPECT_EQ(tsv.out, records) << c.notation;
    }
    // the codes stay as the rules say them
    EXPECT_EQ(run({}, {"-v"}, input).out, no_card + "mYUwzIHk kYUwt fYUw vYUw \n");
}

// Text with curly quotes, dashes, accents and spaces outside ASCII reads as
// the same text written in ASCII; records keep the text as it stood.
TEST_F(DataCli, FoldedUtf8ReadsAsAscii)
{
    const std::string utf8 =
        "don\u2019t \u201cstop\u201d \u2013 caf\u00e9 na\u00efve stra\u00dfe \u00e6on\u00a0end\u2026\n"
        "x\u65e5y \xff z\n";
    const std::string ascii = "don't \"stop\" - cafe naive strasse aeon end...\nx y \xff z\n";
    const Outcome folded = run({{"TEXTALK_INPUT", "utf8"}}, {"-v"}, utf8);
    EXPECT_EQ(folded.out, run({}, {"-v"}, ascii).out);
    EXPECT_NE(folded.out, run({}, {"-v"}, utf8).out);

    const Outcome r = run({{"TEXTALK_INPUT", "utf8"}, {"TEXTALK_FORMAT", "tsv"}}, {}, "caf\u00e9\u2019s \u00bd\n");
    EXPECT_EQ(r.out, "1\tcaf\u00e9\u2019s\tkEYfEHz \n1\t\u00bd\twAHn \n1\t\u00bd\tslAESH \n1\t\u00bd\ttUW \n");
}

// Punctuation: named, a pause or nothing; money, decimals and
// abbreviations keep their full stops.
TEST_F(DataCli, PunctuationModes)
{
    const std::string input = "Dr. Lee: 3.50, $2.10 & 5% \"ok\"!\n";
    EXPECT_EQ(run({{"TEXTALK_PUNCTUATION", "all"}}, {"-v"}, input).out, run({}, {"-v"}, input).out);
    EXPECT_EQ(run({{"TEXTALK_PUNCTUATION", "none"}}, {"-v"}, input).out,
              no_card + "dAAktER lIY  THrIY pOYnt fAYv zIHrOW  tUW dAAlAArz AAnd tEHn sEHnts fAYv AAk  \n");
    EXPECT_EQ(run({{"TEXTALK_PUNCTUATION", "some"}}, {"-v"}, input).out,
              no_card + "dAAktER lIY  THrIY pOYnt fAYv zIHrOW  tUW dAAlAArz AAnd tEHn sEHnts AEmpERsAEnd fAYv "
                       "pERsEHnt AAk  \n");
}

TEST_F(DataCli, LexiconWordsAndMalformedLines)
{
    const fs::path good = file("good.dict", ";;; test\nhello HH AH0 L OW1\nhello(2) HH EH L OW\nDOCTOR D AA1 K\n");
    const Outcome r =
        run({{"TEXTALK_LEXICON", good.string()}}, {"-v"}, "Hello, hellos Dr. hello-world doctor Dr. doctor\n");
    EXPECT_EQ(r.status, 0);
    // The abbreviation's expansion and the other words go through the rules;
    // the same word from the lexicon and from the rules, in turn, is never
    // mixed up by the word cache.
    EXPECT_EQ(r.out, no_card + "HHAXlOW kAAmmAX HHEHlAAs dAAktER HHAXlOW wERld dAAk dAAktER dAAk \n");

    // the last piece of a word over 126 letters is no word of the lexicon,
    // with or without a full stop behind it
    const std::string piece = std::string(126, 'b') + "hello";
    const Outcome pieces = run({{"TEXTALK_LEXICON", good.string()}}, {"-v"}, piece + " " + piece + ".\n");
    EXPECT_EQ(pieces.out, run({}, {"-v"}, piece + " " + piece + ".\n").out);

    struct Case {
        const char *text, *message;
    } const cases[] = {
        {"hello HH AH0 L OW1\nworld\n", ", line 2: a word without phones.\n"},
        {"hello HH QQ\n", ", line 1: not an ARPAbet phone.\n"},
    };
    for (const Case &c : cases) {
        const fs::path bad = file("bad.dict", c.text);
        const Outcome e = run({{"TEXTALK_LEXICON", bad.string()}}, {"-v", "in.txt", "out.txt"}, "");
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, "Error: " + bad.string() + c.message);
        EXPECT_EQ(e.out, "");
        EXPECT_FALSE(fs::exists(dir / "out.txt")) << "nothing is opened before the lexicon is read";
    }
    const Outcome missing = run({{"TEXTALK_LEXICON", (dir / "none.dict").string()}}, {"-v"}, "hi\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: Cannot read lexicon " + (dir / "none.dict").string() +
                               ": No such file or directory.\n");
}

// Random bytes, newlines among them, give one valid JSON record per line
// (python3's json reads them back), in bytes and in utf8.
TEST_F(DataCli, JsonValidOnRandomBytes)
{
    if (std::system("python3 -c 'import json' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not installed";
    static const char tokens[] = "Dr. Mr. $3.50 21st caf\xc3\xa9 ";
    std::string input;
    unsigned seed = 2024;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = (seed >> 16) & 0xFF;
        // some text and digits among the noise, so that every kind of token comes up
        input += static_cast<char>(r < 40 ? tokens[r % (sizeof tokens - 1)] : r);
    }
    spit(dir / "check.py",
         "import json, sys\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "lines = data.count(b'\\n') + (0 if data.endswith(b'\\n') or not data else 1)\n"
         "records = open(sys.argv[2], 'rb').read().split(b'\\n')\n"
         "assert records[-1] == b'' and len(records) - 1 == lines, (len(records), lines)\n"
         "for n, record in enumerate(records[:-1], 1):\n"
         "    assert json.loads(record.decode('utf-8'))['line'] == n\n");
    const fs::path in = file("random.bin", input);
    for (const char *mode : {"bytes", "utf8"}) {
        const Outcome r = run({{"TEXTALK_FORMAT", "jsonl"}, {"TEXTALK_INPUT", mode}}, {in.string()}, "");
        ASSERT_EQ(r.status, 0) << mode;
        spit(dir / "records.jsonl", r.out);
        const std::string check = "python3 " + (dir / "check.py").string() + " " + in.string() + " " +
                                  (dir / "records.jsonl").string();
        EXPECT_EQ(std::system(check.c_str()), 0) << mode;
    }
}

// A program that feeds one line and waits gets its record before the
// input ends.
TEST_F(DataCli, RecordsOfALineBeforeTheNext)
{
    support::Launch launch;
    launch.input = "hello\n";
    launch.keep_stdin_open = true;
    launch.env.emplace_back("TEXTALK_FORMAT", "tsv");
    bool early = false;
    std::string seen;
    launch.while_running = [&](support::Child &child) {
        early = support::wait_until([&] { return child.out().find('\n') != std::string::npos; },
                                    std::chrono::seconds(10));
        seen = child.out();
        child.kill(SIGTERM);
    };
    support::run(launch);
    EXPECT_TRUE(early);
    EXPECT_EQ(seen, "1\thello\tHHEHlOW \n");
}

// A write error is told with its own cause, though the records were
// written (and failed) before the end.
TEST_F(DataCli, RecordsIntoAFullDevice)
{
    support::Launch launch;
    launch.input = "hello\n";
    launch.stdout_file = "/dev/full";
    launch.env.emplace_back("TEXTALK_FORMAT", "jsonl");
    const Outcome r = support::run(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(support::write_error("No space left on device")), std::string::npos) << r.err;
}

// The lexicon of a text, in the shape Kaldi's lexicon.txt and Montreal
// Forced Aligner's dictionaries have: a word, a tab, its phones apart by
// single blanks, every phone one of the notation's; each word once, in the
// order met, lower-cased; no punctuation, numbers, money or abbreviations.
TEST_F(DataCli, LexiconOfTheWordsOfAText)
{
    const std::string input =
        "Hello, world! The music; the WORLD.\n"
        "\n"
        "Dr. Smith paid $3.50 for 21 MP3s: don't x-ray 'tis.\n"
        "hello again, Music.\n";
    const Outcome r = run({{"TEXTALK_FORMAT", "lexicon"}, {"TEXTALK_PHONEMES", "arpabet"}}, {}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "hello\tHH EH L OW\n"
              "world\tW ER L D\n"
              "the\tDH AX\n"
              "music\tM Y UW Z IH K\n"
              "smith\tS M IH TH\n"
              "paid\tP EY D\n"
              "for\tF AO R\n"
              "don't\tD OW N T\n"
              "x\tEH K S\n"
              "ray\tR EY\n"
              "'tis\tT IH S\n"
              "again\tAX G EH N\n");

    const auto spellings = [](const char *notation) {
        std::vector<std::string> phones;
        for (int i = 0; i < Phoneme_count; ++i) {
            const PhoneSpelling &s = Phone_spelling[i];
            const std::string n = notation;
            std::string all = n == "codes" ? phoneme_name[i] : n == "arpabet" ? s.arpabet : n == "ipa" ? s.ipa : s.xsampa;
            for (std::size_t at = 0, next; at <= all.size(); at = next + 1) {
                next = std::min(all.find(' ', at), all.size());
                phones.push_back(all.substr(at, next - at));
            }
        }
        return phones;
    };
    for (const char *notation : {"codes", "arpabet", "ipa", "xsampa"}) {
        const std::vector<std::string> known = spellings(notation);
        // with -v and an output file as without, and on many cores as on one
        spit(dir / "in.txt", input);
        const Env env = {{"TEXTALK_FORMAT", "lexicon"}, {"TEXTALK_PHONEMES", notation}};
        const Outcome plain = run(env, {}, input);
        Env jobs = env;
        jobs.push_back({"TEXTALK_JOBS", "4"});
        const Outcome many = run(jobs, {"-v", "in.txt", "out.txt"}, "");
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(slurp(dir / "out.txt"), plain.out) << notation;

        std::vector<std::string> words;
        std::size_t lines = 0;
        for (std::size_t at = 0, end; at < plain.out.size(); at = end + 1, ++lines) {
            end = plain.out.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = plain.out.substr(at, end - at);
            const std::size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            const std::string word = line.substr(0, tab), phones = line.substr(tab + 1);
            EXPECT_EQ(word.find_first_of(" \t\r"), std::string::npos) << line;
            EXPECT_EQ(std::find(words.begin(), words.end(), word), words.end()) << "twice: " << word;
            words.push_back(word);
            ASSERT_FALSE(phones.empty()) << line;
            for (std::size_t p = 0, q; p <= phones.size(); p = q + 1) {
                q = std::min(phones.find(' ', p), phones.size());
                const std::string phone = phones.substr(p, q - p);
                EXPECT_NE(std::find(known.begin(), known.end(), phone), known.end())
                    << notation << ": " << line;
            }
        }
        EXPECT_EQ(lines, 12u) << notation;
    }
}

TEST_F(DataCli, UnknownValuesAreErrors)
{
    for (const char *v : Variables) {
        if (std::string(v) == "TEXTALK_LEXICON")
            continue;
        const Outcome r = run({{v, "bogus"}}, {"-v"}, "hi\n");
        EXPECT_EQ(r.status, 1) << v;
        EXPECT_EQ(r.err.rfind(std::string("Error: ") + v + " must be ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << v;
        // an empty value counts as unset
        EXPECT_EQ(run({{v, ""}}, {"-v"}, "hi\n").out, no_card + "HHIH \n") << v;
    }
    // the formats' message lists every one
    EXPECT_EQ(run({{"TEXTALK_FORMAT", "lexicons"}}, {"-v"}, "hi\n").err,
              "Error: TEXTALK_FORMAT must be text, jsonl, tsv or lexicon.\n");
}

}  // namespace
