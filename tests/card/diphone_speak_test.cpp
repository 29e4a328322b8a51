// textalk with TEXTALK_SPEECH=diphone: the database is settled before any
// input is read, the card records what the voice says for each phrase, and
// the text and messages stay those of the samples.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"
#include "tests/voice/diphone_fixture.h"
#include "voice/diphone.h"

namespace {

using fixture::Samples;
using support::Env;
using support::no_card;
using support::run;

// Runs the textalk program against a scratch directory that holds a small sample voice and a small
// diphone database, both written afresh by SetUp before each test. A test picks the way of
// speaking and the database path through env(), and gets back the run's exit status, text and
// messages. Recordings go to one fixed path, which recorded() reads back, so a test must take what
// it needs from one run before it starts the next.
class DiphoneSpeak : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::write_voice(dir_ / "voice");
        database_ = fixture::tiny_database();
        diphones_ = dir_.file("tiny.group", database_).string();
    }

    // A null `speech` leaves TEXTALK_SPEECH out of the list altogether instead of setting it to an
    // empty value.
    Env env(const char *speech, const std::string &diphones) const
    {
        Env e{{"TEXTALK_WAV", wav()}, {"TEXTALK_VOICE", (dir_ / "voice").string()}, {"TEXTALK_DIPHONES", diphones}};
        if (speech)
            e.emplace_back("TEXTALK_SPEECH", speech);
        return e;
    }
    std::string wav() const { return (dir_ / "out.wav").string(); }
    Samples recorded(int rate = voice::diphone::Speech_rate) const
    {
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value;
        // after a failed read the test goes on with whatever frames came back.
        support::Wav w = support::read_wav(wav());
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.rate, rate);
        return w.frames;
    }

    support::ScratchDir dir_;
    // The database's bytes, kept to be cut short or parsed within the test, and the path of the
    // file that holds the same bytes.
    std::string database_, diphones_;
};

TEST_F(DiphoneSpeak, AMissingOrBrokenDatabaseEndsTheRunBeforeAnyInput)
{
    const std::string missing = (dir_ / "none.group").string();
    // Loses its last 100 bytes, so the file opens but its contents are incomplete.
    const std::string cut = dir_.file("cut.group", database_.substr(0, database_.size() - 100)).string();
    const std::string prefix = "Error: TEXTALK_SPEECH=diphone needs the diphone database ";
    // `reason` is only the start of what must follow the path in the message.
    struct Case {
        std::string file, reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {cut, "the diphone "},
        {dir_.path().string(), "not a regular file"},
    };
    for (const Case &c : cases) {
        support::Result r = run({"-v"}, "hello\n", env("diphone", c.file));
        EXPECT_TRUE(r.exited(1)) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        // rfind from position 0 can match only at the very start, so this is a "starts with" test.
        EXPECT_EQ(r.err.rfind(prefix + c.file + ": " + c.reason, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("(Debian package festvox-kallpc16k)\n"), std::string::npos) << r.err;
        // Holds only while no earlier run in this test has recorded, which is why the run that
        // succeeds comes after the loop.
        EXPECT_FALSE(std::filesystem::exists(wav())) << c.file;
    }
    // The other modes never look at it.
    EXPECT_TRUE(run({"-v"}, "hello\n", env("smooth", missing)).exited(0));
}

TEST_F(DiphoneSpeak, TheSameTextInEveryMode)
{
    for (const char *text : fixture::mode_texts) {
        // The run without TEXTALK_SPEECH is the reference for both other modes.
        support::Result samples = run({"-v"}, text, env(nullptr, diphones_));
        ASSERT_TRUE(samples.exited(0)) << text;
        for (const char *mode : {"smooth", "diphone"}) {
            support::Result other = run({"-v"}, text, env(mode, diphones_));
            ASSERT_TRUE(other.exited(0)) << mode << ": " << text;
            EXPECT_EQ(other.out, samples.out) << mode << ": " << text;
            EXPECT_EQ(other.err, samples.err) << mode << ": " << text;
        }
    }
}

// A line is one phrase, falling at its end: what the card records is the
// voice's phrase at the card's volume, the same bytes every run.
TEST_F(DiphoneSpeak, ThePhraseIsWhatTheVoiceSaysAndTheSameEveryRun)
{
    support::Result text = run({"-v"}, "at a tan\n", {{"TEXTALK_VOICE", (dir_ / "voice").string()}});
    ASSERT_TRUE(text.exited(0));
    // Without TEXTALK_WAV the output opens with the no_card message; what follows it is the
    // phoneme text.
    std::string phonemes = text.out.substr(no_card.size());
    ASSERT_EQ(phonemes.back(), '\n');
    phonemes.pop_back();

    ASSERT_TRUE(run({}, "at a tan\n", env("diphone", diphones_)).exited(0));
    const Samples first = recorded();
    const std::string bytes = support::slurp(wav());
    ASSERT_TRUE(run({}, "at a tan\n", env("diphone", diphones_)).exited(0));
    // Compares whole files, header included; EXPECT_TRUE keeps a failure from printing the binary
    // contents.
    EXPECT_TRUE(support::slurp(wav()) == bytes);

    voice::diphone::Database db;
    std::string error;
    ASSERT_TRUE(voice::diphone::Database::parse(reinterpret_cast<const unsigned char *>(database_.data()),
                                                database_.size(), db, error));
    // Builds the expected stream in-process from the same phonemes and database, then scales it by
    // 510/511 with rounding: 1000 becomes 998.
    const Samples expected = fixture::at_volume_510(voice::diphone::speak(db, phonemes, voice::Close::Stop));
    // Two empty streams would also agree, so the phrase must have real length.
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(support::first_difference(first, expected), -1);

    // The card's clock set apart: the same speech at another rate.
    Env at_22050 = env("diphone", diphones_);
    at_22050.emplace_back("TEXTALK_CARD_RATE", "22050");
    ASSERT_TRUE(run({}, "at a tan\n", at_22050).exited(0));
    // Duration stays, so the frame count grows with the rate: 16000 frames become 22050, give or
    // take 200 (about 9 ms).
    EXPECT_NEAR(static_cast<double>(recorded(22050).size()), static_cast<double>(first.size()) * 22050 / 16000, 200);
}

} // namespace
