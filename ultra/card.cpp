// The software wavetable card behind the Ultra operations: 1 MiB of card
// memory with its allocator, 32 voice slots of which the open makes 14
// active, a mixer and the card's own sample clock.
//
// Time on the card passes only while somebody waits on it: a voice that is
// polled until it stops, or a delay. Each wait renders exactly the frames it
// covers, so sounds and pauses follow one another on the clock with no gap
// and no overlap, however long the program takes between them. The sink
// decides how that clock relates to the wall clock: a file takes frames as
// fast as they come, the device paces them to real time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "config/environment.h"
#include "ultra/sink.h"
#include "ultra/ultra.h"

namespace ultra {
std::atomic<bool> stopping{false};
constinit thread_local std::unique_ptr<Sink> given_sink;
}

namespace {

constexpr std::uint32_t Memory_size = 1u << 20;  // bytes of card memory
constexpr std::uint32_t Alloc_unit = 32;         // blocks start on 32-byte bounds
constexpr int Voice_slots = 32;
constexpr int Min_voices = 14;
constexpr std::uint32_t Max_frequency = 44100;
constexpr std::size_t Max_block = ultra::Max_render_frames;

struct Voice {
    bool running = false;
    bool sixteen = true;          // 16-bit samples, else signed bytes
    std::uint64_t pos = 0;        // current sample index, 16 fraction bits
    std::uint64_t end = 0;        // sample index just past the last one
    std::uint32_t step = 1u << 16;  // sample indexes per frame, 16 fraction bits
    std::uint32_t frequency = ultra::card_rate;  // the samples' own rate
    int volume = 0;               // 0..Ultra_max_volume
    int balance = Ultra_centre_balance;  // 0..15; the card mixes mono, so it is kept only
    std::uint64_t scaled = 0;     // the generation of `scaled_memory` made for this start
};

struct Card {
    std::mutex lock;
    bool open = false;
    bool output_on = false;
    std::uint32_t rate = ultra::card_rate;  // frames per second: the sink's
    std::uint64_t rendered = 0;  // frames since the open
    int active_voices = Min_voices;
    std::uint32_t mem_top = 0;
    std::array<Voice, Voice_slots> voices;
    std::unique_ptr<ultra::Sink> sink;
    std::atomic<bool> realtime{false};  // the open sink is heard as it is written
    std::atomic<void (*)(void)> recorded{nullptr};  // the program's hook, see card_on_recorded
    // The frames rendered when the hook last returned: their text is out.
    std::atomic<std::uint64_t> text_written_for{0};
    // Held by the card's thread across the hook and the store of
    // text_written_for, so that a signal sees the text and the frames it
    // covers together; a signal waits for it only briefly (Text_wait).
    std::timed_mutex text_flush;
};

// How long a signal waits for a text flush under way. One still going then
// is stuck writing to a reader that does not read: its text is not out.
constexpr auto Text_wait = std::chrono::milliseconds(100);

// Every thread has a card of its own, whose memory is made at its first
// open: pages of zeros that take memory only once something is downloaded
// into them (calloc hands them over untouched). A signal stops the card
// that was opened on the environment's sink.
thread_local Card card;
struct FreeMemory {
    void operator()(std::uint8_t *memory) const { std::free(memory); }
};
thread_local std::unique_ptr<std::uint8_t, FreeMemory> card_memory;
// Card memory at and above this has held nothing but zeros since it was made.
constinit thread_local std::uint32_t written_top = 0;
constinit thread_local unsigned next_rate = ultra::card_rate;
constinit thread_local bool output_lost = false;  // a sink closed by UltraClose had failed
std::atomic<Card *> environment_card{nullptr};

std::uint8_t *memory() { return card_memory.get(); }

// A terminating signal is being handled on the signal thread, which owns
// the card from now on: the caller stays here until the process ends.
void park_if_stopping()
{
    if (!ultra::stopping.load())
        return;
    for (;;)
        pause();
}

Voice *active_voice(int voice)
{
    if (voice < 0 || voice >= card.active_voices)
        return nullptr;
    return &card.voices[voice];
}

void set_step(Voice &v)
{
    v.step = static_cast<std::uint32_t>((std::uint64_t{v.frequency} << 16) / card.rate);
}

void reset_voices(int voices)
{
    card.active_voices = std::clamp(voices, Min_voices, Voice_slots);
    for (Voice &v : card.voices) {
        v = Voice{};
        set_step(v);
    }
}

// ---- scaled memory ----------------------------------------------------------
// Card memory's 16-bit samples scaled to one volume. A voice's volume does
// not change while it plays, and speaking plays the same few samples at one
// volume over and over, so each sample is scaled when a voice first starts
// on it and is then copied as it is. What a download overwrites, and
// everything when another volume is asked for, is made again.

constexpr std::uint32_t Scaled_block = 16;  // samples made at a time
constexpr std::uint32_t Scaled_blocks = Memory_size / 2 / Scaled_block;

struct ScaledMemory {
    int volume = -1;
    // Moves on whenever something made may no longer hold; a voice uses the
    // scaled samples only while the generation it started with is current.
    std::uint64_t generation = 1;
    std::array<std::int16_t, Memory_size / 2> samples;
    std::array<std::uint64_t, Scaled_blocks / 64> made{};  // one bit per block
};
thread_local std::unique_ptr<ScaledMemory> scaled;

// Makes this thread's card memory, once: false when there is no memory for it.
bool make_card_memory()
{
    if (card_memory)
        return true;
    card_memory.reset(static_cast<std::uint8_t *>(std::calloc(1, Memory_size)));
    // Left as it comes: its samples are only read where they have been made.
    scaled.reset(new (std::nothrow) ScaledMemory);
    if (card_memory && scaled)
        return true;
    card_memory.reset();
    scaled.reset();
    return false;
}

void forget_scaled(std::uint32_t first_byte, std::uint32_t end_byte)
{
    ++scaled->generation;
    if (end_byte <= first_byte)
        return;
    std::uint32_t first = first_byte / 2 / Scaled_block;
    std::uint32_t last = std::min((end_byte - 1) / 2 / Scaled_block, Scaled_blocks - 1);
    for (std::uint32_t b = first; b <= last; ++b)
        scaled->made[b / 64] &= ~(std::uint64_t{1} << (b % 64));
}

std::int32_t sample_at(const Voice &v, std::uint64_t index)
{
    if (index >= v.end)
        return 0;
    if (v.sixteen) {
        std::uint32_t a = static_cast<std::uint32_t>(index * 2);
        return static_cast<std::int16_t>(memory()[a] | (memory()[a + 1] << 8));
    }
    return static_cast<std::int8_t>(memory()[index]) * 256;
}

// The sample scaled by volume/Ultra_max_volume, rounded to the nearest
// integer. The scale's top is odd, so an exact half never occurs and
// floor((n + half) / top) is the nearest integer for either sign; biased
// by a multiple of the top that keeps it positive, the division needs no
// branch on the sign and the loops that call this vectorize.
inline std::int32_t scale(std::int32_t s, int volume)
{
    constexpr std::int32_t half = Ultra_max_volume / 2;
    constexpr std::int32_t bias = 32768;  // no sample is further below zero
    const auto n = static_cast<std::uint32_t>(s * volume + half + bias * Ultra_max_volume);
    return static_cast<std::int32_t>(n / Ultra_max_volume) - bias;
}

// Makes the scaled samples of [begin, end) (sample indexes) at the voice's
// volume, and lets the voice use them.
void prepare_scaled(Voice &v, std::uint64_t begin, std::uint64_t end)
{
    ScaledMemory &m = *scaled;
    if (v.volume != m.volume) {
        m.made.fill(0);
        m.volume = v.volume;
        ++m.generation;
    }
    if (begin < end) {
        const std::uint64_t first = begin / Scaled_block, last = (end - 1) / Scaled_block;
        for (std::uint64_t w = first / 64; w <= last / 64; ++w) {
            std::uint64_t want = ~std::uint64_t{0};
            if (w == first / 64)
                want &= ~std::uint64_t{0} << (first % 64);
            if (w == last / 64)
                want &= ~std::uint64_t{0} >> (63 - last % 64);
            std::uint64_t missing = want & ~m.made[w];
            while (missing) {
                const std::uint64_t b = w * 64 + static_cast<std::uint64_t>(__builtin_ctzll(missing));
                missing &= missing - 1;
                const std::uint8_t *p = memory() + b * Scaled_block * 2;
                std::int16_t *out = m.samples.data() + b * Scaled_block;
                for (std::uint32_t k = 0; k < Scaled_block; ++k)
                    out[k] = static_cast<std::int16_t>(
                        scale(static_cast<std::int16_t>(p[2 * k] | (p[2 * k + 1] << 8)), v.volume));
            }
            m.made[w] |= want;
        }
    }
    v.scaled = m.generation;
}

// Frames until the voice has played its last sample.
std::uint64_t frames_left(const Voice &v)
{
    if (!v.running)
        return 0;
    std::uint64_t last = v.end << 16;
    return (last - v.pos + v.step - 1) / v.step;
}

// True when every frame of the voice is the next 16-bit sample as it is:
// the voice plays at the card's own rate from a whole sample.
bool plays_at_card_rate(const Voice &v)
{
    return v.sixteen && v.step == 1u << 16 && (v.pos & 0xffff) == 0;
}

// Plays up to n frames of a voice at the card's rate, each through `put`,
// and returns how many it played.
template <typename Put>
std::size_t play_at_card_rate(Voice &v, std::size_t n, Put put)
{
    std::uint64_t index = v.pos >> 16;
    std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, v.end - index));
    if (v.scaled == scaled->generation && v.volume == scaled->volume) {
        const std::int16_t *s = scaled->samples.data() + index;
        for (std::size_t k = 0; k < m; ++k)
            put(k, s[k]);
    } else {
        const std::uint8_t *p = memory() + index * 2;
        const int volume = v.volume;
        for (std::size_t k = 0; k < m; ++k)
            put(k, scale(static_cast<std::int16_t>(p[2 * k] | (p[2 * k + 1] << 8)), volume));
    }
    v.pos += std::uint64_t{m} << 16;
    v.running = index + m < v.end;
    return m;
}

