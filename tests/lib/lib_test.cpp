// libtextalk against the program: what a call gives for a text is what
// `textalk -v` writes for it, and what `TEXTALK_WAV` records for it, also
// with many threads at once; and no call prints anything.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"
#include "textalk.h"

namespace fs = std::filesystem;

namespace {

// The text is a std::string, not a C string, so that a case can hold NUL bytes and still reach the
// calls with its full length. The name only labels a failure.
struct Case {
    const char *name;
    std::string text;
};

const std::vector<Case> &cases()
{
    // The list is built on the first call and lives to the end of the process, so the reference
    // handed out stays valid, for threads too. The case with a NUL gives its length, 13, because a
    // std::string made from the bare literal would end at the NUL, after 10 bytes. The UTF-8 case
    // ends in an incomplete sequence, two bytes of a three-byte character, on purpose.
    static const std::vector<Case> all = {
        {"empty", ""},
        {"one word", "hello"},
        {"lines", "Hello world.\nThe cat sat on the mat.\n\nBye\n"},
        {"numbers and money", "Dr. Smith paid $3.50 for 21st and 2147483648 items.\n"},
        {"abbreviations", "Mr. and Mrs. Jones, PhD. U.S. x-ray well-known MP3 A4\n"},
        {"punctuation", "#@!? (a) [b] {c} ~`^ <>=+*/\\|\n"},
        {"crlf and tabs", "one\r\ntwo\tthree\r\n"},
        {"high bytes and NUL", std::string("caf\xc3\xa9 \xff\x80 a\0b\n", 13)},
        {"utf-8", "\u201cCaf\u00e9\u201d \u2013 na\u00efve, \u00bd stra\u00dfe \xe2\x82\n"},
        {"long word", std::string(300, 'q') + " x\n"},
        {"no final newline", "it ends here"},
    };
    return all;
}

using support::slurp;
using TempDir = support::ScratchDir;

// Runs the program on a file with the environment given ("NAME=value"
// each), its standard output to /dev/null; returns its exit status.
int run_program(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    support::Launch launch;
    launch.args = args;
    launch.stdin_file = "/dev/null";
    launch.stdout_file = "/dev/null";
    for (const std::string &e : env) {
        // Split at the first '=' only, so a value may hold more of them: "A=b=c" sets A to "b=c".
        const std::size_t eq = e.find('=');
        launch.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
    }
    const support::Result r = support::run(launch);
    // A program killed by a signal is given as 128 plus the signal, as shells do: signal 11
    // becomes 139. A crash is thus never taken for status 0.
    const int status = r.signal ? 128 + r.signal : r.status;
    // The failure is recorded here and does not end the test, so callers that ignore the returned
    // status still fail, with the program's own message in the report.
    if (status != 0)
        ADD_FAILURE() << "the program said on standard error:\n" << r.err;
    return status;
}

// What the program writes for the text with -v. The files "in" and "out" in the folder are written
// anew on each call, so two calls must not use one folder at the same time.
std::string program_phonemes(const TempDir &dir, const std::string &text)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it. Binary mode keeps line ends and high bytes as they are.
    std::ofstream(dir.path() / "in", std::ios::binary) << text;
    EXPECT_EQ(run_program({"-v", (dir.path() / "in").string(), (dir.path() / "out").string()},
                          {"TEXTALK_DEVICE=none"}),
              0);
    return slurp(dir.path() / "out");
}

// What the program records for the text in the speech mode given, as frames read back from a WAV
// file. Further "NAME=value" settings go in `env`, which is taken by value because the three
// settings every recording needs are added to it.
std::vector<std::int16_t> program_samples(const TempDir &dir, const std::string &text,
                                          const std::string &speech = "samples",
                                          std::vector<std::string> env = {})
{
    std::ofstream(dir.path() / "in", std::ios::binary) << text;
    const fs::path wav = dir.path() / "out.wav";
    env.insert(env.end(), {"TEXTALK_WAV=" + wav.string(), std::string("TEXTALK_VOICE=") + TEXTALK_TEST_VOICE,
                           "TEXTALK_SPEECH=" + speech});
    EXPECT_EQ(run_program({(dir.path() / "in").string(), (dir.path() / "out").string()}, env), 0);
    const support::Wav recorded = support::read_wav(wav);
    EXPECT_TRUE(recorded.ok);
    // The rate means something only if the file could be read. The recorded samples are expected
    // at 9000 a second, the other modes at 16000.
    if (recorded.ok) {
        EXPECT_EQ(recorded.rate, speech == "samples" ? 9000 : 16000) << speech;
    }
    return recorded.frames;
}

