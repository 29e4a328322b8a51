// The software card through the Ultra operations, recorded into WAV files
// and read back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/environment.h"
#include "fixture.h"
#include "speech/speaker.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/wav.h"
#include "parse/scanner.h"
#include "ultra/sink.h"
#include "ultra/ultra.h"

namespace {

using fixture::Samples;

// Opens the card on a WAV file in a fresh directory; close() returns what
// the card recorded.
class CardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("TEXTALK_DEVICE");
        setenv("TEXTALK_WAV", wav().c_str(), 1);
        read_environment();
        ASSERT_EQ(UltraOpen(&config_, 14), 1);
    }
    void TearDown() override
    {
        UltraClose();
        unsetenv("TEXTALK_WAV");
    }

    std::string wav() const { return (dir_ / "card.wav").string(); }

    Samples close()
    {
        EXPECT_EQ(UltraClose(), 1);
        support::Wav w = support::read_wav(wav());
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.rate, static_cast<int>(ultra::card_rate));
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return w.frames;
    }

    // Puts samples into card memory and returns their extent.
    std::pair<std::uint32_t, std::uint32_t> load(const Samples &s)
    {
        std::string bytes = fixture::bytes_of(s);
        std::uint32_t at = 0;
        EXPECT_NE(UltraMemAlloc(static_cast<std::uint32_t>(bytes.size()), &at), 3);
        UltraDownload(bytes.data(), 64, at, static_cast<std::uint16_t>(bytes.size()), 1);
        return {at, at + static_cast<std::uint32_t>(bytes.size())};
    }

    void play(std::pair<std::uint32_t, std::uint32_t> extent, int voice = 1)
    {
        UltraStartVoice(voice, extent.first, extent.first, extent.second, 4);
        while (!UltraVoiceStopped(voice)) {
        }
    }

    support::ScratchDir dir_;
    ULTRA_CFG config_{0x220, 1, 1, 11, 5};
};

TEST_F(CardTest, AllocatorHandsOutThirtyTwoByteBlocksUntilTheMebibyteIsGone)
{
    std::uint32_t at = 99;
    ASSERT_EQ(UltraMemAlloc(2, &at), 1);
    EXPECT_EQ(at, 0u);
    ASSERT_EQ(UltraMemAlloc(33, &at), 1);
    EXPECT_EQ(at, 32u);  // the 2-byte block took one unit
    ASSERT_EQ(UltraMemAlloc(0, &at), 1);
    EXPECT_EQ(at, 96u);  // 33 bytes took two units; nothing taken for 0
    ASSERT_EQ(UltraMemAlloc((1u << 20) - 96, &at), 1);
    EXPECT_EQ(at, 96u);

    at = 12345;
    EXPECT_EQ(UltraMemAlloc(1, &at), 3);
    EXPECT_EQ(at, 12345u) << "a failed allocation stores nothing";

    UltraMemInit();
    EXPECT_EQ(UltraMemAlloc(1u << 20, &at), 1);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(UltraMemAlloc(1, &at), 3);
    UltraMemInit();
    EXPECT_EQ(UltraMemAlloc(0xffffffffu, &at), 3) << "sizes near 4 GiB must not wrap";
}

TEST_F(CardTest, DownloadKeepsTheBytesAsTheyAre)
{
    // Played at full volume (511 of 511) the card gives back exactly what was
    // downloaded, including the extremes.
    Samples s = {0, 1, -1, 32767, -32768, 12345, -12345, 256, -256, 0x7f00, -0x7f01};
    UltraSetLinearVolume(1, 511);
    play(load(s));
    EXPECT_EQ(close(), s);
}

TEST_F(CardTest, SignConversionFlipsTheTopBitOfEachSample)
{
    std::string unsigned_bytes = {'\x00', '\x00', '\x00', '\x80', '\xff', '\xff'};
    std::uint32_t at = 0;
    ASSERT_EQ(UltraMemAlloc(6, &at), 1);
    UltraDownload(unsigned_bytes.data(), 64 | 128, at, 6, 1);
    UltraSetLinearVolume(1, 511);
    play({at, at + 6});
    EXPECT_EQ(close(), (Samples{-32768, 0, 32767}));
}