void mix_voice(Voice &v, std::int32_t *acc, std::size_t n)
{
    if (plays_at_card_rate(v)) {
        play_at_card_rate(v, n, [acc](std::size_t k, std::int32_t s) { acc[k] += s; });
        return;
    }
    for (std::size_t k = 0; k < n && v.running; ++k) {
        std::uint64_t index = v.pos >> 16;
        std::int32_t s = sample_at(v, index);
        std::uint32_t frac = static_cast<std::uint32_t>(v.pos & 0xffff);
        if (frac)
            s += static_cast<std::int32_t>(
                (static_cast<std::int64_t>(sample_at(v, index + 1) - s) * frac) >> 16);
        acc[k] += scale(s, v.volume);
        v.pos += v.step;
        if ((v.pos >> 16) >= v.end)
            v.running = false;
    }
}

// Renders n (at most Max_block) frames of every active voice into the sink.
void render(std::size_t n)
{
    static thread_local std::int32_t acc[Max_block];
    static thread_local std::int16_t out[Max_block];
    Voice *alone = nullptr;
    int running = 0;
    for (int i = 0; i < card.active_voices; ++i)
        if (card.voices[i].running) {
            alone = &card.voices[i];
            ++running;
        }
    if (running == 0) {
        std::fill(out, out + n, 0);
    } else if (running == 1 && card.output_on && plays_at_card_rate(*alone)) {
        // One voice, as when speaking: a scaled sample always fits 16 bits.
        std::size_t m = play_at_card_rate(*alone, n, [](std::size_t k, std::int32_t s) {
            out[k] = static_cast<std::int16_t>(s);
        });
        std::fill(out + m, out + n, 0);
    } else {
        std::fill(acc, acc + n, 0);
        for (int i = 0; i < card.active_voices; ++i)
            if (card.voices[i].running)
                mix_voice(card.voices[i], acc, n);
        if (card.output_on)
            for (std::size_t k = 0; k < n; ++k)
                out[k] = static_cast<std::int16_t>(std::clamp(acc[k], -32768, 32767));
        else
            std::fill(out, out + n, 0);
    }
    card.sink->write(out, n);
    card.rendered += n;
}