// Owns one library handle from construction to the end of the scope, set to the test voice so that
// rendering does not depend on the environment. Pass `t` to the calls and do not copy the struct,
// since each destructor frees its handle.
struct Handle {
    textalk_handle *t = nullptr;
    Handle()
    {
        // EXPECT and not ASSERT, because a failed ASSERT returns from the function with a value,
        // which a constructor cannot do.
        EXPECT_EQ(textalk_new(&t), TEXTALK_OK);
        EXPECT_EQ(textalk_set(t, "voice", TEXTALK_TEST_VOICE), TEXTALK_OK);
    }
    ~Handle() { textalk_free(t); }
};

// Collects translated text; `user` must point to a std::string. It appends, so the text may come
// in any number of pieces, and it goes by the length given, so NUL bytes are kept. Returning 0
// lets the call go on; another value would stop it with TEXTALK_ERROR_STOPPED.
int append_text(void *user, const char *bytes, size_t n)
{
    static_cast<std::string *>(user)->append(bytes, n);
    return 0;
}

// The same for sound, with `user` pointing to a vector of samples. The vector is not cleared
// first, so a second call with the same one adds to what is there.
int append_samples(void *user, const std::int16_t *samples, size_t n)
{
    auto *v = static_cast<std::vector<std::int16_t> *>(user);
    v->insert(v->end(), samples, samples + n);
    return 0;
}

// Translates the whole text with the handle's present settings and returns it as one string.
// Without `status`, a failed call is recorded as a test failure with the library's message, and
// what had arrived by then is returned.
std::string phonemes(textalk_handle *t, const std::string &text, int *status = nullptr)
{
    std::string out;
    int s = textalk_translate(t, text.data(), text.size(), append_text, &out);
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, TEXTALK_OK) << textalk_strerror(s);
    return out;
}

// Renders the whole text into one vector. A failed call is recorded but does not end the test, so
// the caller goes on with what samples there are.
std::vector<std::int16_t> samples(textalk_handle *t, const std::string &text)
{
    std::vector<std::int16_t> out;
    int s = textalk_render(t, text.data(), text.size(), append_samples, &out);
    EXPECT_EQ(s, TEXTALK_OK) << textalk_strerror(s);
    return out;
}

// The diphone database where Debian's festvox-kallpc16k puts it.
constexpr char Diphones[] = "/usr/share/festival/voices/english/kal_diphone/group/kallpc16k.group";

// The modes to loop over. Diphone speech joins only if its database file exists, so on a machine
// without it the tests run with two modes and do not fail.
std::vector<const char *> speech_modes()
{
    std::vector<const char *> modes{"samples", "smooth"};
    if (fs::exists(Diphones))
        modes.push_back("diphone");
    return modes;
}

}  // namespace

TEST(Library, TranslatesAsTheProgramWrites)
{
    TempDir dir;
    Handle h;
    // One handle serves all the cases while the program starts afresh for each, so anything a text
    // leaves behind in the handle would show as a difference in a later case.
    for (const Case &c : cases())
        EXPECT_EQ(phonemes(h.t, c.text), program_phonemes(dir, c.text)) << c.name;
}

