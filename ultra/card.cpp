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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "config/environment.h"
#include "ultra/sink.h"
#include "ultra/ultra.h"

namespace ultra {
std::atomic<bool> stopping{false};
constinit thread_local std::unique_ptr<Sink> given_sink;
}

namespace {

constexpr std::uint32_t memory_size = 1u << 20;  // bytes of card memory
constexpr std::uint32_t alloc_unit = 32;         // blocks start on 32-byte bounds
constexpr int voice_slots = 32;
constexpr int min_voices = 14;
constexpr std::uint32_t max_frequency = 44100;
constexpr std::size_t max_block = 4096;

struct Voice {
    bool running = false;
    bool sixteen = true;          // 16-bit samples, else signed bytes
    std::uint64_t pos = 0;        // current sample index, 16 fraction bits
    std::uint64_t end = 0;        // sample index just past the last one
    std::uint32_t step = 1u << 16;  // sample indexes per frame, 16 fraction bits
    std::uint32_t frequency = ultra::card_rate;
    int volume = 0;               // 0..ultra_max_volume
    int balance = ultra_centre_balance;  // 0..15; the card mixes mono, so it is kept only
};

struct Card {
    std::mutex lock;
    bool open = false;
    bool output_on = false;
    int active_voices = min_voices;
    std::uint32_t mem_top = 0;
    std::array<Voice, voice_slots> voices;
    std::unique_ptr<ultra::Sink> sink;
};

// Every thread has a card of its own, whose memory is made at its first
// open. A signal stops the card that was opened on the environment's sink.
thread_local Card card;
thread_local std::unique_ptr<std::array<std::uint8_t, memory_size>> card_memory;
constinit thread_local bool output_lost = false;  // a sink closed by UltraClose had failed
std::atomic<Card *> environment_card{nullptr};

std::uint8_t *memory() { return card_memory->data(); }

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
    v.step = static_cast<std::uint32_t>((std::uint64_t{v.frequency} << 16) / ultra::card_rate);
}

void reset_voices(int voices)
{
    card.active_voices = std::clamp(voices, min_voices, voice_slots);
    for (Voice &v : card.voices) {
        v = Voice{};
        set_step(v);
    }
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

// The sample scaled by volume/ultra_max_volume, rounded to the nearest
// integer. The scale's top is odd, so an exact half never occurs.
std::int32_t scale(std::int32_t s, int volume)
{
    constexpr std::int32_t half = ultra_max_volume / 2;
    std::int32_t n = s * volume;
    return n >= 0 ? (n + half) / ultra_max_volume : -((-n + half) / ultra_max_volume);
}

// Frames until the voice has played its last sample.
std::uint64_t frames_left(const Voice &v)
{
    if (!v.running)
        return 0;
    std::uint64_t last = v.end << 16;
    return (last - v.pos + v.step - 1) / v.step;
}

void mix_voice(Voice &v, std::int32_t *acc, std::size_t n)
{
    if (v.sixteen && v.step == 1u << 16 && (v.pos & 0xffff) == 0) {
        // At the card's own rate every frame is the next sample as it is.
        std::uint64_t index = v.pos >> 16;
        std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, v.end - index));
        const std::uint8_t *p = memory() + index * 2;
        for (std::size_t k = 0; k < m; ++k)
            acc[k] += scale(static_cast<std::int16_t>(p[2 * k] | (p[2 * k + 1] << 8)), v.volume);
        v.pos += std::uint64_t{m} << 16;
        v.running = index + m < v.end;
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

// Renders n (at most max_block) frames of every active voice into the sink.
void render(std::size_t n)
{
    static thread_local std::int32_t acc[max_block];
    static thread_local std::int16_t out[max_block];
    std::fill(acc, acc + n, 0);
    for (int i = 0; i < card.active_voices; ++i)
        if (card.voices[i].running)
            mix_voice(card.voices[i], acc, n);
    if (card.output_on)
        for (std::size_t k = 0; k < n; ++k)
            out[k] = static_cast<std::int16_t>(std::clamp(acc[k], -32768, 32767));
    else
        std::fill(out, out + n, 0);
    card.sink->write(out, n);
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
            n = std::min<std::uint64_t>({n, sink->block_frames(), max_block});
            render(static_cast<std::size_t>(n));
            if (voice < 0)
                frames -= n;
        }
        sink->pace();
    }
    sink->settle();
}

bool is_dev_null(const char *path)
{
    struct stat a, b;
    return stat(path, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}

std::unique_ptr<ultra::Sink> choose_sink()
{
    const Environment &env = environment();
    if (const char *wav = nonempty(env.textalk_wav))
        return is_dev_null(wav) ? ultra::open_null_sink() : ultra::open_wav_sink(wav);
    if (env.textalk_device && *env.textalk_device == "none")
        return nullptr;
    return ultra::open_device_sink(env.textalk_device ? env.textalk_device->c_str() : nullptr);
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
    if (!card_memory)
        card_memory = std::make_unique<std::array<std::uint8_t, memory_size>>();
    if (!given)
        environment_card.store(&card);
    std::lock_guard<std::mutex> held(card.lock);
    card.sink = std::move(sink);
    card.open = true;
    card.output_on = true;
    card.mem_top = 0;
    std::memset(memory(), 0, memory_size);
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
        v->volume = std::clamp(level, 0, ultra_max_volume);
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
    std::uint64_t rounded = (std::uint64_t{size} + alloc_unit - 1) / alloc_unit * alloc_unit;
    if (rounded > memory_size - card.mem_top)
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
    if (!card.open || !data || address >= memory_size)
        return 0;
    std::uint32_t n = std::min<std::uint32_t>(length, memory_size - address);
    std::memcpy(memory() + address, data, n);
    // Turns unsigned samples into signed ones by flipping the top bit of
    // every sample (its high byte for 16-bit data).
    if (control & ultra_data_signed) {
        bool sixteen = control & ultra_data_16bit;
        for (std::uint32_t i = 0; i < n; ++i)
            if (!sixteen || ((address + i) & 1))
                memory()[address + i] ^= 0x80;
    }
    return n == length ? 1 : 0;
}

void UltraSetVoice(int voice, std::uint32_t location)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (Voice *v = active_voice(voice))
        v->pos = std::uint64_t{std::min(location, memory_size) / (v->sixteen ? 2u : 1u)} << 16;
}

void UltraSetFrequency(int voice, std::uint32_t samples_per_second)
{
    park_if_stopping();
    std::lock_guard<std::mutex> held(card.lock);
    if (Voice *v = active_voice(voice)) {
        v->frequency = std::clamp<std::uint32_t>(samples_per_second, 1, max_frequency);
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
    v->sixteen = mode & ultra_voice_16bit;
    std::uint32_t width = v->sixteen ? 2 : 1;
    v->pos = std::uint64_t{std::min(begin, memory_size) / width} << 16;
    v->end = std::min(end, memory_size) / width;
    v->running = (v->pos >> 16) < v->end;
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
        run_clock(-1, std::uint64_t{ms} * ultra::card_rate / 1000);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void card_abort_on_signal(void)
{
    ultra::stopping.store(true);
    Card *const opened = environment_card.load();
    if (!opened)
        return;
    // Taken for good: whoever calls the card from now on parks.
    opened->lock.lock();
    if (opened->sink)
        opened->sink->abort();
    opened->open = false;
}

int card_output_failed(void)
{
    std::lock_guard<std::mutex> held(card.lock);
    return output_lost;
}
