// The WebAssembly module's entry points: the library's calls over buffers
// that the module owns, and the voice, made by the synthesizer into the
// module's own file system when the module starts.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "data/lexicon.h"
#include "lib/lexicon_text.h"
#include "speech/signals.h"
#include "textalk.h"
#include "ultra/sink.h"
#include "voice/voice.h"

// The module has no sound device, writes no files and has no signals to
// take: the card renders only into the caller's buffers.
namespace ultra {
std::unique_ptr<Sink> open_wav_sink(int, const char *, std::string &) { return nullptr; }
std::unique_ptr<Sink> open_null_sink() { return nullptr; }
std::unique_ptr<Sink> open_device_sink(const char *, bool *) { return nullptr; }
std::vector<std::string> device_names() { return {}; }
}  // namespace ultra

void hold_terminating_signals(void) {}
int watch_terminating_signals(void) { return 0; }
void release_terminating_signals(void) {}

namespace {

constexpr char Voice_folder[] = "/voice";

textalk_handle *handle;
std::string text_out;
std::vector<std::int16_t> samples_out;
std::string input = "bytes";  // the "input" setting, for calls on bytes
textalk::LexiconError lexicon_error;

// Runs `call` with the input read as UTF-8 text when `as_text` (JavaScript
// gave a string), else as the "input" setting says.
template <typename Call>
int with_input(int as_text, Call call)
{
    if (!as_text)
        return call();
    if (int status = textalk_set(handle, "input", "utf8"))
        return status;
    const int status = call();
    textalk_set(handle, "input", input.c_str());
    return status;
}

}  // namespace

extern "C" {

// Makes the voice and the handle; 0 when they are ready.
EMSCRIPTEN_KEEPALIVE int web_start(void)
{
    if (handle)
        return TEXTALK_OK;
    std::string err;
    mkdir(Voice_folder, 0755);
    if (!voice::write_voice(Voice_folder, err))
        return TEXTALK_ERROR_VOICE;
    if (int status = textalk_new(&handle))
        return status;
    return textalk_set(handle, "voice", Voice_folder);
}

EMSCRIPTEN_KEEPALIVE int web_set(const char *setting, const char *value)
{
    const int status = textalk_set(handle, setting, value);
    if (status == TEXTALK_OK && std::string_view(setting) == "input")
        input = value;
    return status;
}

// The lexicon from its text; when malformed, the line and what is wrong.
EMSCRIPTEN_KEEPALIVE int web_set_lexicon(const char *text, size_t length)
{
    lexicon_error = {};
    return textalk::set_lexicon_text(handle, {text, length}, &lexicon_error);
}

EMSCRIPTEN_KEEPALIVE size_t web_lexicon_line(void) { return lexicon_error.line; }
EMSCRIPTEN_KEEPALIVE const char *web_lexicon_what(void) { return lexicon_error.what; }

EMSCRIPTEN_KEEPALIVE int web_translate(const char *text, size_t length, int as_text)
{
    text_out.clear();
    return with_input(as_text, [&] {
        return textalk_translate(
            handle, text, length,
            [](void *, const char *bytes, size_t n) {
                text_out.append(bytes, n);
                return 0;
            },
            nullptr);
    });
}

EMSCRIPTEN_KEEPALIVE const char *web_text(void) { return text_out.data(); }
EMSCRIPTEN_KEEPALIVE size_t web_text_length(void) { return text_out.size(); }

EMSCRIPTEN_KEEPALIVE int web_render(const char *text, size_t length, int as_text)
{
    samples_out.clear();
    return with_input(as_text, [&] {
        return textalk_render(
            handle, text, length,
            [](void *, const std::int16_t *samples, size_t n) {
                samples_out.insert(samples_out.end(), samples, samples + n);
                return 0;
            },
            nullptr);
    });
}

EMSCRIPTEN_KEEPALIVE const std::int16_t *web_samples(void) { return samples_out.data(); }
EMSCRIPTEN_KEEPALIVE size_t web_sample_count(void) { return samples_out.size(); }
EMSCRIPTEN_KEEPALIVE unsigned web_sample_rate(void) { return textalk_sample_rate(handle); }
EMSCRIPTEN_KEEPALIVE const char *web_version(void) { return textalk_version(); }
EMSCRIPTEN_KEEPALIVE const char *web_strerror(int status) { return textalk_strerror(status); }

}  // extern "C"