// Each notation, record format and punctuation mode the program offers,
// as a setting of the handle and as the program's variable.
TEST(Library, TranslatesInEveryNotationAndFormat)
{
    // One choice as the library and the program each take it: `name` and `value` go to
    // textalk_set, and `variable` is the environment variable that gets the same value.
    struct Setting {
        const char *name, *value, *variable;
    };
    const Setting settings[] = {
        {"notation", "arpabet", "TEXTALK_PHONEMES"}, {"notation", "ipa", "TEXTALK_PHONEMES"},
        {"notation", "xsampa", "TEXTALK_PHONEMES"},  {"format", "jsonl", "TEXTALK_FORMAT"},
        {"format", "tsv", "TEXTALK_FORMAT"},         {"format", "lexicon", "TEXTALK_FORMAT"},
        {"punctuation", "none", "TEXTALK_PUNCTUATION"},
        {"punctuation", "some", "TEXTALK_PUNCTUATION"}, {"input", "utf8", "TEXTALK_INPUT"},
    };
    TempDir dir;
    for (const Setting &setting : settings) {
        // A new handle for each setting, so that each is tried alone, as in the program's run, and
        // not on top of those before it.
        Handle h;
        ASSERT_EQ(textalk_set(h.t, setting.name, setting.value), TEXTALK_OK) << setting.value;
        for (const Case &c : cases()) {
            std::ofstream(dir.path() / "in", std::ios::binary) << c.text;
            run_program({"-v", (dir.path() / "in").string(), (dir.path() / "out").string()},
                        {"TEXTALK_DEVICE=none", std::string(setting.variable) + "=" + setting.value});
            EXPECT_EQ(phonemes(h.t, c.text), slurp(dir.path() / "out"))
                << setting.name << "=" << setting.value << ", " << c.name;
        }
    }
}

// UTF-8 folded as the program folds it, as running text and in records.
TEST(Library, FoldsUtf8AsTheProgramDoes)
{
    TempDir dir;
    // The format is combined with folding because a record can show the source text as well as its
    // phonemes.
    for (const char *format : {"text", "jsonl", "tsv", "lexicon"}) {
        Handle h;
        ASSERT_EQ(textalk_set(h.t, "input", "utf8"), TEXTALK_OK);
        ASSERT_EQ(textalk_set(h.t, "format", format), TEXTALK_OK);
        for (const Case &c : cases()) {
            std::ofstream(dir.path() / "in", std::ios::binary) << c.text;
            run_program({"-v", (dir.path() / "in").string(), (dir.path() / "out").string()},
                        {"TEXTALK_DEVICE=none", "TEXTALK_INPUT=utf8", std::string("TEXTALK_FORMAT=") + format});
            EXPECT_EQ(phonemes(h.t, c.text), slurp(dir.path() / "out")) << format << ", " << c.name;
        }
    }
    // and the speech is that of the folded text
    Handle h;
    ASSERT_EQ(textalk_set(h.t, "input", "utf8"), TEXTALK_OK);
    const std::string text = "caf\u00e9 \u201cna\u00efve\u201d stra\u00dfe\n";
    const std::vector<std::int16_t> spoken = samples(h.t, text);
    EXPECT_EQ(spoken, program_samples(dir, text, "samples", {"TEXTALK_INPUT=utf8"}));
    // Without folding the program's recording differs, which shows that the equality above does
    // depend on the setting.
    EXPECT_NE(spoken, program_samples(dir, text));
    EXPECT_EQ(textalk_set(h.t, "input", "latin1"), TEXTALK_ERROR_VALUE);
    // Speech is folded too: the accented word sounds as the plain one.
    ASSERT_EQ(textalk_set(h.t, "input", "utf8"), TEXTALK_OK);
    // Compares two texts on one folding handle; the next check gives the accented text to a handle
    // left at its defaults, where the two must differ. That temporary handle lives until the end
    // of its statement, so it is still valid during the call.
    EXPECT_EQ(samples(h.t, "the caf\xc3\xa9 is open\n"), samples(h.t, "the cafe is open\n"));
    EXPECT_NE(samples(Handle().t, "the caf\xc3\xa9 is open\n"), samples(h.t, "the cafe is open\n"));
}

