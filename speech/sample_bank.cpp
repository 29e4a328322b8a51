// The sample bank: opens the card, prepares it, and loads every code's
// sample into card memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/environment.h"
#include "speech/signals.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "ultra/sink.h"
#include "ultra/ultra.h"

constinit thread_local w_table p_tab[Phoneme_count]{};
constinit thread_local int card_start_failed = 0;

static constinit thread_local ULTRA_CFG config{};
constinit thread_local FILE *Notice_file;
constinit thread_local const char *Voice_folder;
constinit thread_local bool Leave_signals;

// The installed voice folder: the build's relative path from the program's
// folder to the voice (../share/textalk/voice under the prefix), taken from
// where the running program is, so that a moved prefix still speaks. Empty
// when the program's own path cannot be read.
static const std::string &installed_voice_folder()
{
    static const std::string folder = [] {
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return std::string();
        std::string exe(path, static_cast<std::size_t>(n));
        std::size_t slash = exe.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        return exe.substr(0, slash + 1) + TEXTALK_VOICE_RELATIVE + "/";
    }();
    return folder;
}

// Opens a sample file for reading. Only a regular file counts: a directory
// or a FIFO of that name is not a sample (and a FIFO would hang the open).
static int open_sample(const char *name, long *length)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    *length = st.st_size > Max_sample_bytes ? Max_sample_bytes + 1 : static_cast<long>(st.st_size);
    return fd;
}

// Opens the sample file of a code, and says which file it was: "<code>.sam"
// in the voice folder when one is named (TEXTALK_VOICE, or the embedding
// program's); otherwise in the current directory, or else in the installed
// voice folder. A code found nowhere keeps the current directory's name,
// for the message.
static int open_code(const char *code, std::string &name, long *length)
{
    if (const char *dir = Voice_folder ? Voice_folder : nonempty(environment().textalk_voice)) {
        name = dir;
        if (name.back() != '/')
            name += '/';
        name += std::string(code) + Sample_suffix;
        return open_sample(name.c_str(), length);
    }
    name = std::string(code) + Sample_suffix;
    int fd = open_sample(name.c_str(), length);
    if (fd >= 0 || installed_voice_folder().empty())
        return fd;
    std::string installed = installed_voice_folder() + name;
    fd = open_sample(installed.c_str(), length);
    if (fd >= 0)
        name = installed;
    return fd;
}

// Reads up to `length` bytes; a file that shrank leaves zeros behind.
static void read_sample(int fd, unsigned char *buffer, long length)
{
    long got = 0;
    while (got < length) {
        ssize_t n = read(fd, buffer + got, static_cast<size_t>(length - got));
        if (n <= 0)
            break;
        got += n;
    }
}

// Plays every loaded sample once, in inventory order, each after its code
// and followed by 300 ms of silence.
static void audition(void)
{
    for (int i = 0; i < Phoneme_count; ++i) {
        std::fprintf(notice_stream(), "\n%s", phoneme_name[i]);
        std::fflush(notice_stream());
        UltraStartVoice(Speaking_voice, p_tab[i].start, p_tab[i].start, p_tab[i].end,
                        Ultra_voice_16bit);
        while (!UltraVoiceStopped(Speaking_voice)) {
        }
        delay(Audition_pause_ms);
    }
    // Recording into a file, the whole audition is there once it has ended.
    card_record_pending();
    std::fputc('\n', notice_stream());
    std::fflush(notice_stream());
}

unsigned card_clock_from_environment(int mode)
{
    const char *value = nonempty(environment().textalk_card_rate);
    return value ? whole_number(value, ultra::Min_card_rate, ultra::Max_card_rate) : speech_rate(mode);
}

void load_phonemes(void)
{
    for (w_table &entry : p_tab)
        entry = w_table{0, 0};
    samples_forget();
    no_ultra = 0;

    UltraGetCfg(&config);
    if (!Leave_signals)
        hold_terminating_signals();
    bool open = UltraOpen(&config, Card_voices) == 1;
    if (open && !Leave_signals) {
        // Without a thread to take the signals the card cannot be stopped
        // safely: it is given up, and the text translated without it.
        if (int error = watch_terminating_signals()) {
            std::fprintf(stderr, "Error: Cannot start the card: %s\n", std::strerror(error));
            UltraClose();
            card_start_failed = 1;
            open = false;
        }
    }
    if (!open) {
        if (!Leave_signals)
            release_terminating_signals();
        no_ultra = 1;
        std::fputs("\nNo Ultrasound card found.  Sound will not be used", notice_stream());
        return;
    }
    UltraReset(Card_voices);
    UltraDisableOutput();
    UltraSetLinearVolume(Speaking_voice, speaking_level());
    UltraSetBalance(Speaking_voice, Speaking_balance);
    UltraMemInit();

    std::uint32_t silence = 0;
    static const unsigned char silent_sample[2] = {0, 0};
    UltraMemAlloc(sizeof silent_sample, &silence);
    UltraDownload(silent_sample, Ultra_data_16bit, silence, sizeof silent_sample, 1);
    for (int voice = 0; voice < Card_voices; ++voice)
        UltraSetVoice(voice, silence);
    UltraEnableOutput();
    UltraSetFrequency(Speaking_voice, sample_frequency());
    std::fputs("\nLoading ultrasound...\n", notice_stream());
    // Smooth speech needs its card memory whatever the samples take.
    if (smooth_speech)
        smooth_reserve();

    for (int i = 0; i < Phoneme_count; ++i) {
        std::string name;
        long length = 0;
        int fd = open_code(phoneme_name[i], name, &length);
        if (fd < 0) {
            std::fprintf(notice_stream(), "\ncan't open phoneme file %s", name.c_str());
            continue;
        }
        // Not in the bank, but nothing that follows suffers: such a code
        // plays nothing.
        if (length > Max_sample_bytes) {
            std::fprintf(notice_stream(), "\nPhoneme file %s is too long", name.c_str());
            close(fd);
            continue;
        }
        if (length == 0) {
            std::fprintf(notice_stream(), "\nPhoneme file %s is empty", name.c_str());
            close(fd);
            continue;
        }
        auto *buffer = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(length), 1));
        if (!buffer) {
            std::fprintf(notice_stream(), "\nCan't malloc buffer for %s file", name.c_str());
            close(fd);
            return;
        }
        read_sample(fd, buffer, length);
        std::uint32_t start = 0;
        if (UltraMemAlloc(static_cast<std::uint32_t>(length), &start) == 3) {
            // The extent stays empty, so the code plays nothing.
            std::fprintf(notice_stream(), "\nGus out of memory for phoneme storage at %s", name.c_str());
        } else {
            p_tab[i].start = start;
            p_tab[i].end = start + static_cast<std::uint32_t>(length);
            UltraDownload(buffer, Ultra_data_16bit, start, static_cast<std::uint16_t>(length), 1);
        }
        close(fd);
        std::free(buffer);
    }

    if (debug)
        audition();
}
