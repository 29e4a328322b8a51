// textalk with TEXTALK_RATE, TEXTALK_PITCH and TEXTALK_VOLUME: how long a
// sentence takes at a rate, in each voice, what pitch and volume change,
// the values refused; and plain -v text out before the program waits for
// input on a pipe.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "fixture.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"
#include "voice/diphone.h"
#include "voice/smooth.h"

namespace {

using fixture::Samples;
using support::Env;
using support::run;

// The modes of speech to try: diphone speech where its database is installed.
std::vector<const char *> speeches()
{
    std::vector<const char *> modes{"samples", "smooth"};
    if (std::filesystem::exists(voice::diphone::Default_path))
        modes.push_back("diphone");
    return modes;
}

unsigned own_words_a_minute(const std::string &speech)
{
    return speech == "smooth" ? Smooth_words_a_minute : speech == "diphone" ? Diphone_words_a_minute
                                                                            : Samples_words_a_minute;
}

class Prosody : public ::testing::Test {
protected:
    std::string wav() const { return (dir_ / "out.wav").string(); }

    // The recording of `text` in a mode with `env` added, from the built voice.
    Samples record(const std::string &text, const char *speech, Env env = {})
    {
        env.emplace_back("TEXTALK_WAV", wav());
        env.emplace_back("TEXTALK_VOICE", TEXTALK_VOICE_DIR);
        env.emplace_back("TEXTALK_SPEECH", speech);
        support::Result r = run({"-v"}, text, env);
        EXPECT_TRUE(r.exited(0)) << speech << " " << r.err;
        support::Wav w = support::read_wav(wav());
        EXPECT_TRUE(w.ok);
        return w.frames;
    }

    support::ScratchDir dir_;
};

// Each sentence takes its time at the voice's own speed times that speed
// over the rate, to within 10 %, at a slow, a fast and the fastest rate, in
// every voice (diphone speech where its database is installed).
TEST_F(Prosody, ASentencesLengthFollowsTheRateInEachVoice)
{
    const char *sentences[] = {
        "the cat sat on the mat\n",
        "please call me when you get home\n",
        "she sells sea shells by the sea shore in the summer\n",
        "a strong wind blew from the north\n",
    };
    for (const char *speech : speeches()) {
        const unsigned own_rate = own_words_a_minute(speech);
        for (const char *sentence : sentences) {
            const double own = static_cast<double>(record(sentence, speech).size());
            ASSERT_GT(own, 1000) << speech;
            for (unsigned rate : {100u, 2 * own_rate, 450u}) {
                const double length =
                    static_cast<double>(record(sentence, speech, {{"TEXTALK_RATE", std::to_string(rate)}}).size());
                const double expected = own * own_rate / rate;
                EXPECT_NEAR(length / expected, 1.0, 0.10) << speech << " at " << rate << ": " << sentence;
            }
        }
    }
}

// Unset, empty, or each voice's own values: the same file, byte for byte.
TEST_F(Prosody, TheVoicesOwnValuesRecordTheSameBytes)
{
    const std::string text = "Dr. Smith's thesis, 42 pages?\nYes.\n";
    for (const char *speech : speeches()) {
        record(text, speech);
        const std::string unset = support::slurp(wav());
        const std::string own = std::to_string(own_words_a_minute(speech));
        const Env same[] = {
            {{"TEXTALK_RATE", ""}, {"TEXTALK_PITCH", ""}, {"TEXTALK_VOLUME", ""}},
            {{"TEXTALK_RATE", own}, {"TEXTALK_PITCH", "100"}, {"TEXTALK_VOLUME", "100"}},
            {{"TEXTALK_PITCH", "0100"}},
        };
        for (const Env &env : same) {
            record(text, speech, env);
            EXPECT_TRUE(support::slurp(wav()) == unset) << speech << " " << env.front().first;
        }
    }
}

// Volume scales every sample on the card's linear scale, and 0 is silence
// of the same length; pitch in smooth speech moves the melody and keeps
// the length, while on the samples it is the playing rate, which shortens
// the sounds and leaves the pauses.
TEST_F(Prosody, VolumeScalesAndPitchMovesTheVoice)
{
    const std::string text = "hello there my friend\n";
    for (const char *speech : speeches()) {
        const Samples full = record(text, speech);
        const Samples half = record(text, speech, {{"TEXTALK_VOLUME", "50"}});
        ASSERT_EQ(half.size(), full.size()) << speech;
        const Samples none = record(text, speech, {{"TEXTALK_VOLUME", "0"}});
        ASSERT_EQ(none.size(), full.size()) << speech;
        EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::int16_t s) { return s == 0; })) << speech;
        // 255 of 511 on a sample heard at 510 of 511: within one step of rounding
        for (std::size_t i = 0; i < full.size(); ++i)
            ASSERT_NEAR(half[i], full[i] * 255.0 / 510, 1.01) << speech << " at " << i;
    }
    const Samples smooth = record(text, "smooth");
    const Samples high = record(text, "smooth", {{"TEXTALK_PITCH", "150"}});
    EXPECT_EQ(high.size(), smooth.size());
    EXPECT_NE(high, smooth);

    const Samples own = record(text, "samples");
    const Samples doubled = record(text, "samples", {{"TEXTALK_PITCH", "200"}});
    const std::size_t pauses = 4 * Blank_pause_ms * Sample_rate / 1000;
    ASSERT_GT(own.size(), pauses);
    EXPECT_NEAR(static_cast<double>(doubled.size() - pauses), static_cast<double>(own.size() - pauses) / 2.0, 40.0);
}