// Words said from a lexicon, as the program says them with TEXTALK_LEXICON,
// in its translation and in its speech; a lexicon that cannot be used is
// refused and leaves the handle as it was.
TEST(Library, SaysWordsFromALexicon)
{
    TempDir dir;
    const std::string lexicon = (dir.path() / "words.dict").string();
    // Holds a comment line, an entry with two spaces after the word and entries with one, so the
    // reader has to accept each of these forms.
    std::ofstream(lexicon, std::ios::binary) << ";;; a small lexicon\nHELLO  HH AH0 L OW1\nWORLD W ER1 L D\nQUEUE K Y UW1\n";
    const std::string text = "Hello world, a queue of 300 words.\nhello-world\n";
    Handle h;
    ASSERT_EQ(textalk_set(h.t, "lexicon", lexicon.c_str()), TEXTALK_OK);
    std::ofstream(dir.path() / "in", std::ios::binary) << text;
    run_program({"-v", (dir.path() / "in").string(), (dir.path() / "out").string()},
                {"TEXTALK_DEVICE=none", "TEXTALK_LEXICON=" + lexicon});
    const std::string said = phonemes(h.t, text);
    EXPECT_EQ(said, slurp(dir.path() / "out"));
    EXPECT_NE(said, phonemes(Handle().t, text)) << "the lexicon changes what is said";

    // The first line is a good entry and the second has a word with no phonemes. If the good part
    // were taken before the error was found, the words.dict entries would be gone and the
    // translation compared below would change.
    const std::string bad = (dir.path() / "bad.dict").string();
    std::ofstream(bad, std::ios::binary) << "HELLO HH AH0 L OW1\nWORLD\n";
    // Three ways to be refused: a malformed file, a file that does not exist, and a folder in
    // place of a file.
    for (const std::string &name : {bad, (dir.path() / "none.dict").string(), dir.path().string()})
        EXPECT_EQ(textalk_set(h.t, "lexicon", name.c_str()), TEXTALK_ERROR_LEXICON) << name;
    EXPECT_EQ(phonemes(h.t, text), said) << "a refused lexicon leaves the one before";
    // An empty value takes the lexicon off, and the handle then translates like a new one.
    EXPECT_EQ(textalk_set(h.t, "lexicon", ""), TEXTALK_OK);
    EXPECT_EQ(phonemes(h.t, text), phonemes(Handle().t, text));
}

// Lexicons of as many words that say one word differently, changed on one
// handle again and again (sometimes twice between two texts, so that a new
// lexicon may take the place in memory of one that is gone): each text is
// said from the lexicon set last, never from what the word cache learned
// with another.
TEST(Library, ALexiconChangedIsNeverMixedWithTheOneBefore)
{
    TempDir dir;
    const std::string one = (dir.path() / "one.dict").string(), two = (dir.path() / "two.dict").string();
    std::ofstream(one, std::ios::binary) << "HELLO  HH AH0 L OW1\n";
    std::ofstream(two, std::ios::binary) << "HELLO  K AE1 SH\n";
    const std::string text = "hello hello hello hello\n";
    // The expected texts come from handles that have only ever had one lexicon, so no earlier one
    // can have touched them.
    std::string from[2];
    for (int i = 0; i < 2; ++i) {
        Handle fresh;
        ASSERT_EQ(textalk_set(fresh.t, "lexicon", (i ? two : one).c_str()), TEXTALK_OK);
        from[i] = phonemes(fresh.t, text);
    }
    // If the two lexicons gave the same text, the rounds below could not tell a mix-up from a
    // right answer, so the test ends here in that case.
    ASSERT_NE(from[0], from[1]);
    Handle h;
    // Even rounds end on the first lexicon and odd ones on the second. Every third round sets the
    // other one just before: round 0 sets two then one, round 3 sets one then two. The pattern
    // repeats after 6 rounds, so 12 go through it twice.
    for (int round = 0; round < 12; ++round) {
        const int use = round % 2;
        if (round % 3 == 0) {
            ASSERT_EQ(textalk_set(h.t, "lexicon", (use ? one : two).c_str()), TEXTALK_OK);
        }
        ASSERT_EQ(textalk_set(h.t, "lexicon", (use ? two : one).c_str()), TEXTALK_OK);
        EXPECT_EQ(phonemes(h.t, text), from[use]) << "round " << round;
    }
}

