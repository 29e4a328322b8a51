// The library: the program's translator and card behind the calls of
// textalk.h. Each call points the calling thread's input, output, flags and
// card at the caller's text and buffers, runs the main loop, and puts back
// what the thread had before.
#include "textalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "config/environment.h"
#include "data/fold.h"
#include "data/lexicon.h"
#include "data/notation.h"
#include "data/punctuation.h"
#include "formats/formats.h"
#include "lib/lexicon_text.h"
#include "parse/reader.h"
#include "parse/out_buffer.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "parse/tokens.h"
#include "ultra/sink.h"
#include "ultra/ultra.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

struct textalk_handle {
    std::string voice;
    std::string device;
    textalk::DataOptions data;  // notation, format and punctuation
    int speech = 0;             // speech: the samples, smooth or diphone (speech_mode's numbers)
    Prosody prosody;            // rate, pitch and volume
    std::unique_ptr<textalk::Lexicon> lexicon;  // words said from it, or none
    std::atomic<bool> busy{false};
};

namespace {

const char *const Messages[] = {
    "no error",                                       // TEXTALK_OK
    "a needed argument is missing",                   // TEXTALK_ERROR_ARGUMENT
    "no setting of that name",                        // TEXTALK_ERROR_SETTING
    "the setting does not take that value",           // TEXTALK_ERROR_VALUE
    "out of memory",                                  // TEXTALK_ERROR_MEMORY
    "a sample file of the voice is missing or unusable",  // TEXTALK_ERROR_VOICE
    "no sound device could be opened",                // TEXTALK_ERROR_DEVICE
    "the buffer is too small",                        // TEXTALK_ERROR_SPACE
    "stopped by the callback",                        // TEXTALK_ERROR_STOPPED
    "the handle is in use by another call",           // TEXTALK_ERROR_BUSY
    "the lexicon cannot be read, or a line of it is malformed",  // TEXTALK_ERROR_LEXICON
    "the diphone database is missing or unusable",   // TEXTALK_ERROR_DIPHONES
};
static_assert(sizeof Messages / sizeof *Messages == TEXTALK_ERROR_DIPHONES + 1);

// One call at a time on a handle.
class Claim {
public:
    explicit Claim(textalk_handle *handle) : handle_(handle)
    {
        held_ = handle && !handle->busy.exchange(true, std::memory_order_acquire);
    }
    ~Claim()
    {
        if (held_)
            handle_->busy.store(false, std::memory_order_release);
    }
    bool held() const { return held_; }

private:
    textalk_handle *handle_;
    bool held_;
};

// The handle's lexicon made from `text`, or TEXTALK_ERROR_LEXICON with the
// handle's lexicon as it was. The caller holds the handle.
int use_lexicon(textalk_handle *handle, std::string_view text, textalk::LexiconError *error)
{
    auto lexicon = std::make_unique<textalk::Lexicon>();
    textalk::LexiconError ignored;
    if (!lexicon->parse(text, error ? error : &ignored))
        return TEXTALK_ERROR_LEXICON;
    handle->lexicon = std::move(lexicon);
    return TEXTALK_OK;
}

// The thread's flags and window as the call found them, put back when the
// call ends. (The input is put back by InputFromMemory.)
class Saved {
public:
    Saved()
        : out_(Out_file), notice_(Notice_file), voice_(Voice_folder),
          verbose_(verbose), debug_(debug), no_ultra_(no_ultra), error_(In_error),
          smooth_(smooth_speech), window_{Char, Char1, Char2, Char3}, leave_(Leave_signals),
          punctuation_(punctuation_mode), lexicon_(word_lexicon), rate_(card_rate_to_use()),
          prosody_(prosody)
    {
    }
    ~Saved()
    {
        Out_file = out_;
        smooth_speech = smooth_;
        Notice_file = notice_;
        Voice_folder = voice_;
        verbose = verbose_;
        debug = debug_;
        no_ultra = no_ultra_;
        In_error = error_;
        Char = window_[0];
        Char1 = window_[1];
        Char2 = window_[2];
        Char3 = window_[3];
        Leave_signals = leave_;
        punctuation_mode = punctuation_;
        word_lexicon = lexicon_;
        card_use_rate(rate_);
        prosody = prosody_;
    }
    Saved(const Saved &) = delete;
    Saved &operator=(const Saved &) = delete;

private:
    int out_;
    FILE *notice_;
    const char *voice_;
    int verbose_, debug_, no_ultra_, error_, smooth_;
    std::int16_t window_[4];
    bool leave_;
    textalk::Punctuation punctuation_;
    const textalk::Lexicon *lexicon_;
    unsigned rate_;  // the card's clock
    Prosody prosody_;
};

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Output handed to the caller's function; once it asks to stop, nothing
// more is handed over.
struct TextTarget {
    textalk_text_fn write;
    void *user;
    bool stopped = false;
};

ssize_t write_text(void *cookie, const char *bytes, size_t length)
{
    auto *target = static_cast<TextTarget *>(cookie);
    if (!target->stopped && length > 0 && target->write(target->user, bytes, length) != 0)
        target->stopped = true;
    return target->stopped ? -1 : static_cast<ssize_t>(length);
}

ssize_t discard(void *, const char *, size_t length)
{
    return static_cast<ssize_t>(length);
}

// A stream of the C library for the sample bank's notices, which the
// library keeps to itself.
File open_notices(void)
{
    cookie_io_functions_t io{};
    io.write = discard;
    return File(fopencookie(nullptr, "w", io));
}

// The card's output handed to the caller's function.
class CallbackSink final : public ultra::Sink {
public:
    CallbackSink(textalk_samples_fn to, void *user) : write_(to), user_(user) {}
    std::size_t block_frames() const override { return 4096; }
    void write(const std::int16_t *frames, std::size_t n) override
    {
        if (!stopped_ && n > 0 && write_(user_, frames, n) != 0)
            stopped_ = true;
    }
    void drain() override {}
    void abort(std::uint64_t) override {}
    bool stopped() const { return stopped_; }

private:
    textalk_samples_fn write_;
    void *user_;
    bool stopped_ = false;
};

std::string voice_folder(const textalk_handle *handle)
{
    if (!handle->voice.empty())
        return handle->voice;
    if (const char *env = nonempty(environment().textalk_voice))
        return env;
#ifdef __EMSCRIPTEN__
    return ".";
#else
    // The voice installed with the library, found from where the library is.
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void *>(&textalk_version), &self) || !self.dli_fname)
        return ".";
    std::string path = self.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return path + "/" TEXTALK_VOICE_FROM_LIBRARY;
