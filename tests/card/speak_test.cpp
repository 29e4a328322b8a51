// textalk as a whole with the test voice: what it says and prints, what the
// card records, and how the sample bank copes with bad sample files.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fixture.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"

namespace {

using fixture::Samples;
using support::Env;
using support::loading;
using support::no_card;
using support::ScratchDir;

using support::run;

// The -d audition's text and sound for a voice: each code after a newline,
// and each sample followed by 300 ms of silence.
std::string audition_text()
{
    std::string s;
    for (const char *code : fixture::codes)
        s += std::string("\n") + code;
    return s + "\n";
}

Samples audition_sound(const std::vector<Samples> &voice)
{
    Samples s;
    for (const Samples &one : voice) {
        fixture::append(s, fixture::at_volume_510(one));
        s.insert(s.end(), 2700, 0);
    }
    return s;
}

class Speak : public ::testing::Test {
protected:
    void SetUp() override { voice_ = fixture::write_voice(voice_dir()); }

    std::string voice_dir() const { return (dir_ / "voice").string(); }
    std::string wav() const { return (dir_ / "out.wav").string(); }
    Env card_env() const { return {{"TEXTALK_WAV", wav()}, {"TEXTALK_VOICE", voice_dir()}}; }

    Samples recorded()
    {
        support::Wav w = support::read_wav(wav());
        EXPECT_TRUE(w.ok) << "no readable WAV file at " << wav();
        EXPECT_EQ(w.rate, static_cast<int>(Sample_rate));
        EXPECT_EQ(w.channels, 1);
        return w.frames;
    }

    void expect_sound(const Samples &expected, const std::string &what)
    {
        Samples got = recorded();
        EXPECT_EQ(support::first_difference(got, expected), -1)
            << what << ": " << got.size() << " frames recorded, " << expected.size() << " expected";
    }

    ScratchDir dir_;
    std::vector<Samples> voice_;
};

// The WAV file holds exactly the samples of the phoneme strings that -v
// writes, in order, with 900 zero frames for each blank; and the -v text is
// the same as without a card.
TEST_F(Speak, RecordingIsThePhonemeStringsSampleForSample)
{
    const char *texts[] = {
        "hello world\n",
        "The quick brown fox, 42 jumps; over $3.50 the lazy dog's 1st kennel!\n",
        "Dr. Smith's PhD thesis\nhas two lines\n",
        "a\n",
    };
    for (const char *text : texts) {
        support::Result silent = run({"-v"}, text, {{"TEXTALK_VOICE", voice_dir()}});
        ASSERT_TRUE(silent.exited(0));
        ASSERT_EQ(silent.out.substr(0, no_card.size()), no_card);
        std::string phonemes = silent.out.substr(no_card.size());

        support::Result r = run({"-v"}, text, card_env());
        ASSERT_TRUE(r.exited(0)) << text;
        EXPECT_EQ(r.err, support::prompt) << text;
        ASSERT_EQ(r.out, loading + phonemes) << text;
        ASSERT_NE(phonemes.find_first_not_of(" \n"), std::string::npos) << "no phonemes for " << text;
        expect_sound(fixture::expected_speech(phonemes, voice_), text);
    }
}

TEST_F(Speak, AuditionPlaysEveryCodeInInventoryOrder)
{
    support::Result r = run({"-d", "-v"}, "", card_env());
    ASSERT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, loading + audition_text());
    expect_sound(audition_sound(voice_), "audition");
}

TEST_F(Speak, CurrentDirectoryIsTheVoiceWithoutTextalkVoice)
{
    support::Result r = run({"-d"}, "", {{"TEXTALK_WAV", wav()}}, voice_dir());
    ASSERT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, loading + audition_text());
    expect_sound(audition_sound(voice_), "audition from the current directory");
}

// ---- TEXTALK_CARD_RATE -------------------------------------------------------

// The samples a phoneme string plays, one per code found.
std::size_t samples_played(const std::string &text)
{
    std::size_t n = 0;
    for (std::size_t p = 0; p < text.size();) {
        if (find_phon_index(text.c_str() + p) >= 0) {
            ++n;
            p += static_cast<std::size_t>(code_length(text.c_str() + p));
        } else {
            ++p;
        }
    }
    return n;
}