// In every voice mode: the samples, smooth speech, and diphone speech where
// its database is installed.
TEST(Library, RendersAsTheProgramRecords)
{
    TempDir dir;
    for (const char *speech : speech_modes()) {
        Handle h;
        // Checked before the mode is set: a new handle is already at the rate of the recorded
        // samples.
        EXPECT_EQ(textalk_sample_rate(h.t), 9000u);
        ASSERT_EQ(textalk_set(h.t, "speech", speech), TEXTALK_OK);
        // The rate the program records at in that mode.
        EXPECT_EQ(textalk_sample_rate(h.t), std::string_view(speech) == "samples" ? 9000u : 16000u);
        for (const Case &c : cases()) {
            const std::vector<std::int16_t> mine = samples(h.t, c.text);
            EXPECT_EQ(mine, program_samples(dir, c.text, speech)) << speech << ", " << c.name;
            // Text of nothing but white space, or none at all, may rightly give no sound. For ""
            // the search finds nothing, so the check is skipped; the case of punctuation alone
            // still has to be heard.
            if (c.text.find_first_not_of(" \r\n\t") != std::string::npos) {
                EXPECT_FALSE(mine.empty()) << speech << ", " << c.name;
            }
        }
    }
    // The two modes do not sound the same.
    Handle samples_handle, smooth_handle;
    ASSERT_EQ(textalk_set(smooth_handle.t, "speech", "smooth"), TEXTALK_OK);
    EXPECT_NE(samples(samples_handle.t, "hello world\n"), samples(smooth_handle.t, "hello world\n"));
}

// Rate, pitch and volume give what the program records with TEXTALK_RATE,
// TEXTALK_PITCH and TEXTALK_VOLUME; values out of range leave the handle as
// it was, and "" is each one's default again.
TEST(Library, RatePitchAndVolumeAsTheProgramRecords)
{
    TempDir dir;
    const std::string text = "Hello there, my friend.\n";
    std::ofstream(dir.path() / "in", std::ios::binary) << text;
    const fs::path wav = dir.path() / "out.wav";
    for (const char *speech : speech_modes()) {
        Handle h;
        ASSERT_EQ(textalk_set(h.t, "speech", speech), TEXTALK_OK);
        // Taken before any setting is changed, to compare with each changed rendering and again
        // once the defaults are restored.
        const std::vector<std::int16_t> own = samples(h.t, text);
        const std::string said = phonemes(h.t, text);
        for (const auto &[rate, pitch, volume] : {std::tuple{"300", "100", "100"}, std::tuple{"100", "150", "40"},
                                                  std::tuple{"450", "50", "0"}}) {
            ASSERT_EQ(textalk_set(h.t, "rate", rate), TEXTALK_OK);
            ASSERT_EQ(textalk_set(h.t, "pitch", pitch), TEXTALK_OK);
            ASSERT_EQ(textalk_set(h.t, "volume", volume), TEXTALK_OK);
            // The values 79 and 451 lie just outside the range, while 450 is accepted below. "
            // 300" has to be refused although strtol would skip the space. The refusals come
            // between setting the good values and rendering, so the comparison with the recording
            // also shows that the good values were kept.
            for (const char *bad : {"79", "451", "abc", " 300", "-5"})
                EXPECT_EQ(textalk_set(h.t, "rate", bad), TEXTALK_ERROR_VALUE) << bad;
            EXPECT_EQ(textalk_set(h.t, "pitch", "201"), TEXTALK_ERROR_VALUE);
            EXPECT_EQ(textalk_set(h.t, "volume", "101"), TEXTALK_ERROR_VALUE);
            EXPECT_EQ(run_program({(dir.path() / "in").string(), (dir.path() / "out").string()},
                                  {"TEXTALK_WAV=" + wav.string(), std::string("TEXTALK_VOICE=") + TEXTALK_TEST_VOICE,
                                   std::string("TEXTALK_SPEECH=") + speech, std::string("TEXTALK_RATE=") + rate,
                                   std::string("TEXTALK_PITCH=") + pitch, std::string("TEXTALK_VOLUME=") + volume}),
                      0);
            const std::vector<std::int16_t> mine = samples(h.t, text);
            EXPECT_EQ(mine, support::read_wav(wav).frames) << speech << " " << rate << " " << pitch << " " << volume;
            EXPECT_NE(mine, own) << speech << " " << rate;
        }
        for (const char *setting : {"rate", "pitch", "volume"})
            ASSERT_EQ(textalk_set(h.t, setting, ""), TEXTALK_OK) << setting;
        EXPECT_EQ(samples(h.t, text), own) << speech;
        // Translation is the same at any rate.
        ASSERT_EQ(textalk_set(h.t, "rate", "450"), TEXTALK_OK);
        EXPECT_EQ(phonemes(h.t, text), said);
    }
}