TEST_F(CardTest, EveryOpenStartsWithMemoryOfZeros)
{
    // What one open downloaded, anywhere in card memory, is gone at the next.
    const Samples s = {1000, -2000, 3000, -4000};
    const std::string bytes = fixture::bytes_of(s);
    const auto size = static_cast<std::uint16_t>(bytes.size());
    const std::uint32_t high = (1u << 20) - size;
    UltraDownload(bytes.data(), 64, 0, size, 1);
    UltraDownload(bytes.data(), 64, high, size, 1);
    UltraSetLinearVolume(1, 511);
    play({high, high + size});
    EXPECT_EQ(close(), s);

    ASSERT_EQ(UltraOpen(&config_, 14), 1);
    UltraSetLinearVolume(1, 511);
    play({0, size});
    play({high, high + size});
    EXPECT_EQ(close(), Samples(2 * s.size(), 0));
}

TEST_F(CardTest, VolumeScalesLinearlyAndRoundsToNearest)
{
    const Samples s = {0, 1, -1, 2, -2, 255, -255, 256, -256, 1000, -1000, 32767, -32768, 511, -511};
    const int volumes[] = {510, 511, 256, 255, 1, 0};
    auto extent = load(s);
    Samples expected;
    for (int volume : volumes) {
        UltraSetLinearVolume(1, volume);
        play(extent);
        for (std::int16_t v : s)
            expected.push_back(static_cast<std::int16_t>(std::lround(v * volume / 511.0)));
    }
    UltraSetLinearVolume(1, 9999);  // beyond the scale: the loudest
    play(extent);
    fixture::append(expected, s);
    EXPECT_EQ(close(), expected);
}

TEST_F(CardTest, SoundsAndPausesFollowOneAnotherOnTheCardsClock)
{
    Samples a = fixture::sample(0), b = fixture::sample(1);
    auto ea = load(a), eb = load(b);
    UltraSetLinearVolume(1, 510);
    play(ea);
    play(eb);  // no gap, no overlap
    delay(100);
    delay(0);
    play(ea);
    delay(300);
    delay(1);
    UltraDisableOutput();
    play(eb);  // muted: silence of the sample's length
    UltraEnableOutput();
    play(eb);

    Samples expected = fixture::at_volume_510(a);
    fixture::append(expected, fixture::at_volume_510(b));
    expected.insert(expected.end(), 900, 0);
    fixture::append(expected, fixture::at_volume_510(a));
    expected.insert(expected.end(), 2700 + 9, 0);
    expected.insert(expected.end(), b.size(), 0);
    fixture::append(expected, fixture::at_volume_510(b));
    Samples got = close();
    EXPECT_EQ(support::first_difference(got, expected), -1)
        << got.size() << " frames recorded, " << expected.size() << " expected";
}

TEST_F(CardTest, VoicesThatHaveNothingToPlayStopAtOnce)
{
    auto e = load(fixture::sample(3));
    UltraSetLinearVolume(1, 510);
    struct Case {
        const char *what;
        int voice;
        std::uint32_t begin, end;
    } cases[] = {
        {"empty extent", 1, 0, 0},
        {"begin equal to end", 1, e.first + 10, e.first + 10},
        {"begin after end", 1, e.second, e.first},
        {"one lone byte", 1, e.first, e.first + 1},
        {"beyond card memory", 1, 1u << 20, 0xffffffffu},
        {"voice beyond the 14 active", 14, e.first, e.second},
        {"negative voice", -1, e.first, e.second},
    };
    // After each case a one-frame marker of its own: a case that ran the
    // card's clock shows as frames before its marker.
    auto marker = load({1000});
    UltraSetLinearVolume(2, 511);
    Samples expected;
    for (const Case &c : cases) {
        UltraStartVoice(c.voice, c.begin, c.begin, c.end, 4);
        while (!UltraVoiceStopped(c.voice)) {
        }
        play(marker, 2);
        expected.push_back(1000);
    }
    // A reset stops a started voice before it has sounded.
    UltraStartVoice(1, e.first, e.first, e.second, 4);
    UltraReset(14);
    while (!UltraVoiceStopped(1)) {
    }
    Samples got = close();
    for (std::size_t k = 0; k < std::size(cases); ++k)
        if (k >= got.size() || got[k] != 1000) {
            ADD_FAILURE() << "case \"" << cases[k].what << "\" played something";
            break;
        }
    EXPECT_EQ(got, expected);
}

