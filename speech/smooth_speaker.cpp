// The smooth speaker: with TEXTALK_SPEECH=smooth, phoneme strings are
// rendered by the voice's synthesizer instead of played sample by sample.
// Codes are gathered until a blank ends their word; the word, its melody
// taken from the text that follows it, and its pause are rendered, then
// downloaded piece by piece into a region of card memory reserved for
// speech and played there on voice 1 like a sample.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/environment.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "ultra/ultra.h"
#include "voice/diphone.h"
#include "voice/smooth.h"

constinit thread_local int smooth_speech;

namespace {

// Card memory for rendered speech: about 2 s at a time; a longer word is
// played in pieces, back to back.
constexpr std::uint32_t Region_bytes = 1u << 16;
// Samples rendered and downloaded in one go.
constexpr std::size_t Piece = 4096;

constinit thread_local std::uint32_t region = 0;
constinit thread_local bool region_ok = false;

constinit thread_local int pending[voice::Max_codes]{};
constinit thread_local int pending_count = 0;
constinit thread_local int word_in_sentence = 0;

// What the translator's look-ahead window shows after the word just said.
voice::Close close_of_text(void)
{
    for (std::int16_t c : {Char, Char1, Char2, Char3}) {
        switch (c) {
        case ' ':
        case '\t':
            continue;
        case '.':
        case '!':
        case '\n':
        case '\r':
        case -1:
            return voice::Close::Stop;
        case '?':
            return voice::Close::Question;
        case ',':
        case ';':
        case ':':
            return voice::Close::Comma;
        default:
            return voice::Close::None;
        }
    }
    return voice::Close::None;
}

// Played at the rate it was rendered at; the voice is left at the samples'
// playing rate.
void play_region(std::uint32_t bytes)
{
    UltraSetFrequency(Speaking_voice, speech_rate(smooth_speech));
    UltraStartVoice(Speaking_voice, region, region, region + bytes, Ultra_voice_16bit);
    while (!UltraVoiceStopped(Speaking_voice)) {
    }
    UltraSetFrequency(Speaking_voice, sample_frequency());
}

// Renders through `render(samples, max)` (0 at the end) and plays it from
// the region, piece by piece.
template <typename Render>
void play_rendered(Render render)
{
    static thread_local std::int16_t samples[Piece];
    static thread_local unsigned char bytes[Piece * 2];
    std::uint32_t filled = 0;
    for (;;) {
        const std::size_t n = render(samples, Piece);
        for (std::size_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<unsigned char>(u & 0xff);
            bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
        }
        if (n > 0) {
            UltraDownload(bytes, Ultra_data_16bit, region + filled, static_cast<std::uint16_t>(n * 2), 1);
            filled += static_cast<std::uint32_t>(n * 2);
        }
        if (n == 0 || filled + Piece * 2 > Region_bytes) {
            if (filled > 0)
                play_region(filled);
            filled = 0;
        }
        if (n == 0)
            break;
    }
}

void speak_pending(void)
{
    if (pending_count == 0)
        return;
    bool words = false;
    for (int i = 0; i < pending_count; ++i)
        words |= pending[i] != voice::Blank_code;
    voice::Melody melody;
    melody.word = word_in_sentence;
    melody.close = close_of_text();
    voice::Rendering rendering;
    rendering.rate = voice::Speech_rate;
    rendering.speed = speed_factor(1);
    rendering.pitch = prosody.pitch / 100.0;
    voice::Utterance utterance(pending, pending_count, melody, rendering);
    pending_count = 0;
    if (words)
        word_in_sentence =
            melody.close == voice::Close::Stop || melody.close == voice::Close::Question ? 0 : word_in_sentence + 1;
    if (!region_ok)
        return;

    play_rendered([&](std::int16_t *samples, std::size_t max) { return utterance.render(samples, max); });
}

// Diphone speech: the words of a phrase wait until its end, so that the
// diphones across their blanks and the phrase's melody are known.
constexpr int Phrase_codes = 192;
constinit thread_local int phrase[Phrase_codes]{};
constinit thread_local int phrase_count = 0;
constinit thread_local const voice::diphone::Database *diphones = nullptr;

void speak_phrase(voice::Close close)
{
    bool words = false;
    for (int i = 0; i < phrase_count; ++i)
        words |= phrase[i] != voice::Blank_code;
    const int count = phrase_count;
    phrase_count = 0;
    if (!region_ok || !diphones || (!words && close == voice::Close::None))
        return;
    // The card's volume is the speaker's: the phrase keeps its own level.
    voice::diphone::Controls controls;
    controls.rate = speed_factor(2);
    controls.pitch = prosody.pitch / 100.0;
    const std::vector<std::int16_t> speech = words ? voice::diphone::speak_phrase(*diphones, phrase, count, close, controls)
                                                   : std::vector<std::int16_t>();
    // A phrase of blanks alone is its pause.
    const std::vector<std::int16_t> pause(
        words ? 0 : static_cast<std::size_t>(std::lround(voice::diphone::Speech_rate / 5 / controls.rate)), 0);
    const std::vector<std::int16_t> &all = words ? speech : pause;
    std::size_t at = 0;
    play_rendered([&](std::int16_t *samples, std::size_t max) {
        const std::size_t n = std::min(max, all.size() - at);
        std::copy_n(all.data() + at, n, samples);
        at += n;
        return n;
    });
}

// Calls code(i) for each code of a phoneme string and blank() for each
// blank; an unknown character costs a message and is skipped alone.
template <typename Code, typename Blank>
void each_code(const char *s, Code code, Blank blank)
{
    for (const char *p = s; *p;) {
        if (*p == ' ') {
            blank();
            ++p;
            continue;
        }
        const int i = find_phon_index(p);
        if (i < 0) {
            std::fprintf(notice_stream(), "\n[%s] phoneme not found in voice table ", p);
            ++p;
            continue;
        }
        code(i);
        p += code_length(p);
    }
}

void diphone_speak(const char *s)
{
    const auto take = [](int code) {
        if (phrase_count == Phrase_codes)
            speak_phrase(voice::Close::None);
        phrase[phrase_count++] = code;
    };
    each_code(s, take, [&] {
        take(voice::Blank_code);
        const voice::Close close = close_of_text();
        if (close != voice::Close::None || phrase_count > Phrase_codes - voice::Max_codes)
            speak_phrase(close);
    });
}

}  // namespace