// With the card's clock at another rate the samples keep theirs: the card
// steps through each at 9000/N a frame, so the recording is the 9000 one
// stretched by N/9000, each sample to within a frame or two (the step is
// rounded down) and each blank's pause exactly. At 18000 the step is a
// half exactly: every other frame is a frame of the 9000 recording.
TEST_F(Speak, CardRateIsTheClockTheSamplesArePlayedAt)
{
    const std::string text = "The quick brown fox, 42 jumps; over $3.50!\nhello world\n";
    support::Result base = run({"-v"}, text, card_env());
    ASSERT_TRUE(base.exited(0));
    const Samples at_9000 = recorded();
    const std::string phonemes = base.out.substr(loading.size());
    const std::size_t played = samples_played(phonemes);
    ASSERT_GT(played, 20u);
    for (unsigned rate : {16000u, 44100u, 18000u, 4000u, 48000u}) {
        Env env = card_env();
        env.emplace_back("TEXTALK_CARD_RATE", std::to_string(rate));
        support::Result r = run({"-v"}, text, env);
        ASSERT_TRUE(r.exited(0)) << rate;
        EXPECT_EQ(r.out, base.out) << rate;
        EXPECT_EQ(r.err, base.err) << rate;
        support::Wav w = support::read_wav(wav());
        ASSERT_TRUE(w.ok) << rate;
        EXPECT_EQ(w.rate, static_cast<int>(rate));
        const double scaled = static_cast<double>(at_9000.size()) * rate / Sample_rate;
        EXPECT_NEAR(static_cast<double>(w.frames.size()), scaled, 2.0 * static_cast<double>(played)) << rate;
        if (rate == 18000) {
            ASSERT_EQ(w.frames.size(), 2 * at_9000.size());
            Samples even;
            for (std::size_t k = 0; k < w.frames.size(); k += 2)
                even.push_back(w.frames[k]);
            EXPECT_EQ(support::first_difference(even, at_9000), -1);
        }
    }
}

// Unset, empty, or the clock the mode has anyway: the same file, byte for byte.
TEST_F(Speak, CardRateUnsetEmptyOrNineThousandRecordsTheSameBytes)
{
    const std::string text = "Dr. Smith's PhD thesis\nhas two lines\n";
    ASSERT_TRUE(run({"-v"}, text, card_env()).exited(0));
    const std::string unset = support::slurp(wav());
    ASSERT_GT(unset.size(), 44u);
    for (const char *same : {"", "9000", "09000"}) {
        std::filesystem::remove(wav());
        Env env = card_env();
        env.emplace_back("TEXTALK_CARD_RATE", same);
        ASSERT_TRUE(run({"-v"}, text, env).exited(0)) << same;
        EXPECT_TRUE(support::slurp(wav()) == unset) << "TEXTALK_CARD_RATE=" << same;
    }
}

// Anything but a whole number from 4000 to 48000 ends the run before a file
// is made or a card opened, with a card asked for or without one.
TEST_F(Speak, CardRateOutOfRangeOrNotANumberIsRefused)
{
    const char *bad[] = {"abc", "16k", "0", "3999", "48001", "+16000", "-16000", " 16000", "16000 ",
                         "16 000", "16000.0", "1e4", "0x3e80", "99999999999999999999",
                         "4294967296016000"};
    const std::string in = (dir_ / "in.txt").string(), out = (dir_ / "out.txt").string();
    support::spit(in, "hello\n");
    for (const bool card : {true, false}) {
        for (const char *value : bad) {
            Env env = card ? card_env() : Env{{"TEXTALK_VOICE", voice_dir()}};
            env.emplace_back("TEXTALK_CARD_RATE", value);
            support::Result r = run({"-v", in, out}, "", env);
            EXPECT_TRUE(r.exited(1)) << value;
            EXPECT_EQ(r.out, "") << value;
            EXPECT_EQ(r.err, "Error: TEXTALK_CARD_RATE must be a whole number from 4000 to 48000.\n") << value;
            EXPECT_FALSE(std::filesystem::exists(out)) << value;
            EXPECT_FALSE(std::filesystem::exists(wav())) << value;
        }
    }
}