TEST_F(CardTest, FrequencyIsSamplesPerSecondOnANineThousandClock)
{
    Samples s = {100, 200, 300, 400, 500, 600, 700, 800};
    auto e = load(s);
    UltraSetLinearVolume(1, 511);
    UltraSetFrequency(1, 18000);  // every second sample
    play(e);
    UltraSetFrequency(1, 4500);  // each sample and the midpoint to the next
    play({e.first, e.first + 6});
    EXPECT_EQ(close(), (Samples{100, 300, 500, 700, 100, 150, 200, 250, 300, 150}));
}

TEST_F(CardTest, VoicesMixAndClip)
{
    auto e = load({30000, -30000, 1000});
    UltraSetLinearVolume(1, 511);
    UltraSetLinearVolume(2, 511);
    UltraSetFrequency(2, 9000);
    UltraStartVoice(2, e.first, e.first, e.second, 4);
    play(e);
    EXPECT_EQ(close(), (Samples{32767, -32768, 2000}));
}

TEST_F(CardTest, FileIsCompleteWhileTheCardIsStillOpen)
{
    Samples s = fixture::sample(5, 16000);
    auto e = load(s);
    UltraSetLinearVolume(1, 510);
    const int plays = 10;  // 18 s of sound: more than a piece of the file
    for (int i = 0; i < plays; ++i)
        play(e);
    // Read behind the card's back: a valid WAV file whose header counts the
    // frames written so far, none of them beyond what was rendered.
    support::Wav partial = support::read_wav(wav());
    ASSERT_TRUE(partial.ok);
    EXPECT_GT(partial.frames.size(), s.size());
    EXPECT_LT(partial.frames.size(), plays * s.size());
    Samples all = close();
    ASSERT_EQ(all.size(), plays * s.size());
    EXPECT_TRUE(std::equal(partial.frames.begin(), partial.frames.end(), all.begin()));
}

// ---- a signal while recording ---------------------------------------------

// What a signal leaves in the WAV file, in frames.
struct SignalEnd {
    long rendered = -1;       // played before the signal
    long in_file = -1;        // in the file after it
    long before_last = -1;    // in the file when the last piece was announced
    int pieces = 0;           // pieces announced to the program
};

std::string recording_path;
SignalEnd recording_end;

void note_piece()
{
    ++recording_end.pieces;
    recording_end.before_last = static_cast<long>(support::read_wav(recording_path).frames.size());
}

// Opens the card with its sound going to the WAV file `wav`.
bool open_recording(const std::string &wav)
{
    recording_path = wav;
    setenv("TEXTALK_WAV", wav.c_str(), 1);
    read_environment();
    ULTRA_CFG config{0x220, 1, 1, 11, 5};
    return UltraOpen(&config, 14) == 1;
}

// Plays a sample of 10,000 frames `plays` times on the open card, each play
// to its end.
void play_sample(int plays)
{
    const std::string bytes = fixture::bytes_of(fixture::sample(9, 10000));
    std::uint32_t at = 0;
    UltraMemAlloc(static_cast<std::uint32_t>(bytes.size()), &at);
    UltraDownload(bytes.data(), 64, at, static_cast<std::uint16_t>(bytes.size()), 1);
    UltraSetLinearVolume(1, 511);
    for (int i = 0; i < plays; ++i) {
        UltraStartVoice(1, at, at, at + static_cast<std::uint32_t>(bytes.size()), 4);
        while (!UltraVoiceStopped(1)) {
        }
    }
}