// Hands the program the moment to write its text for all that was rendered.
void write_text()
{
    void (*hook)(void) = card.recorded.load();
    if (!hook)
        return;
    park_if_stopping();
    std::lock_guard<std::timed_mutex> flushing(card.text_flush);
    const std::uint64_t rendered = card.rendered;  // changed by this thread alone
    hook();
    card.text_written_for.store(rendered);
}

// Puts the piece the file sink has gathered into the file. The program's
// text goes first, without the card held (its write may wait on a pipe,
// and a signal must still be able to take the card): so the file never
// holds sound whose text is still only in the program's buffer.
void record_piece()
{
    write_text();
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (card.open)
        card.sink->record();
}

// Runs the card's clock for `frames` frames, or, with a voice given, until
// that voice has stopped. The sink is paced between blocks, and settled at
// the end, without the card lock held, so that a signal can always take the
// card.
void run_clock(int voice, std::uint64_t frames)
{
    ultra::Sink *sink = nullptr;
    for (;;) {
        park_if_stopping();
        bool piece = false;
        {
            std::lock_guard<std::mutex> held(card.lock);
            if (!card.open)
                return;
            sink = card.sink.get();
            std::uint64_t n = frames;
            if (voice >= 0) {
                Voice *v = active_voice(voice);
                n = v ? frames_left(*v) : 0;
            }
            if (n == 0)
                break;
            n = std::min<std::uint64_t>({n, sink->block_frames(), Max_block});
            render(static_cast<std::size_t>(n));
            if (voice < 0)
                frames -= n;
            piece = sink->piece_ready();
        }
        if (piece)
            record_piece();
        sink->pace();
    }
    sink->settle();
}