// The lag of the strongest period of a recording, in samples, between 30
// and 120.
std::size_t strongest_period(const Samples &s)
{
    std::size_t best = 0;
    double top = 0;
    for (std::size_t lag = 30; lag <= 120; ++lag) {
        double sum = 0;
        for (std::size_t i = lag; i < s.size(); ++i)
            sum += static_cast<double>(s[i]) * s[i - lag];
        if (sum > top) {
            top = sum;
            best = lag;
        }
    }
    return best;
}

// Faster, the samples keep their pitch (a glottal period of 68 samples)
// while pauses and whole periods can make the time, up to 1.6 times their
// speed; beyond it the card plays them faster, and the period shortens.
TEST_F(Prosody, TheSamplesKeepTheirPitchUpToWhatCuttingCanDo)
{
    const std::string text = "oh no oh no oh no\n";
    const Samples own = record(text, "samples");
    EXPECT_EQ(strongest_period(own), 68u);
    const Samples faster = record(text, "samples", {{"TEXTALK_RATE", "280"}});
    EXPECT_LT(static_cast<double>(faster.size()), static_cast<double>(own.size()) * 0.75);
    EXPECT_EQ(strongest_period(faster), 68u);
    const Samples fastest = record(text, "samples", {{"TEXTALK_RATE", "450"}});
    // 450 / 179 / 1.6 times as fast as the samples' own rate
    EXPECT_NEAR(static_cast<double>(strongest_period(fastest)), 68 / (450.0 / 179 / 1.6), 2.0);
}

// Anything but a whole number in range ends the run before a file is made
// or a card opened, with the variable's message and exit status 1; the ends
// of the ranges are taken.
TEST_F(Prosody, BadValuesAreRefusedTheEndsOfTheRangesTaken)
{
    const struct {
        const char *name;
        std::vector<const char *> bad, good;
        const char *message;
    } cases[] = {
        {"TEXTALK_RATE",
         {"79", "451", "0", "-100", "+300", "300 ", " 300", "300.0", "fast", "3e2", "99999999999999999999"},
         {"80", "450", "0300"},
         "Error: TEXTALK_RATE must be a whole number from 80 to 450.\n"},
        {"TEXTALK_PITCH", {"49", "201", "0", "-10", "1.5", "high", "150%"}, {"50", "200"},
         "Error: TEXTALK_PITCH must be a whole number from 50 to 200.\n"},
        {"TEXTALK_VOLUME", {"101", "-1", "0.5", "loud", "50 ", "4294967296"}, {"0", "100", "000"},
         "Error: TEXTALK_VOLUME must be a whole number from 0 to 100.\n"},
    };
    const std::string in = (dir_ / "in.txt").string(), out = (dir_ / "out.txt").string();
    support::spit(in, "hello\n");
    for (const auto &c : cases) {
        for (const bool card : {true, false})
            for (const char *value : c.bad) {
                Env env{{"TEXTALK_VOICE", TEXTALK_VOICE_DIR}, {c.name, value}};
                if (card)
                    env.emplace_back("TEXTALK_WAV", wav());
                support::Result r = run({"-v", in, out}, "", env);
                EXPECT_TRUE(r.exited(1)) << c.name << "=" << value;
                EXPECT_EQ(r.out, "") << c.name << "=" << value;
                EXPECT_EQ(r.err, c.message) << c.name << "=" << value;
                EXPECT_FALSE(std::filesystem::exists(out)) << c.name << "=" << value;
                EXPECT_FALSE(std::filesystem::exists(wav())) << c.name << "=" << value;
            }
        for (const char *value : c.good) {
            support::Result r = run({"-v", in, out}, "", {{"TEXTALK_VOICE", TEXTALK_VOICE_DIR}, {c.name, value}});
            EXPECT_TRUE(r.exited(0)) << c.name << "=" << value << ": " << r.err;
            EXPECT_EQ(support::slurp(out), "HHEHlOW \n") << c.name << "=" << value;
            std::filesystem::remove(out);
        }
    }
}

// With no card, a line written into a pipe gives its phonemes at once,
// while the pipe stays open; the bytes are those the whole input gives.
TEST(PlainText, ALineOnAPipeGivesItsPhonemesBeforeTheNextIsRead)
{
    support::Launch launch;
    launch.args = {"-v"};
    launch.input = "hello world\n";
    launch.keep_stdin_open = true;
    launch.timeout = std::chrono::seconds(30);
    bool seen = false;
    launch.while_running = [&](support::Child &child) {
        seen = support::wait_until([&] { return child.out().find("HHEHlOW wERld \n") != std::string::npos; },
                                   std::chrono::milliseconds(10000));
        child.kill(SIGTERM);
    };
    support::Result r = support::run(launch);
    EXPECT_TRUE(seen) << "so far: " << r.out;
    EXPECT_TRUE(r.killed_by(SIGTERM));
    EXPECT_EQ(r.out, support::no_card + "HHEHlOW wERld \n");

    support::Result whole = run({"-v"}, "hello world\n");
    EXPECT_EQ(whole.out, r.out);
}

}  // namespace