// Runs `child` in a child process (the card stays taken after a signal),
// handing it the end of a pipe, and returns what it writes there: an empty
// SignalEnd when it writes nothing.
template <typename Child>
SignalEnd from_child(Child child)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        _exit(1);
    }
    close(fds[1]);
    SignalEnd end;
    if (read(fds[0], &end, sizeof end) != static_cast<ssize_t>(sizeof end))
        end = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return end;
}

// Records `plays` plays of a sample into a WAV file, with or without the
// program's piece hook, then stops the card as a signal does.
SignalEnd record_then_signal(const std::string &wav, int plays, bool hook)
{
    return from_child([&](int report) {
        if (open_recording(wav)) {
            if (hook)
                card_on_recorded(note_piece);
            play_sample(plays);
            recording_end.rendered = 10000L * plays;
            card_abort_on_signal();
            recording_end.in_file = static_cast<long>(support::read_wav(wav).frames.size());
        }
        ssize_t ignored = write(report, &recording_end, sizeof recording_end);
        (void)ignored;
        _exit(0);
    });
}

// A program that writes its text with the pieces of the file hears of each
// piece before it goes to the file, and a signal ends the file with the
// last piece: the file never holds sound whose text is still only in the
// program. Without the hook, a signal puts all that was rendered there.
TEST(Signal, FileEndsWithTheLastPieceTheProgramHeardOf)
{
    support::ScratchDir dir;
    const int plays = 27;  // more than two pieces, and not a whole number of them
    SignalEnd kept = record_then_signal((dir / "kept.wav").string(), plays, false);
    EXPECT_EQ(kept.rendered, 10000L * plays);
    EXPECT_EQ(kept.in_file, kept.rendered);
    EXPECT_EQ(kept.pieces, 0);

    SignalEnd cut = record_then_signal((dir / "cut.wav").string(), plays, true);
    EXPECT_EQ(cut.rendered, 10000L * plays);
    EXPECT_GE(cut.pieces, 2);
    EXPECT_GT(cut.in_file, cut.before_last) << "a piece reached the file before the program heard of it";
    EXPECT_LT(cut.in_file, cut.rendered) << "sound after the last piece reached the file";
    support::Wav a = support::read_wav(dir / "kept.wav"), b = support::read_wav(dir / "cut.wav");
    EXPECT_TRUE(std::equal(b.frames.begin(), b.frames.end(), a.frames.begin()));
}

// A signal that comes while the program writes its text, as the hook's
// `call`th call: the signal thread starts from inside the hook, which is
// slow to return, as a write is that the scheduler interrupts. The signal
// thread reports what is in the file and ends the child.
std::atomic<int> hook_calls{0};
std::atomic<bool> aborted{false};
int signal_at_call = 0;
int report_to = -1;