#endif
}

// Opens the thread's card on `sink` and loads the voice into it, the way
// the program does at its start, with every notice kept from the caller's
// streams. On success the card stays open for the caller to close.
int open_card(const textalk_handle *handle, std::unique_ptr<ultra::Sink> sink, const std::string &folder)
{
    File notices = open_notices();
    if (!notices)
        return TEXTALK_ERROR_MEMORY;
    Notice_file = notices.get();
    Voice_folder = folder.c_str();
    Leave_signals = true;
    smooth_speech = handle->speech;
    prosody = handle->prosody;
    debug = 0;
    ultra::given_sink = std::move(sink);
    load_phonemes();
    ultra::given_sink.reset();
    Notice_file = nullptr;
    if (no_ultra)
        return TEXTALK_ERROR_DEVICE;
    // Every code must have its sample; a voice with holes is not spoken.
    for (const w_table &entry : p_tab)
        if (entry.end <= entry.start) {
            UltraClose();
            return TEXTALK_ERROR_VOICE;
        }
    return TEXTALK_OK;
}

// Runs the main loop over the text with the thread's card as it is,
// writing as the options ask, through `out`. An empty text says nothing
// and writes nothing. With a card, what is still waiting to be said is
// said before the card is closed.
void run_text(const char *text, std::size_t length, OutputTarget out, void *context,
              const textalk::DataOptions &data, const textalk::Lexicon *lexicon)
{
    word_lexicon = lexicon;
    // A card recording puts what it has rendered out before more is read.
    Before_wait = [] {
        if (!no_ultra)
            card_record_pending();
    };
    // Folded text, for UTF-8 read as running text: the records fold each
    // line themselves, keeping the text as it was.
    std::string folded;
    if (data.utf8 && !data.records() && !textalk::Folder::is_ascii(std::string_view(text, length))) {
        textalk::Folder folder;
        folder.fold(std::string_view(text, length), folded);
        text = folded.data();
        length = folded.size();
    }
    if (length > 0) {
        output_to(-1);
        output_through(out, context);
        InputFromMemory in(text, length);
        In_error = 0;
        punctuation_mode = data.punctuation;
        if (data.plain())
            xlate_file();
        else
            textalk::xlate_data(data);
        flush_output();
    }
    smooth_finish();
}