int speech_mode(void)
{
    const char *mode = nonempty(environment().textalk_speech);
    if (!mode || std::strcmp(mode, "samples") == 0)
        return 0;
    if (std::strcmp(mode, "smooth") == 0)
        return 1;
    if (std::strcmp(mode, "diphone") == 0)
        return 2;
    return -1;
}

unsigned speech_rate(int mode)
{
    return mode == 1 ? voice::Speech_rate : mode == 2 ? voice::diphone::Speech_rate : Sample_rate;
}

void smooth_reserve(void)
{
    // A run starts: nothing waits, and the first word begins a sentence.
    pending_count = 0;
    word_in_sentence = 0;
    phrase_count = 0;
    if (smooth_speech == 2) {
        std::string why;
        diphones = voice::diphone::shared_database(diphone_database_path(), why);
    }
    region_ok = UltraMemAlloc(Region_bytes, &region) != 3;
    if (!region_ok)
        std::fputs("\nGus out of memory for smooth speech", notice_stream());
}

void smooth_speak(const char *s)
{
    if (smooth_speech == 2) {
        diphone_speak(s);
        return;
    }
    const auto take = [](int code) {
        if (pending_count == voice::Max_codes)
            speak_pending();
        pending[pending_count++] = code;
    };
    each_code(s, take, [&] {
        take(voice::Blank_code);
        speak_pending();
    });
}

void smooth_finish(void)
{
    if (smooth_speech == 2 && !no_ultra && phrase_count > 0)
        speak_phrase(voice::Close::Stop);
    else if (smooth_speech && !no_ultra)
        speak_pending();
    else if (!no_ultra)
        samples_finish();
}

std::string diphone_database_path(void)
{
    return voice::diphone::database_path(nonempty(environment().textalk_diphones));
}

bool diphone_database_ready(std::string &path, std::string &why)
{
    path = diphone_database_path();
    return voice::diphone::shared_database(path, why) != nullptr;
}