void text_out_then_slow_return()
{
    if (++hook_calls != signal_at_call)
        return;
    recording_end.before_last = static_cast<long>(support::read_wav(recording_path).frames.size());
    std::thread([] {
        card_abort_on_signal();
        aborted = true;
        recording_end.in_file = static_cast<long>(support::read_wav(recording_path).frames.size());
        ssize_t ignored = write(report_to, &recording_end, sizeof recording_end);
        (void)ignored;
        _exit(0);
    }).detach();
    // Well within the time a signal waits for a flush under way.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (!aborted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SignalEnd signal_while_writing_text(const std::string &wav, int plays, int call)
{
    return from_child([&](int report) {
        signal_at_call = call;
        report_to = report;
        if (open_recording(wav)) {
            card_on_recorded(text_out_then_slow_return);
            play_sample(plays);
            UltraClose();
        }
        // the signal never came: nothing is reported
    });
}

// The text written for a piece and the piece go together even when the
// signal comes between the write and the card's note of it: the piece is
// kept. The same holds for the text written as the card closes.
TEST(Signal, ComingWhileTheTextIsWrittenKeepsItsPiece)
{
    support::ScratchDir dir;
    const int plays = 27;  // two pieces, then the close
    const long all = 10000L * plays;
    SignalEnd piece = signal_while_writing_text((dir / "piece.wav").string(), plays, 2);
    ASSERT_GE(piece.before_last, 0) << "no signal during the second piece";
    EXPECT_GT(piece.in_file, piece.before_last) << "the piece whose text was out is missing";
    EXPECT_LT(piece.in_file, all);

    SignalEnd closing = signal_while_writing_text((dir / "closing.wav").string(), plays, 3);
    ASSERT_GE(closing.before_last, 0) << "no signal during the close";
    EXPECT_EQ(closing.in_file, all) << "sound whose text was out is missing";

    SignalEnd kept = record_then_signal((dir / "kept.wav").string(), plays, false);
    ASSERT_EQ(kept.in_file, all);
    support::Wav whole = support::read_wav(dir / "kept.wav");
    for (const char *name : {"piece.wav", "closing.wav"}) {
        SCOPED_TRACE(name);
        support::Wav w = support::read_wav(dir / name);
        ASSERT_LE(w.frames.size(), whole.frames.size());
        EXPECT_TRUE(std::equal(w.frames.begin(), w.frames.end(), whole.frames.begin()));
    }
}

// Without an open card every operation is harmless: it changes nothing,
// waits for nothing and finds no memory.
TEST(NoCard, OperationsAfterAFailedOpenChangeNothing)
{
    support::ScratchDir dir;
    ULTRA_CFG config{0x220, 1, 1, 11, 5};
    struct Case {
        const char *wav, *device;
    } cases[] = {
        {"missing/folder/x.wav", nullptr},
        {nullptr, "none"},
    };
    for (const Case &c : cases) {
        std::string wav = c.wav ? (dir / c.wav).string() : "";
        c.wav ? setenv("TEXTALK_WAV", wav.c_str(), 1) : unsetenv("TEXTALK_WAV");
        c.device ? setenv("TEXTALK_DEVICE", c.device, 1) : unsetenv("TEXTALK_DEVICE");
        read_environment();
        EXPECT_EQ(UltraOpen(&config, 14), 0);
        EXPECT_EQ(UltraClose(), 0);
        std::uint32_t at = 7;
        EXPECT_EQ(UltraMemAlloc(2, &at), 3);
        EXPECT_EQ(at, 7u);
        // Nothing plays, so the wait ends at once.
        UltraStartVoice(1, 0, 0, 1000, 4);
        while (!UltraVoiceStopped(1)) {
        }
        EXPECT_EQ(UltraClose(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    }
    unsetenv("TEXTALK_WAV");
    unsetenv("TEXTALK_DEVICE");
}

TEST(NoCard, DevNullIsACardThatRendersIntoNothing)
{
    setenv("TEXTALK_WAV", "/dev/null", 1);
    read_environment();
    ULTRA_CFG config{0x220, 1, 1, 11, 5};
    ASSERT_EQ(UltraOpen(&config, 14), 1);
    std::uint32_t at = 0;
    EXPECT_EQ(UltraMemAlloc(4, &at), 1);
    delay(1000);
    EXPECT_EQ(UltraClose(), 1);
    unsetenv("TEXTALK_WAV");
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null must not have been replaced by a file";
}

// A WAV holds no more than its 32-bit sizes can say. Past that (lowered
// here to 1000 bytes of samples), the file and the stream stop with the
// frames that fit and "File too large": the file's header then tells
// exactly what it holds; the stream's says "read to the end", as always.
struct LimitCase {
    const char *name;
    bool stream;
    std::size_t frames;  // handed to the sink
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class WavLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override { ultra::wav_data_most = 1000; }
    void TearDown() override { ultra::wav_data_most = ultra::Wav_data_limit; }
};

std::uint32_t le32_at(const std::string &b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;)
        v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

TEST_P(WavLimit, StopsWithTheFramesThatFit)
{
    const LimitCase &c = GetParam();
    support::ScratchDir dir;
    const std::string name = (dir / "limit.wav").string();
    Samples frames(c.frames);
    for (std::size_t k = 0; k < frames.size(); ++k)
        frames[k] = static_cast<std::int16_t>(k * 37);
    int fds[2] = {-1, -1};
    std::string streamed;
    std::thread reader;
    std::unique_ptr<ultra::Sink> sink;
    std::string why;
    if (c.stream) {
        ASSERT_EQ(pipe(fds), 0);
        sink = ultra::open_wav_stream(fds[1], name.c_str());
        reader = std::thread([&] {
            char buf[512];
            for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
                streamed.append(buf, static_cast<std::size_t>(n));
        });
    } else {
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        sink = ultra::open_wav_sink(fd, name.c_str(), why);
    }
    ASSERT_TRUE(sink) << why;
    testing::internal::CaptureStderr();
    for (std::size_t at = 0; at < frames.size(); at += 128) {
        sink->write(frames.data() + at, std::min<std::size_t>(128, frames.size() - at));
        if (sink->piece_ready())
            sink->record();
    }
    sink->drain();
    const std::string err = testing::internal::GetCapturedStderr();
    const bool over = c.frames > 500;
    EXPECT_EQ(sink->failed(), over);
    EXPECT_EQ(err, over ? support::wav_cannot_write(name, "File too large") : "");
    const std::size_t kept = std::min<std::size_t>(c.frames, 500);
    const Samples expected(frames.begin(), frames.begin() + static_cast<long>(kept));
    if (c.stream) {
        reader.join();
        close(fds[0]);
        ASSERT_EQ(streamed.size(), 44 + 2 * kept);
        EXPECT_EQ(le32_at(streamed, 40), 0x7ffff000u);
        EXPECT_EQ(streamed.substr(44), fixture::bytes_of(expected));
    } else {
        const std::string bytes = support::slurp(name);
        ASSERT_EQ(bytes.size(), 44 + 2 * kept);
        EXPECT_EQ(le32_at(bytes, 4), 36 + 2 * kept);
        EXPECT_EQ(le32_at(bytes, 40), 2 * kept);
        EXPECT_EQ(support::read_wav(name).frames, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Card, WavLimit,
                         testing::Values(LimitCase{"file_filled_exactly", false, 500},
                                         LimitCase{"file_one_frame_over", false, 501},
                                         LimitCase{"file_far_over", false, 3000},
                                         LimitCase{"stream_filled_exactly", true, 500},
                                         LimitCase{"stream_one_frame_over", true, 501},
                                         LimitCase{"stream_far_over", true, 3000}),
                         [](const testing::TestParamInfo<LimitCase> &param_info) {
                             return std::string(param_info.param.name);
                         });

// The limit itself: the sizes of a full WAV still fit 32 bits, in whole frames.
static_assert(ultra::Wav_data_limit % 2 == 0 && ultra::Wav_data_limit + 36 <= 0xffffffffu &&
              ultra::Wav_data_limit + 38 > 0xffffffffu);

// On a real output device (TEXTALK_TEST_DEVICE=1, set by the device checks
// in CI, which start a sound server): the card plays in real time, and the
// caller's waits end when the sound has been handed to the device.
TEST(Device, PlaysInRealTimeAndClosesCleanly)
{
    if (!std::getenv("TEXTALK_TEST_DEVICE"))
        GTEST_SKIP() << "set TEXTALK_TEST_DEVICE=1 with a sound device (or server) running";
    unsetenv("TEXTALK_WAV");
    unsetenv("TEXTALK_DEVICE");
    read_environment();
    ULTRA_CFG config{0x220, 1, 1, 11, 5};
    ASSERT_EQ(UltraOpen(&config, 14), 1) << "no usable output device";
    Samples s = fixture::sample(7, 4500);  // half a second
    std::string bytes = fixture::bytes_of(s);
    std::uint32_t at = 0;
    ASSERT_EQ(UltraMemAlloc(static_cast<std::uint32_t>(bytes.size()), &at), 1);
    UltraDownload(bytes.data(), 64, at, static_cast<std::uint16_t>(bytes.size()), 1);
    UltraSetLinearVolume(1, 510);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
        UltraStartVoice(1, at, at, at + static_cast<std::uint32_t>(bytes.size()), 4);
        while (!UltraVoiceStopped(1)) {
        }
        delay(100);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // 1.2 s of sound; the waits end no earlier than the sound less what the
    // card may queue ahead of the device.
    EXPECT_GT(seconds, 1.0);
    EXPECT_EQ(UltraClose(), 1);
    EXPECT_EQ(UltraClose(), 0);
}

}  // namespace

namespace {

TEST(Inventory, FindPhonIndexLooksAtOneOrTwoCharacters)
{
    struct Case {
        const char *s;
        int index;
    } cases[] = {
        {"IY", 0},    {"j", 41},   {"YU", 16},  {"p", 17},  {"pX", 17}, {"AAr", 10},
        {"DHAX", 34}, {"I", -1},   {"Ix", -1},  {"a", -1},  {"9", -1},  {"", -1},
        {"\x80", -1}, {"iy", -1},  {"Y", -1},   {"ZH", 36}, {"W", -1},  {"WH", 29},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_phon_index(c.s), c.index) << '"' << c.s << '"';
}

// Speaks one phoneme string with the test voice in a child process (the
// bank, the card and standard output are program-wide), and returns what
// it printed after the loading message and what the card recorded.
std::pair<std::string, Samples> speak_alone(const std::string &s, const std::string &dir)
{
    std::string wav = dir + "/speak.wav";
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        setenv("TEXTALK_WAV", wav.c_str(), 1);
        setenv("TEXTALK_VOICE", dir.c_str(), 1);
        read_environment();
        load_phonemes();
        gus_speak(s.c_str());
        UltraClose();
        std::fflush(stdout);
        _exit(no_ultra ? 1 : 0);
    }
    close(out[1]);
    std::string printed;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        printed.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child for \"" << s << '"';
    const std::string &loading = support::loading;
    EXPECT_EQ(printed.substr(0, loading.size()), loading);
    return {printed.substr(std::min(loading.size(), printed.size())), support::read_wav(wav).frames};
}

TEST(Speaker, PlaysCodesAndPausesAndNamesWhatIsNoCode)
{
    support::ScratchDir dir;
    std::vector<Samples> voice = fixture::write_voice(dir.path());
    struct Case {
        std::string s, printed;
        std::string plays;  // what is heard, as codes and blanks
    } cases[] = {
        {"", "", ""},
        {"  ", "", "  "},
        {"AAr", "", "AAr"},
        {"HHEHlOW ", "", "HHEHlOW "},
        {"9AH", support::no_such_code("9AH"), "AH"},
        {"AHX", support::no_such_code("X"), "AH"},
        {"xAA", support::no_such_code("xAA"), "AA"},
        {"AXz\xc3\xa9 ", support::no_such_code("\xc3\xa9 ") + support::no_such_code("\xa9 "),
         "AXz "},
        {"Qu", support::no_such_code("Qu") + support::no_such_code("u"), ""},
    };
    for (const Case &c : cases) {
        auto [printed, sound] = speak_alone(c.s, dir.path().string());
        EXPECT_EQ(printed, c.printed) << '"' << c.s << '"';
        EXPECT_EQ(support::first_difference(sound, fixture::expected_speech(c.plays, voice)), -1)
            << '"' << c.s << "\": " << sound.size() << " frames";
    }
}

}  // namespace