bool is_dev_null(const struct stat &st)
{
    struct stat null;
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

// What card_prepare_output settled on, until UltraOpen takes it.
struct Prepared {
    bool done = false;
    std::unique_ptr<ultra::Sink> sink;  // nullptr: no card
    bool file = false;                  // the sink records into a regular file
    struct stat st {};
};
thread_local Prepared prepared;  // like the card, one per thread

// The WAV file card_prepare_output made where there was none: removed
// again when the output is given up unused (card_discard_output).
struct Created {
    std::string path;  // empty: nothing was made
    dev_t dev = 0;
    ino_t ino = 0;
};
thread_local Created created;

void remove_created()
{
    struct stat st;
    if (!created.path.empty() && lstat(created.path.c_str(), &st) == 0 && st.st_dev == created.dev &&
        st.st_ino == created.ino)
        unlink(created.path.c_str());
    created = Created{};
}

void no_memory_for_the_card()
{
    std::fprintf(stderr, "Error: Cannot start the card: %s (its %u KiB of card memory)\n", std::strerror(ENOMEM),
                 static_cast<unsigned>((Memory_size + sizeof(ScaledMemory)) >> 10));
}

// The descriptor that /dev/fd/N or /proc/self/fd/N names, or -1: a copy of
// it works for sockets too, which cannot be opened by name.
int named_descriptor(const char *path)
{
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        std::size_t n = std::strlen(prefix);
        if (std::strncmp(path, prefix, n) != 0 || !path[n])
            continue;
        char *end = nullptr;
        long fd = std::strtol(path + n, &end, 10);
        if (*end || fd < 0 || fd > 1 << 20 || fcntl(static_cast<int>(fd), F_GETFD) < 0)
            return -1;
        return static_cast<int>(fd);
    }
    return -1;
}

void cannot(const char *what, const char *wav, const char *why)
{
    std::fprintf(stderr, "Error: Cannot %s the WAV file %s: %s\n", what, wav, why);
}