// Bad sample files, each in a voice that is otherwise fine. Each row spoils
// the voice, and gives the messages and what each code then plays.
TEST_F(Speak, SampleBankCopesWithBadFiles)
{
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        std::function<void(const fs::path &dir, std::vector<Samples> &plays)> spoil;
        std::function<std::string(const std::string &dir)> messages;
    };
    auto file = [](const fs::path &dir, int i) { return dir / (std::string(fixture::codes[i]) + ".sam"); };
    const Case cases[] = {
        {"missing file",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             fs::remove(file(dir, 5));
             plays[5].clear();
         },
         [](const std::string &dir) { return support::cannot_open_sample(dir + "/ER.sam"); }},
        {"directory in place of a file",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             fs::remove(file(dir, 0));
             fs::create_directory(file(dir, 0));
             plays[0].clear();
         },
         [](const std::string &dir) { return support::cannot_open_sample(dir + "/IY.sam"); }},
        // The rest of the voice still loads after an empty file.
        {"empty file",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             fixture::write_file(file(dir, 7), "");
             plays[7].clear();
         },
         [](const std::string &dir) { return support::sample_empty(dir + "/AW.sam"); }},
        {"file of 32767 bytes",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             fixture::write_file(file(dir, 9), std::string(32767, '\x11'));
             plays[9].clear();
         },
         [](const std::string &dir) { return support::sample_too_long(dir + "/EH.sam"); }},
        {"file of a megabyte",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             fixture::write_file(file(dir, 41), std::string(1 << 20, '\x11'));
             plays[41].clear();
         },
         [](const std::string &dir) { return support::sample_too_long(dir + "/j.sam"); }},
        {"file of 32766 bytes loads whole",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             plays[12] = fixture::sample(12, 16383);
             fixture::write_file(file(dir, 12), fixture::bytes_of(plays[12]));
         },
         [](const std::string &) { return std::string(); }},
        {"odd length plays its whole samples",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             fixture::write_file(file(dir, 17), fixture::bytes_of(plays[17]) + "\x7f");
         },
         [](const std::string &) { return std::string(); }},
        // 42 samples of 32766 bytes need 1.3 MiB. With the silent sample's
        // 32 bytes in front, 31 fit; the next ones fail until small ones come.
        {"card memory running out part way",
         [&](const fs::path &dir, std::vector<Samples> &plays) {
             for (int i = 0; i < Phoneme_count; ++i) {
                 plays[i] = fixture::sample(i, i < 36 ? 16383 : 100);
                 fixture::write_file(file(dir, i), fixture::bytes_of(plays[i]));
                 if (i >= 31 && i < 36)
                     plays[i].clear();
             }
         },
         [](const std::string &dir) {
             std::string m;
             for (int i = 31; i < 36; ++i)
                 m += support::card_memory_full(dir + "/" + fixture::codes[i] + ".sam");
             return m;
         }},
    };
    for (const Case &c : cases) {
        ScratchDir d;
        std::string dir = (d / "voice").string();
        std::vector<Samples> plays = fixture::write_voice(dir);
        c.spoil(dir, plays);
        std::string wav = (d / "out.wav").string();
        support::Result r = run({"-d"}, "", {{"TEXTALK_WAV", wav}, {"TEXTALK_VOICE", dir + "/"}});
        ASSERT_TRUE(r.exited(0)) << c.what;
        // Named with a trailing slash, the directory is not doubled.
        EXPECT_EQ(r.out, loading + c.messages(dir) + audition_text()) << c.what;
        support::Wav w = support::read_wav(wav);
        ASSERT_TRUE(w.ok) << c.what;
        EXPECT_EQ(support::first_difference(w.frames, audition_sound(plays)), -1) << c.what;
    }
}