TEST(Library, IntoTheCallersBuffers)
{
    Handle h;
    const std::string text = "Dr. Smith paid $3.50.\n";
    const std::string whole = phonemes(h.t, text);
    const std::vector<std::int16_t> sound = samples(h.t, text);

    // One byte more than the text needs, filled with 'x', so the NUL that ends the string read
    // below can only have been written by the call.
    std::vector<char> out(whole.size() + 1, 'x');
    size_t written = 0;
    EXPECT_EQ(textalk_translate_into(h.t, text.data(), text.size(), out.data(), out.size(), &written),
              TEXTALK_OK);
    EXPECT_EQ(written, whole.size());
    EXPECT_EQ(std::string(out.data()), whole) << "followed by a NUL when there is room";

    // Too small: the first bytes, and the size needed.
    std::vector<char> small(5, 'x');
    EXPECT_EQ(textalk_translate_into(h.t, text.data(), text.size(), small.data(), small.size(), &written),
              TEXTALK_ERROR_SPACE);
    // On TEXTALK_ERROR_SPACE this is the size the whole text needs, not what was stored: 5 bytes
    // are in the buffer, yet the full length is reported. All 5 are text, with no NUL among them.
    EXPECT_EQ(written, whole.size());
    EXPECT_EQ(std::string(small.data(), small.size()), whole.substr(0, 5));
    // A null buffer of size 0 is the way to ask for the size alone. A null buffer with a size
    // above 0 is an argument error, as the next test checks for rendering.
    EXPECT_EQ(textalk_translate_into(h.t, text.data(), text.size(), nullptr, 0, &written),
              TEXTALK_ERROR_SPACE);
    EXPECT_EQ(written, whole.size());

    // Exactly as many samples as needed: unlike text, sound has no terminator to leave room for.
    std::vector<std::int16_t> buffer(sound.size());
    size_t count = 0;
    EXPECT_EQ(textalk_render_into(h.t, text.data(), text.size(), buffer.data(), buffer.size(), &count),
              TEXTALK_OK);
    EXPECT_EQ(count, sound.size());
    EXPECT_EQ(buffer, sound);
    std::vector<std::int16_t> part(100);
    EXPECT_EQ(textalk_render_into(h.t, text.data(), text.size(), part.data(), part.size(), &count),
              TEXTALK_ERROR_SPACE);
    EXPECT_EQ(count, sound.size());
    // This reads 100 samples from `sound`, so the text must render to at least that many; keep
    // that in mind when changing the text or the size.
    EXPECT_TRUE(std::equal(part.begin(), part.end(), sound.begin()));
}