// Opens what TEXTALK_WAV names, or says why it cannot; a file it made for
// that is then removed again.
int prepare_wav(const char *wav)
{
    const bool on_stdout = std::strcmp(wav, "-") == 0;
    int given = on_stdout ? STDOUT_FILENO : named_descriptor(wav);
    // A descriptor open for reading only (so a standard output the program
    // was started without) cannot take the WAV.
    if (given >= 0 && (fcntl(given, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        cannot("write", wav, std::strerror(EBADF));
        return 1;
    }
    // Not truncated yet: the program checks first that it is none of its
    // own files.
    int fd = -1;
    bool made = false;
    if (given >= 0) {
        fd = fcntl(given, F_DUPFD_CLOEXEC, 3);
    } else {
        fd = open(wav, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = open(wav, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        cannot("create", wav, std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return 1;
    }
    if (made)
        created = Created{wav, st.st_dev, st.st_ino};
    // The descriptor is closed by then.
    const auto give_up = [](const char *what, const char *wav_name, const char *why) {
        cannot(what, wav_name, why);
        remove_created();
        return 1;
    };
    if (is_dev_null(st)) {
        close(fd);
        prepared.sink = ultra::open_null_sink();
        return 0;
    }
    // A file named by its path is written from its start; one handed over
    // as a descriptor, from where it stands, as a stream when that is not
    // its start, so that nothing before it is lost.
    bool seekable = S_ISREG(st.st_mode) && (given < 0 || lseek(fd, 0, SEEK_CUR) == 0);
    if (!seekable) {
        prepared.sink = ultra::open_wav_stream(fd, wav);
        if (!prepared.sink)
            return give_up("write", wav, "Cannot allocate memory (the stream's buffer)");
        return 0;
    }
    if (given < 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        return give_up("create", wav, std::strerror(error));
    }
    prepared.file = true;
    prepared.st = st;
    std::string why;
    prepared.sink = ultra::open_wav_sink(fd, wav, why);
    if (!prepared.sink)
        return give_up("create", wav, why.c_str());
    return 0;
}

}  // namespace

int card_prepare_output(void)
{
    prepared = Prepared{};
    prepared.done = true;
    created = Created{};
    const Environment &env = environment();
    const char *wav = nonempty(env.textalk_wav);
    if (!wav && env.textalk_device && *env.textalk_device == "none")
        return 0;
    // The card's memory is had before anything is opened for it.
    if (!make_card_memory()) {
        no_memory_for_the_card();
        return 1;
    }
    if (wav)
        return prepare_wav(wav);
    const char *device = env.textalk_device ? env.textalk_device->c_str() : nullptr;
    bool not_found = false;
    prepared.sink = ultra::open_device_sink(device, &not_found);
    if (!prepared.sink && not_found) {
        std::fprintf(stderr, "Error: Cannot find the sound device %s.\n", device);
        return 1;
    }
    return 0;
}

int card_output_file(struct stat *st)
{
    if (!prepared.done || !prepared.file)
        return 0;
    *st = prepared.st;
    return 1;
}

int card_list_devices(void)
{
    const std::vector<std::string> names = ultra::device_names();
    for (const std::string &name : names)
        std::printf("%s\n", name.c_str());
    return static_cast<int>(names.size());
}

void card_discard_output(void)
{
    UltraClose();
    prepared = Prepared{};
    remove_created();
}

namespace {

// The output card_prepare_output settled on, or, for an open that was not
// prepared, the one it settles on now.
std::unique_ptr<ultra::Sink> choose_sink()
{
    if (!prepared.done)
        card_prepare_output();
    std::unique_ptr<ultra::Sink> sink = std::move(prepared.sink);
    prepared = Prepared{};
    return sink;
}

}  // namespace

int UltraOpen(ULTRA_CFG *, int voices)
{
    park_if_stopping();
    UltraClose();
    // A sink given by the caller, else the one the environment names.
    const bool given = ultra::given_sink != nullptr;
    std::unique_ptr<ultra::Sink> sink = given ? std::move(ultra::given_sink) : choose_sink();
    if (!sink)
        return 0;
    if (!make_card_memory())
        throw std::bad_alloc();
    if (!given)
        environment_card.store(&card);
    std::lock_guard<std::mutex> held(card.lock);
    card.sink = std::move(sink);
    card.rate = card.sink->rate();
    card.realtime.store(card.sink->realtime());
    card.rendered = 0;
    card.text_written_for.store(0);
    card.open = true;
    card.output_on = true;
    card.mem_top = 0;
    std::memset(memory(), 0, written_top);
    written_top = 0;
    forget_scaled(0, Memory_size);
    reset_voices(voices);
    return 1;
}

int UltraReset(int voices)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (!card.open)
        return 0;
    reset_voices(voices);
    return 1;
}

int UltraClose(void)
{
    park_if_stopping();
    // The text goes before the last piece, as before every piece.
    if (card.recorded.load()) {
        bool records;
        {
            std::lock_guard<std::mutex> held(card.lock);
            records = card.open && !card.sink->realtime();
        }
        if (records)
            write_text();
        park_if_stopping();
    }
    {
        std::lock_guard<std::mutex> held(card.lock);
        if (!card.open)
            return 0;
        // Voices still sounding are cut; what the sink holds is played out.
        for (Voice &v : card.voices)
            v.running = false;
        card.sink->drain();
        if (card.sink->failed())
            output_lost = true;
        card.sink.reset();
        card.open = false;
        card.realtime.store(false);
    }
    // A signal that came during the drain ends the process, not main.
    park_if_stopping();
    return 1;
}

void UltraDisableOutput(void)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    card.output_on = false;
}

void UltraEnableOutput(void)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    card.output_on = true;
}

void UltraSetLinearVolume(int voice, int level)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (Voice *v = active_voice(voice))
        v->volume = std::clamp(level, 0, Ultra_max_volume);
}

void UltraSetBalance(int voice, int pan)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (Voice *v = active_voice(voice))
        v->balance = std::clamp(pan, 0, 15);
}

void UltraMemInit(void)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    card.mem_top = 0;
}