TEST_F(Speak, NoCardMeansNoSoundAndNoSampleFiles)
{
    struct Case {
        const char *what;
        Env env;
    } cases[] = {
        {"TEXTALK_DEVICE=none", {{"TEXTALK_VOICE", voice_dir()}}},
        // (A WAV file that cannot be created is an error instead: the fault
        // table's WavTargets rows.)
    };
    for (const Case &c : cases) {
        support::Result r = run({"-d", "-v"}, "hello\n", c.env);
        ASSERT_TRUE(r.exited(0)) << c.what;
        EXPECT_EQ(r.out.substr(0, no_card.size() + 1), no_card + "H") << c.what;
        EXPECT_EQ(r.out.find("Loading"), std::string::npos) << c.what;
        EXPECT_EQ(r.err, support::prompt) << c.what;
    }
}

TEST_F(Speak, DevNullRendersIntoNothing)
{
    support::Result silent = run({"-v"}, "hello world\n", {{"TEXTALK_VOICE", voice_dir()}});
    support::Result r = run({"-v", "-d"}, "hello world\n",
                                  {{"TEXTALK_WAV", "/dev/null"}, {"TEXTALK_VOICE", voice_dir()}});
    ASSERT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, loading + audition_text() + silent.out.substr(no_card.size()));
}

// A terminating signal while the card is open ends the program by that
// signal, with the WAV file complete up to the moment of the signal.
TEST_F(Speak, SignalLeavesACompleteWavFile)
{
    for (int sig : {SIGINT, SIGTERM}) {
        // The audition renders before any input is read; the program then
        // waits for input that never comes.
        support::Launch launch;
        launch.args = {"-d"};
        launch.env = card_env();
        launch.keep_stdin_open = true;
        launch.timeout = std::chrono::seconds(60);
        launch.while_running = [&](support::Child &child) {
            EXPECT_TRUE(support::wait_until([&] { return child.out() == loading + audition_text(); },
                                            std::chrono::seconds(20)));
            child.kill(sig);
        };
        const support::Result r = support::run(launch);
        EXPECT_TRUE(r.killed_by(sig)) << "signal " << sig << ", status " << r.status;
        expect_sound(audition_sound(voice_), "after signal " + std::to_string(sig));
    }
}

// A signal in the middle of a recording loses no text whose sound is in the
// file: the file ends within the sound of the text written and of the
// string that followed it.
TEST_F(Speak, SignalWhileRecordingKeepsTheTextOfWhatIsInTheFile)
{
    std::string text;
    while (text.size() < 48 * 1024)
        text += "The quick brown fox, 42 jumps over $3.50 the lazy dog's 1st kennel.\n";
    support::Result silent = run({"-v"}, text, {{"TEXTALK_VOICE", voice_dir()}});
    ASSERT_TRUE(silent.exited(0));
    const std::string all = silent.out.substr(no_card.size());
    const Samples whole = fixture::expected_speech(all, voice_);
    const std::string input = dir_.file("in.txt", text).string();
    for (int sig : {SIGINT, SIGTERM}) {
        // From a file, which the program reads at one go, so that it records
        // on without waiting; the text first shows with the first piece of the
        // file, and the signal comes a while after.
        support::Launch launch;
        launch.args = {"-v", input};
        launch.env = card_env();
        launch.keep_stdin_open = true;
        launch.timeout = std::chrono::seconds(60);
        launch.while_running = [&](support::Child &child) {
            EXPECT_TRUE(support::wait_until([&] { return child.out().starts_with(loading); },
                                            std::chrono::seconds(20)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            child.kill(sig);
        };
        const support::Result r = support::run(launch);
        ASSERT_TRUE(r.killed_by(sig)) << "signal " << sig << ", status " << r.status;
        ASSERT_EQ(r.out.substr(0, loading.size()), loading);
        const std::string said = r.out.substr(loading.size());
        ASSERT_EQ(all.substr(0, said.size()), said) << "signal " << sig;
        // The text written, and the next string, which may have been sounding.
        std::size_t next = all.find(' ', said.size());
        next = next == std::string::npos ? all.size() : next + 1;
        const Samples owed = fixture::expected_speech(all.substr(0, next), voice_);
        const Samples got = recorded();
        EXPECT_LT(got.size(), whole.size()) << "the signal came after the recording";
        EXPECT_LE(got.size(), owed.size())
            << "signal " << sig << ": sound in the file beyond the text written (" << said.size()
            << " of " << all.size() << " bytes of text)";
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << "signal " << sig;
    }
}

}  // namespace
