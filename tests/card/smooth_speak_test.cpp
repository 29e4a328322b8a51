// textalk with TEXTALK_SPEECH: smooth speech recorded by the card is what
// the voice renders for each word, at the rate of smooth speech; the text
// and messages stay those of the samples, and the samples stay as they were,
// at theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "fixture.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"
#include "voice/smooth.h"

namespace {

using fixture::Samples;
using support::Env;
using support::no_card;
using support::run;

class SmoothSpeak : public ::testing::Test {
protected:
    void SetUp() override { voice_ = fixture::write_voice(dir_ / "voice"); }

    Env env(const char *speech) const
    {
        Env e{{"TEXTALK_WAV", wav()}, {"TEXTALK_VOICE", (dir_ / "voice").string()}};
        if (speech)
            e.emplace_back("TEXTALK_SPEECH", speech);
        return e;
    }
    std::string wav() const { return (dir_ / "out.wav").string(); }

    // What the WAV file holds, which must be at `rate` frames per second.
    Samples recorded(int rate = static_cast<int>(Sample_rate)) const
    {
        support::Wav w = support::read_wav(wav());
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.rate, rate);
        EXPECT_EQ(w.channels, 1);
        return w.frames;
    }
    Samples spoken() const { return recorded(voice::Speech_rate); }

    // The -v text of `text` without a card.
    std::string phonemes_of(const std::string &text) const
    {
        support::Result r = run({"-v"}, text, {{"TEXTALK_VOICE", (dir_ / "voice").string()}});
        EXPECT_TRUE(r.exited(0));
        return r.out.substr(no_card.size());
    }

    support::ScratchDir dir_;
    std::vector<Samples> voice_;
};

TEST_F(SmoothSpeak, TextAndMessagesAreThoseOfTheSamples)
{
    for (const char *text : fixture::mode_texts) {
        support::Result samples = run({"-v"}, text, env(nullptr));
        ASSERT_TRUE(samples.exited(0)) << text;
        const Samples sampled = recorded();
        support::Result smooth = run({"-v"}, text, env("smooth"));
        ASSERT_TRUE(smooth.exited(0)) << text;
        EXPECT_EQ(smooth.out, samples.out) << text;
        EXPECT_EQ(smooth.err, samples.err) << text;
        const Samples said = spoken();
        if (phonemes_of(text).find_first_not_of(" \n") == std::string::npos)
            continue;
        EXPECT_NE(said, sampled) << text;
        EXPECT_GT(said.size(), 1600u) << text;
    }
}

// A word is gathered until its blank and rendered whole, also when it is
// longer than one utterance takes and than the card memory set aside for
// speech (played in pieces, back to back).
TEST_F(SmoothSpeak, EachWordIsWhatTheVoiceRendersForIt)
{
    const std::string long_word(120, 'a'); // 120 codes, some 9 s of speech
    for (const std::string &word : {std::string("strengths"), long_word}) {
        std::string ph = phonemes_of(word + "\n");
        ASSERT_EQ(ph.back(), '\n');
        ph.pop_back();
        ASSERT_TRUE(run({}, word + "\n", env("smooth")).exited(0));
        // At the end of the line the melody falls.
        const Samples expected =
            fixture::at_volume_510(voice::speak_smooth(ph, {0, voice::Close::Stop}, {voice::Speech_rate}));
        const Samples said = spoken();
        EXPECT_EQ(said.size(), expected.size()) << word;
        EXPECT_EQ(support::first_difference(said, expected), -1) << word;
    }
    // No text, no sound.
    ASSERT_TRUE(run({}, "", env("smooth")).exited(0));
    EXPECT_TRUE(spoken().empty());
}

// Smooth speech needs no sample; its card memory is set aside first, so
// that samples filling the card cannot take it (they fail as they would).
TEST_F(SmoothSpeak, SpeaksWhenTheSamplesFillTheCardMemory)
{
    voice_ = fixture::write_voice(dir_ / "voice", 16383); // 42 files of 32,766 bytes
    std::string ph = phonemes_of("hello\n");
    ph.pop_back();
    support::Result r = run({}, "hello\n", env("smooth"));
    ASSERT_TRUE(r.exited(0));
    EXPECT_NE(r.out.find("Gus out of memory for phoneme storage"), std::string::npos) << r.out;
    const Samples expected =
        fixture::at_volume_510(voice::speak_smooth(ph, {0, voice::Close::Stop}, {voice::Speech_rate}));
    EXPECT_EQ(support::first_difference(spoken(), expected), -1);
}