// Collects what a call writes into a caller's buffer of `size` items and
// counts the whole, so that a caller whose buffer is short learns the size
// it needs.
template <typename Item>
struct Into {
    Item *out;
    std::size_t size;
    std::size_t count = 0;

    static int collect(void *user, const Item *items, std::size_t n)
    {
        auto *into = static_cast<Into *>(user);
        if (into->count < into->size)
            std::memcpy(into->out + into->count, items,
                        std::min(n, into->size - into->count) * sizeof *items);
        into->count += n;
        return 0;
    }
};
// Speaking: the device is one for the whole process.
std::mutex Speaking;

}  // namespace

extern "C" {

const char *textalk_version(void)
{
    return TEXTALK_VERSION_STRING;
}

const char *textalk_strerror(int status)
{
    if (status < 0 || status > TEXTALK_ERROR_DIPHONES)
        return "unknown status";
    return Messages[status];
}

int textalk_new(textalk_handle **handle)
{
    if (!handle)
        return TEXTALK_ERROR_ARGUMENT;
    *handle = new (std::nothrow) textalk_handle;
    return *handle ? TEXTALK_OK : TEXTALK_ERROR_MEMORY;
}

void textalk_free(textalk_handle *handle)
{
    delete handle;
}

int textalk_set(textalk_handle *handle, const char *setting, const char *value)
{
    if (!handle || !setting || !value)
        return TEXTALK_ERROR_ARGUMENT;
    Claim claim(handle);
    if (!claim.held())
        return TEXTALK_ERROR_BUSY;
    try {
        const std::string name = setting;
        if (name == "voice")
            handle->voice = value;
        else if (name == "device")
            handle->device = value;
        else if (name == "speech") {
            const std::string_view speech = value;
            if (speech != "samples" && speech != "smooth" && speech != "diphone")
                return TEXTALK_ERROR_VALUE;
            std::string path, why;
            if (speech == "diphone" && !diphone_database_ready(path, why))
                return TEXTALK_ERROR_DIPHONES;
            handle->speech = speech == "samples" ? 0 : speech == "smooth" ? 1 : 2;
        }
        else if (name == "notation") {
            const auto notation = textalk::notation_named(value);
            if (!notation)
                return TEXTALK_ERROR_VALUE;
            handle->data.notation = *notation;
        } else if (name == "format") {
            const std::string_view format = value;
            if (format == "text")
                handle->data.format = textalk::Format::text;
            else if (format == "jsonl")
                handle->data.format = textalk::Format::jsonl;
            else if (format == "tsv")
                handle->data.format = textalk::Format::tsv;
            else if (format == "lexicon")
                handle->data.format = textalk::Format::lexicon;
            else
                return TEXTALK_ERROR_VALUE;
        } else if (name == "lexicon") {
            if (!*value) {
                handle->lexicon.reset();
                return TEXTALK_OK;
            }
            std::string text;
            if (textalk::read_lexicon_file(value, text) != 0)
                return TEXTALK_ERROR_LEXICON;
            return use_lexicon(handle, text, nullptr);
        } else if (name == "input") {
            const std::string_view input = value;
            if (input != "bytes" && input != "utf8")
                return TEXTALK_ERROR_VALUE;
            handle->data.utf8 = input == "utf8";
        } else if (name == "punctuation") {
            const auto punctuation = textalk::punctuation_named(value);
            if (!punctuation)
                return TEXTALK_ERROR_VALUE;
            handle->data.punctuation = *punctuation;
        } else if (name == "rate" || name == "pitch" || name == "volume") {
            const ProsodySetting which = name == "rate"    ? ProsodySetting::rate
                                         : name == "pitch" ? ProsodySetting::pitch
                                                           : ProsodySetting::volume;
            if (!set_prosody(handle->prosody, which, value))
                return TEXTALK_ERROR_VALUE;
        } else
            return TEXTALK_ERROR_SETTING;
    } catch (const std::bad_alloc &) {
        return TEXTALK_ERROR_MEMORY;
    }
    return TEXTALK_OK;
}

int textalk_translate(textalk_handle *handle, const char *text, size_t length, textalk_text_fn write,
                      void *user)
{
    if (!handle || (!text && length) || !write)
        return TEXTALK_ERROR_ARGUMENT;
    Claim claim(handle);
    if (!claim.held())
        return TEXTALK_ERROR_BUSY;
    Saved saved;
    TextTarget target{write, user};
    verbose = 1;
    debug = 0;
    no_ultra = 1;  // no card: translation only
    smooth_speech = 0;
    run_text(text, length, write_text, &target, handle->data, handle->lexicon.get());
    return target.stopped ? TEXTALK_ERROR_STOPPED : TEXTALK_OK;
}

int textalk_translate_into(textalk_handle *handle, const char *text, size_t length, char *out,
                           size_t size, size_t *written)
{
    if (!written || (!out && size))
        return TEXTALK_ERROR_ARGUMENT;
    Into<char> into{out, size, 0};
    int status = textalk_translate(handle, text, length, Into<char>::collect, &into);
    *written = into.count;
    if (status)
        return status;
    if (into.count > size)
        return TEXTALK_ERROR_SPACE;
    if (into.count < size)
        out[into.count] = '\0';
    return TEXTALK_OK;
}

int textalk_render(textalk_handle *handle, const char *text, size_t length, textalk_samples_fn write,
                   void *user)
{
    if (!handle || (!text && length) || !write)
        return TEXTALK_ERROR_ARGUMENT;
    Claim claim(handle);
    if (!claim.held())
        return TEXTALK_ERROR_BUSY;
    Saved saved;
    try {
        const std::string folder = voice_folder(handle);
        card_use_rate(speech_rate(handle->speech));
        auto sink = std::make_unique<CallbackSink>(write, user);
        CallbackSink *const target = sink.get();
        verbose = 0;
        if (int status = open_card(handle, std::move(sink), folder))
            return status;
        textalk::DataOptions speech;
        speech.punctuation = handle->data.punctuation;
        speech.utf8 = handle->data.utf8;
        run_text(text, length, discard, nullptr, speech, handle->lexicon.get());
        // Closing plays out what the card holds; the sink goes with it.
        const bool stopped = target->stopped();
        UltraClose();
        return stopped ? TEXTALK_ERROR_STOPPED : TEXTALK_OK;
    } catch (const std::bad_alloc &) {
        UltraClose();
        return TEXTALK_ERROR_MEMORY;
    }
}

int textalk_render_into(textalk_handle *handle, const char *text, size_t length, int16_t *samples,
                        size_t size, size_t *count)
{
    if (!count || (!samples && size))
        return TEXTALK_ERROR_ARGUMENT;
    Into<std::int16_t> into{samples, size, 0};
    int status = textalk_render(handle, text, length, Into<std::int16_t>::collect, &into);
    *count = into.count;
    if (status)
        return status;
    return into.count > size ? TEXTALK_ERROR_SPACE : TEXTALK_OK;
}

unsigned textalk_sample_rate(const textalk_handle *handle)
{
    return speech_rate(handle ? handle->speech : 0);
}

int textalk_speak(textalk_handle *handle, const char *text, size_t length)
{
    if (!handle || (!text && length))
        return TEXTALK_ERROR_ARGUMENT;
    Claim claim(handle);
    if (!claim.held())
        return TEXTALK_ERROR_BUSY;
    std::lock_guard<std::mutex> one_at_a_time(Speaking);
    Saved saved;
    try {
        const std::string folder = voice_folder(handle);
        card_use_rate(speech_rate(handle->speech));
        auto sink = ultra::open_device_sink(handle->device.c_str());
        if (!sink)
            return TEXTALK_ERROR_DEVICE;
        verbose = 0;
        if (int status = open_card(handle, std::move(sink), folder))
            return status;
        textalk::DataOptions speech;
        speech.punctuation = handle->data.punctuation;
        speech.utf8 = handle->data.utf8;
        run_text(text, length, discard, nullptr, speech, handle->lexicon.get());
        UltraClose();
        return TEXTALK_OK;
    } catch (const std::bad_alloc &) {
        UltraClose();
        return TEXTALK_ERROR_MEMORY;
    }
}

}  // extern "C"

int textalk::set_lexicon_text(textalk_handle *handle, std::string_view text, LexiconError *error)
{
    if (!handle || (!text.data() && !text.empty()))
        return TEXTALK_ERROR_ARGUMENT;
    Claim claim(handle);
    if (!claim.held())
        return TEXTALK_ERROR_BUSY;
    try {
        return use_lexicon(handle, text, error);
    } catch (const std::bad_alloc &) {
        return TEXTALK_ERROR_MEMORY;
    }
}