TEST(Library, ErrorsAreStatusesWithMessages)
{
    Handle h;
    size_t n = 0;
    char byte;
    EXPECT_EQ(textalk_new(nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_translate(nullptr, "a", 1, append_text, nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_translate(h.t, nullptr, 1, append_text, nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_translate(h.t, "a", 1, nullptr, nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_translate_into(h.t, "a", 1, &byte, 1, nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_render(h.t, "a", 1, nullptr, nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_render_into(h.t, "a", 1, nullptr, 4, &n), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(textalk_speak(nullptr, "a", 1), TEXTALK_ERROR_ARGUMENT);
    // Freeing null must do nothing, which the first-use test relies on too when a handle could not
    // be made.
    textalk_free(nullptr);

    // An unknown name and an unknown value for a known name have statuses of their own.
    EXPECT_EQ(textalk_set(h.t, "colour", "red"), TEXTALK_ERROR_SETTING);
    EXPECT_EQ(textalk_set(h.t, "notation", "runes"), TEXTALK_ERROR_VALUE);
    EXPECT_EQ(textalk_set(h.t, "format", "xml"), TEXTALK_ERROR_VALUE);
    EXPECT_EQ(textalk_set(h.t, "punctuation", "most"), TEXTALK_ERROR_VALUE);
    EXPECT_EQ(textalk_set(h.t, "speech", "sung"), TEXTALK_ERROR_VALUE);
    EXPECT_EQ(textalk_set(h.t, "voice", nullptr), TEXTALK_ERROR_ARGUMENT);
    EXPECT_EQ(phonemes(h.t, "ok\n"), "AAk \n") << "a refused value changes nothing";

    // A callback that stops the call.
    std::string got;
    // A lambda that captures nothing converts to the plain function pointer the library takes. Its
    // nonzero return is what stops the call.
    auto stop = [](void *, const char *, size_t) { return 1; };
    EXPECT_EQ(textalk_translate(h.t, "a b c\n", 6, stop, nullptr), TEXTALK_ERROR_STOPPED);
    auto stop_samples = [](void *, const std::int16_t *, size_t) { return 1; };
    EXPECT_EQ(textalk_render(h.t, "a b c\n", 6, stop_samples, nullptr), TEXTALK_ERROR_STOPPED);

    // A voice that is not there, or has a sample missing.
    TempDir dir;
    fs::copy(TEXTALK_TEST_VOICE, dir.path());
    fs::remove(dir.path() / "AX.sam");
    for (const fs::path &voice : {dir.path() / "nowhere", dir.path()}) {
        // Setting a voice succeeds even if the folder does not exist, because its samples are not
        // checked until something is rendered. The error comes then, before any sample has reached
        // the callback.
        EXPECT_EQ(textalk_set(h.t, "voice", voice.c_str()), TEXTALK_OK);
        std::vector<std::int16_t> out;
        EXPECT_EQ(textalk_render(h.t, "hello", 5, append_samples, &out), TEXTALK_ERROR_VOICE) << voice;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(phonemes(h.t, "hello"), "HHEHlOW ") << "translation needs no voice";
    }

    // Every status has a message of its own.
    std::set<std::string> messages;
    // This relies on the statuses running without gaps from TEXTALK_OK, which is 0, to
    // TEXTALK_ERROR_DIPHONES as the last. The set drops duplicates, so its size is right only if
    // no two messages are alike. A status added after the last one needs this bound moved.
    for (int s = TEXTALK_OK; s <= TEXTALK_ERROR_DIPHONES; ++s)
        messages.insert(textalk_strerror(s));
    EXPECT_EQ(messages.size(), static_cast<size_t>(TEXTALK_ERROR_DIPHONES + 1));
    EXPECT_EQ(messages.count("unknown status"), 0u);
    EXPECT_STREQ(textalk_strerror(-1), "unknown status");
    EXPECT_STREQ(textalk_strerror(1000), "unknown status");

    EXPECT_EQ(std::string(textalk_version()), std::to_string(TEXTALK_VERSION_MAJOR) + "." +
                                                  std::to_string(TEXTALK_VERSION_MINOR) + "." +
                                                  std::to_string(TEXTALK_VERSION_PATCH));
}

// Nothing reaches standard output or standard error, whatever happens:
// the program's notices (the loading message, a missing sample file) stay
// inside the library.
TEST(Library, PrintsNothing)
{
    TempDir dir;
    // Emptied before the descriptors are switched; otherwise text still buffered from earlier
    // would land in the file and look like the library's.
    fflush(stdout);
    fflush(stderr);
    // Copies of the real descriptors, needed to put them back at the end. Output is caught at
    // descriptor level so that writes that bypass stdio are caught too.
    const int saved_out = dup(1), saved_err = dup(2);
    const int sink = open((dir.path() / "printed").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(sink, 1);
    dup2(sink, 2);
    {
        // The handle lives in a block of its own so that it is freed while output is still caught.
        // The statuses of the calls below are not checked, since some are meant to fail and only
        // what they print matters.
        Handle h;
        std::string out;
        std::vector<std::int16_t> sound;
        textalk_translate(h.t, "hello 42\n", 9, append_text, &out);
        textalk_render(h.t, "hello 42\n", 9, append_samples, &sound);
        textalk_set(h.t, "voice", (dir.path() / "nowhere").c_str());
        textalk_render(h.t, "hello 42\n", 9, append_samples, &sound);
        textalk_set(h.t, "device", "no device has this name");
        textalk_speak(h.t, "hello", 5);
    }
    // Flushed before the descriptors are put back, so that anything still buffered goes to the
    // file and is counted.
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(sink);
    // Checked only after standard output is restored, so that a failure can be seen.
    EXPECT_EQ(slurp(dir.path() / "printed"), "");
}

TEST(Library, SpeakingWithoutADeviceIsAnError)
{
    Handle h;
    // The name is accepted when set; that there is no such device is found only when speaking.
    EXPECT_EQ(textalk_set(h.t, "device", "no device has this name"), TEXTALK_OK);
    EXPECT_EQ(textalk_speak(h.t, "hello", 5), TEXTALK_ERROR_DEVICE);
}

// Many threads, each with a handle of its own and texts of its own, give
// exactly what one thread gives for the same texts.
TEST(Library, ThreadsGiveTheSingleThreadResults)
{
    const std::vector<Case> &all = cases();
    std::vector<std::string> want_text;
    std::vector<std::vector<std::int16_t>> want_sound;
    {
        Handle h;
        for (const Case &c : all) {
            want_text.push_back(phonemes(h.t, c.text));
            want_sound.push_back(samples(h.t, c.text));
        }
    }
    constexpr int threads = 8, rounds = 3;
    // One counter for each thread, written by that thread alone and read after the joins, so no
    // lock is needed. The texts and expected results are only read meanwhile.
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            Handle h;
            for (int r = 0; r < rounds; ++r)
                for (std::size_t i = 0; i < all.size(); ++i) {
                    // Each thread starts at a different case, so that different texts are being
                    // worked on at the same moment. With 11 cases, thread 3 at i = 9 takes case 12
                    // % 11 = 1.
                    const std::size_t c = (i + static_cast<std::size_t>(k)) % all.size();
                    wrong[k] += phonemes(h.t, all[c].text) != want_text[c];
                    // Only about a third of the cases is rendered in a round, yet over the rounds
                    // 0, 1 and 2 each case is rendered once: case 4 has its turn in round 2, as 4
                    // + 2 = 6. With fewer than 3 rounds some would never be.
                    if ((c + static_cast<std::size_t>(r)) % 3 == 0)
                        wrong[k] += samples(h.t, all[c].text) != want_sound[c];
                }
        });
    for (std::thread &t : pool)
        t.join();
    for (int k = 0; k < threads; ++k)
        EXPECT_EQ(wrong[k], 0) << "thread " << k;
}

// Handles on many threads at once take the one mapping of the diphone
// database, the first of them making it.
TEST(Library, DiphoneHandlesShareTheDatabaseAcrossThreads)
{
    if (!fs::exists(Diphones))
        GTEST_SKIP() << "no " << Diphones << " (Debian package festvox-kallpc16k)";
    const std::string text = "The quick brown fox, 42 jumps.\n";
    constexpr int threads = 6;
    // Sized before the threads start, so each can assign its own element without moving the
    // others.
    std::vector<std::vector<std::int16_t>> got(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            Handle h;
            EXPECT_EQ(textalk_set(h.t, "speech", "diphone"), TEXTALK_OK);
            got[k] = samples(h.t, text);
        });
    for (std::thread &t : pool)
        t.join();
    // The result to compare with is made after the threads have ended, so that in this test they
    // are the first to need the database.
    Handle h;
    ASSERT_EQ(textalk_set(h.t, "speech", "diphone"), TEXTALK_OK);
    const std::vector<std::int16_t> want = samples(h.t, text);
    // More than one second of sound at 16000 samples a second, so that equal but empty results
    // cannot pass.
    EXPECT_GT(want.size(), 16000u);
    for (int k = 0; k < threads; ++k)
        EXPECT_EQ(got[k], want) << "thread " << k;
}

TEST(Library, OneHandleOneCallAtATime)
{
    Handle h;
    struct Inside {
        textalk_handle *t;
        // Starts at a value that is no status of the library, so a callback that never ran would
        // fail the check at the end.
        int status = -1;
    } inside{h.t};
    // A callback that calls again on the same handle is refused, not run.
    auto again = [](void *user, const char *, size_t) {
        auto *in = static_cast<Inside *>(user);
        std::string ignored;
        in->status = textalk_translate(in->t, "a", 1, append_text, &ignored);
        return 0;
    };
    // The refused inner call must not harm the outer one, which goes on because the callback
    // returns 0 and still ends well.
    EXPECT_EQ(textalk_translate(h.t, "hello\n", 6, again, &inside), TEXTALK_OK);
    EXPECT_EQ(inside.status, TEXTALK_ERROR_BUSY);
}