// A WAV stream (standard output, a pipe) says the rate of its mode too.
TEST_F(SmoothSpeak, AStreamCarriesTheRateOfItsMode)
{
    auto rate_of = [](const std::string &bytes) {
        EXPECT_GE(bytes.size(), 44u);
        if (bytes.size() < 44)
            return 0u;
        const auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
        EXPECT_EQ(b(28) | b(29) << 8 | b(30) << 16 | b(31) << 24, 2 * (b(24) | b(25) << 8 | b(26) << 16 | b(27) << 24));
        return b(24) | b(25) << 8 | b(26) << 16 | b(27) << 24;
    };
    // ... or of the card's clock, when one is asked for.
    const struct {
        const char *speech;
        const char *card_rate;
        unsigned rate;
    } cases[] = {
        {"samples", nullptr, Sample_rate},
        {"smooth", nullptr, voice::Speech_rate},
        {"samples", "22050", 22050},
        {"smooth", "22050", 22050},
        {"smooth", "9000", 9000},
    };
    for (const auto &c : cases) {
        Env e{{"TEXTALK_WAV", "-"}, {"TEXTALK_VOICE", (dir_ / "voice").string()}, {"TEXTALK_SPEECH", c.speech}};
        if (c.card_rate)
            e.emplace_back("TEXTALK_CARD_RATE", c.card_rate);
        support::Result r = run({}, "hello\n", e);
        ASSERT_TRUE(r.exited(0)) << c.speech << " " << (c.card_rate ? c.card_rate : "");
        EXPECT_EQ(rate_of(r.out), c.rate) << c.speech << " " << (c.card_rate ? c.card_rate : "");
    }
}

// With the card's clock at 22050 the words are still rendered at 16000 and
// the card steps through them at 16000/22050 a frame: the recording is the
// 16000 one stretched, to within a frame or two per piece played (one a
// word here). 16000 itself changes nothing.
TEST_F(SmoothSpeak, CardRatePlaysTheRenderedSpeechOnThatClock)
{
    const std::string text = "Speak, 12 times!\nIs it? Yes.\n";
    ASSERT_TRUE(run({"-v"}, text, env("smooth")).exited(0));
    const std::string unset = support::slurp(wav());
    const Samples at_16000 = spoken();
    ASSERT_GT(at_16000.size(), 1600u);
    const std::string ph = phonemes_of(text);
    const auto pieces = static_cast<double>(std::count(ph.begin(), ph.end(), ' ') + 2);

    Env e = env("smooth");
    e.emplace_back("TEXTALK_CARD_RATE", "16000");
    ASSERT_TRUE(run({"-v"}, text, e).exited(0));
    EXPECT_TRUE(support::slurp(wav()) == unset);

    e.back().second = "22050";
    ASSERT_TRUE(run({"-v"}, text, e).exited(0));
    const Samples at_22050 = recorded(22050);
    EXPECT_NEAR(static_cast<double>(at_22050.size()), static_cast<double>(at_16000.size()) * 22050 / 16000,
                2.0 * pieces);
    EXPECT_NE(support::first_difference(at_22050, at_16000), -1);
}

TEST_F(SmoothSpeak, SamplesUnlessAskedAndAnUnknownModeIsRefused)
{
    const std::string text = "Speak, 12 times!\n";
    ASSERT_TRUE(run({"-v"}, text, env(nullptr)).exited(0));
    const Samples unset = recorded();
    for (const char *same : {"", "samples"}) {
        ASSERT_TRUE(run({"-v"}, text, env(same)).exited(0));
        EXPECT_EQ(support::first_difference(recorded(), unset), -1) << "TEXTALK_SPEECH=" << same;
    }
    for (const char *bad : {"Smooth", "smooth ", "fast"}) {
        std::filesystem::remove(wav());
        support::Result r = run({"-v"}, text, env(bad));
        EXPECT_TRUE(r.exited(1)) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err, "Error: TEXTALK_SPEECH must be samples, smooth or diphone.\n") << bad;
        EXPECT_FALSE(std::filesystem::exists(wav())) << bad;
    }
}

} // namespace