int UltraMemAlloc(std::uint32_t size, std::uint32_t *location)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (!card.open || !location)
        return 3;
    std::uint64_t rounded = (std::uint64_t{size} + Alloc_unit - 1) / Alloc_unit * Alloc_unit;
    if (rounded > Memory_size - card.mem_top)
        return 3;
    *location = card.mem_top;
    card.mem_top += static_cast<std::uint32_t>(rounded);
    return 1;
}

int UltraDownload(const void *data, unsigned char control, std::uint32_t address,
                  std::uint16_t length, int)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (!card.open || !data || address >= Memory_size)
        return 0;
    std::uint32_t n = std::min<std::uint32_t>(length, Memory_size - address);
    std::memcpy(memory() + address, data, n);
    written_top = std::max(written_top, address + n);
    // Turns unsigned samples into signed ones by flipping the top bit of
    // every sample (its high byte for 16-bit data).
    if (control & Ultra_data_signed) {
        bool sixteen = control & Ultra_data_16bit;
        for (std::uint32_t i = 0; i < n; ++i)
            if (!sixteen || ((address + i) & 1))
                memory()[address + i] ^= 0x80;
    }
    forget_scaled(address, address + n);
    return n == length ? 1 : 0;
}

void UltraSetVoice(int voice, std::uint32_t location)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (Voice *v = active_voice(voice))
        v->pos = std::uint64_t{std::min(location, Memory_size) / (v->sixteen ? 2u : 1u)} << 16;
}

void UltraSetFrequency(int voice, std::uint32_t samples_per_second)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (Voice *v = active_voice(voice)) {
        v->frequency = std::clamp<std::uint32_t>(samples_per_second, 1, Max_frequency);
        set_step(*v);
    }
}

void UltraStartVoice(int voice, std::uint32_t begin, std::uint32_t, std::uint32_t end,
                     unsigned char mode)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    Voice *v = active_voice(voice);
    if (!card.open || !v)
        return;
    // Every voice plays once forward from begin to end and then stops by
    // itself.
    v->sixteen = mode & Ultra_voice_16bit;
    std::uint32_t width = v->sixteen ? 2 : 1;
    v->pos = std::uint64_t{std::min(begin, Memory_size) / width} << 16;
    v->end = std::min(end, Memory_size) / width;
    v->running = (v->pos >> 16) < v->end;
    if (v->running && v->sixteen)
        prepare_scaled(*v, v->pos >> 16, v->end);
}

int UltraVoiceStopped(int voice)
{
    // The caller polls until the voice stops; rather than answer "still
    // playing" over and over, the card runs its clock until it has.
    run_clock(voice, 0);
    return 1;
}

void delay(unsigned ms)
{
    park_if_stopping();
    bool open;
    {
        std::lock_guard<std::mutex> held(card.lock);
        open = card.open;
    }
    if (open)
        run_clock(-1, std::uint64_t{ms} * card.rate / 1000);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

unsigned ultra::next_card_rate()
{
    return next_rate;
}

void card_use_rate(unsigned frames_per_second)
{
    next_rate = std::clamp(frames_per_second, ultra::Min_card_rate, ultra::Max_card_rate);
}

unsigned card_rate_to_use(void)
{
    return next_rate;
}

int card_is_realtime(void)
{
    return card.realtime.load();
}

void card_on_recorded(void (*recorded)(void))
{
    card.recorded.store(recorded);
}

void card_record_pending(void)
{
    park_if_stopping();
    {
        std::lock_guard<std::mutex> held(card.lock);
        if (!card.open || card.sink->realtime())
            return;
    }
    record_piece();
}

void card_abort_on_signal(void)
{
    ultra::stopping.store(true);
    Card *const opened = environment_card.load();
    if (!opened)
        return;
    // Taken for good: whoever calls the card from now on parks.
    opened->lock.lock();
    // Kept in step with the pieces, the text may not have gone out for what
    // was rendered last: that sound is left out, so that the file holds no
    // sound whose text is lost. A flush under way is let finish, so that
    // the piece whose text it wrote is kept; the lock, once had, is kept
    // too, and no flush starts after it.
    std::uint64_t drop = 0;
    if (opened->recorded.load()) {
        static_cast<void>(opened->text_flush.try_lock_for(Text_wait));
        drop = opened->rendered - opened->text_written_for.load();
    }
    if (opened->sink)
        opened->sink->abort(drop);
    opened->open = false;
}

int card_output_failed(void)
{
    std::lock_guard<std::mutex> held(card.lock);
    return output_lost;
}
