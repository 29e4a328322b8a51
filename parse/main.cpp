// textalk: English text in, phoneme strings and speech out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/environment.h"
#include "data/fold_module.h"
#include "formats/formats.h"
#include "jobs/parallel.h"
#include "speech/signals.h"
#include "parse/out_buffer.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "parse/tokens.h"
#include "ultra/sink.h"
#include "ultra/ultra.h"

namespace {

// Every exit status of the program.
enum Status {
    Status_ok = 0,      // the whole input was translated and written
    Status_failed = 1,  // a file could not be opened, read or written
    Status_usage = 2,   // an unknown option
};

// Every message of the command driver, all to standard error.
const char Usage_message[] =
    "Usage: TEXTALK [-v -d] [infile [outfile]]\n"
    " -v  verbose mode (print phonemes)\n"
    " -d  debug mode speak each phoneme\n";
const char No_input_message[] =
    "Error: Cannot open input file.\n"
    "Usage: TEXTALK [infile [outfile]]\n";
const char No_output_message[] =
    "Error: Cannot create output file.\n"
    "Usage: TEXTALK [-d-v] [infile [outfile]]\n";
const char Same_file_message[] = "Error: Output file is the input file.\n";
const char Wav_is_input_format[] = "Error: The WAV file %s is the input file.\n";
const char Wav_is_output_format[] = "Error: The WAV file %s is the output file.\n";
const char Lexicon_is_output_message[] = "Error: Output file is the lexicon file.\n";
const char Wav_is_lexicon_format[] = "Error: The WAV file %s is the lexicon file.\n";
const char Wav_on_stdout_message[] =
    "Error: TEXTALK_WAV=- writes the WAV to standard output; the phoneme text needs an output file.\n";
const char Prompt[] = "Enter english text:\n";
const char No_devices_message[] = "No sound output device was found.\n";
const char Read_error_format[] = "Error: Cannot read input: %s\n";
const char Write_error_format[] = "Error: Cannot write output: %s\n";
const char Out_of_memory_message[] = "Error: Cannot allocate memory\n";
const char Speech_message[] = "Error: TEXTALK_SPEECH must be samples, smooth or diphone.\n";
const char Diphones_format[] =
    "Error: TEXTALK_SPEECH=diphone needs the diphone database %s: %s (Debian package festvox-kallpc16k)\n";
const char No_folding_format[] = "Error: TEXTALK_INPUT=utf8 cannot fold: %s\n";
const char Jobs_message[] = "Error: TEXTALK_JOBS must be a whole number from 1 to 64.\n";
static_assert(Jobs_most == 64, "the message names the most jobs");
const char Jobs_short_format[] =
    "Note: memory ran short: %d of the TEXTALK_JOBS workers stopped, and their chunks were translated by the others.\n";
const char Card_rate_message[] = "Error: TEXTALK_CARD_RATE must be a whole number from 4000 to 48000.\n";
static_assert(ultra::Min_card_rate == 4000 && ultra::Max_card_rate == 48000,
              "the message names the card's slowest and fastest clocks");
const char Rate_message[] = "Error: TEXTALK_RATE must be a whole number from 80 to 450.\n";
const char Pitch_message[] = "Error: TEXTALK_PITCH must be a whole number from 50 to 200.\n";
const char Volume_message[] = "Error: TEXTALK_VOLUME must be a whole number from 0 to 100.\n";
static_assert(Min_words_a_minute == 80 && Max_words_a_minute == 450 && Min_pitch == 50 && Max_pitch == 200 &&
                  Max_volume == 100,
              "the messages name the ranges of rate, pitch and volume");

// True when `name` is the regular file In_file reads: opening it for
// writing would empty the input before it is read.
bool is_input_file(const char *name)
{
    struct stat in, out;
    return fstat(In_file, &in) == 0 && S_ISREG(in.st_mode) && stat(name, &out) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// True when both are one regular file, whatever names lead to it.
bool same_file(const struct stat &a, const struct stat &b)
{
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_file(const struct stat &a, int fd)
{
    struct stat b;
    return fstat(fd, &b) == 0 && same_file(a, b);
}

// A standard stream the program was started without is opened on
// /dev/null the wrong way round: reading or writing it fails with "Bad file
// descriptor" and is reported, and no file opened later can take its place
// by accident.
void guard_standard_streams(void)
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd)
            _exit(Status_failed);
}

// The translation stopped when an allocation failed.
bool out_of_memory = false;

// With no memory left even for the exception that says so, the run ends
// with a message rather than an abort; any other exception that nothing
// caught still aborts.
[[noreturn]] void out_of_memory_or_abort()
{
    bool no_memory = true;
    if (std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::bad_alloc &) {
        } catch (...) {
            no_memory = false;
        }
    }
    if (!no_memory)
        std::abort();
    ssize_t written = write(STDERR_FILENO, Out_of_memory_message, sizeof Out_of_memory_message - 1);
    static_cast<void>(written);
    _exit(Status_failed);
}

// A copy of the descriptor an output named /dev/stdout, /dev/stderr or
// /dev/fd/N stands for, when it is open for writing: written as it stands,
// never opened again (a file behind it would be emptied). -1 for any other
// name.
int named_descriptor(const char *name)
{
    int fd = -1;
    if (strcmp(name, "/dev/stdout") == 0)
        fd = STDOUT_FILENO;
    else if (strcmp(name, "/dev/stderr") == 0)
        fd = STDERR_FILENO;
    else if (strncmp(name, "/dev/fd/", 8) == 0 && name[8] && strlen(name + 8) <= 6 &&
             strspn(name + 8, "0123456789") == strlen(name + 8))
        fd = atoi(name + 8);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
}

// The lexicon's file, when one is set and can be looked at.
bool lexicon_file(struct stat &st)
{
    const char *lexicon = nonempty(environment().textalk_lexicon);
    return lexicon && stat(lexicon, &st) == 0;
}

// What a run is asked to do, settled from its command line and its
// environment before anything is opened.
struct Request {
    int files = 0;  // named on the command line: the input, then the output
    const char *in_name = nullptr;
    const char *out_name = nullptr;
    int jobs = 1;
    unsigned card_clock = 0;
    textalk::DataOptions data;
    const char *wav = nullptr;  // TEXTALK_WAV
    bool wav_on_stdout = false;
    bool list_devices = false;  // TEXTALK_DEVICE=list
};

// Said by a step that lets the run go on.
constexpr int Go_on = -1;

// The options, then every variable: a bad one ends the run before anything
// is opened or read.
int settle(int argc, char *argv[], Request &run)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        // only the second character counts: -verbose is -v, -dv is -d
        switch (argv[i][1]) {
        case 'd': debug = 1; break;
        case 'v': verbose = 1; break;
        default:
            fputs(Usage_message, stderr);
            return Status_usage;
        }
    }
    run.files = argc - i;
    run.in_name = run.files >= 1 ? argv[i] : nullptr;
    run.out_name = run.files >= 2 ? argv[i + 1] : nullptr;
    smooth_speech = speech_mode();
    if (smooth_speech < 0) {
        fputs(Speech_message, stderr);
        return Status_failed;
    }
    if (smooth_speech == 2) {
        std::string path, why;
        if (!diphone_database_ready(path, why)) {
            fprintf(stderr, Diphones_format, path.c_str(), why.c_str());
            return Status_failed;
        }
    }
    run.jobs = jobs_from_environment();
    if (run.jobs == 0) {
        fputs(Jobs_message, stderr);
        return Status_failed;
    }
    run.card_clock = card_clock_from_environment(smooth_speech);
    if (run.card_clock == 0) {
        fputs(Card_rate_message, stderr);
        return Status_failed;
    }
    if (ProsodySetting bad; !prosody_from_environment(prosody, bad)) {
        fputs(bad == ProsodySetting::rate    ? Rate_message
              : bad == ProsodySetting::pitch ? Pitch_message
                                             : Volume_message,
              stderr);
        return Status_failed;
    }

    // The data formats, and the lexicon, are settled before anything is
    // opened or read.
    std::string data_message;
    if (!textalk::data_options_from_environment(run.data, data_message) ||
        !textalk::load_lexicon(run.data, data_message)) {
        fputs(data_message.c_str(), stderr);
        return Status_failed;
    }
    punctuation_mode = run.data.punctuation;
    std::string why;
    if (run.data.utf8 && !textalk::fold_module(&why)) {
        fprintf(stderr, No_folding_format, why.c_str());
        return Status_failed;
    }

    const Environment &env = environment();
    run.list_devices = env.textalk_device && *env.textalk_device == "list";
    if (run.list_devices)
        return Go_on;
    run.wav = nonempty(env.textalk_wav);
    run.wav_on_stdout = run.wav && strcmp(run.wav, "-") == 0;
    if (run.wav_on_stdout && run.files < 2 && (verbose || run.data.records())) {
        fputs(Wav_on_stdout_message, stderr);
        return Status_usage;
    }
    return Go_on;
}

// TEXTALK_DEVICE=list: the sound devices, one a line, and nothing else.
int list_devices()
{
    if (card_list_devices() == 0)
        fputs(No_devices_message, stderr);
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, Write_error_format, strerror(errno ? errno : EIO));
        return Status_failed;
    }
    return Status_ok;
}

// The input, the card's output and the output stream opened, in that order.
// Nothing is written into a file that is being read: the output stream,
// standard output and the WAV file are compared with the input and the
// lexicon by device and inode, and the WAV file with the output too.
int open_streams(const Request &run)
{
    const char *wav = run.wav;
    int in = STDIN_FILENO;
    if (run.in_name && (in = open(run.in_name, O_RDONLY)) < 0) {
        fputs(No_input_message, stderr);
        return Status_failed;
    }
    input_from(in);
    struct stat in_stat, wav_stat;
    const bool in_is_file = fstat(in, &in_stat) == 0;
    if (run.out_name && is_input_file(run.out_name)) {
        fputs(Same_file_message, stderr);
        return Status_failed;
    }
    if (!run.out_name && in_is_file && same_file(in_stat, STDOUT_FILENO)) {
        fputs(Same_file_message, stderr);
        return Status_failed;
    }
    struct stat lexicon_stat, named_stat;
    const bool has_lexicon = lexicon_file(lexicon_stat);
    if (has_lexicon && (run.out_name ? stat(run.out_name, &named_stat) == 0 && same_file(lexicon_stat, named_stat)
                                     : same_file(lexicon_stat, STDOUT_FILENO))) {
        fputs(Lexicon_is_output_message, stderr);
        return Status_failed;
    }
    if (wav && (run.wav_on_stdout ? fstat(STDOUT_FILENO, &wav_stat) : stat(wav, &wav_stat)) == 0) {
        struct stat out_stat;
        const bool is_output = run.out_name ? stat(run.out_name, &out_stat) == 0 && same_file(wav_stat, out_stat)
                                            : !run.wav_on_stdout && same_file(wav_stat, STDOUT_FILENO);
        if (in_is_file && same_file(wav_stat, in_stat)) {
            fprintf(stderr, Wav_is_input_format, wav);
            return Status_failed;
        }
        if (is_output) {
            fprintf(stderr, Wav_is_output_format, wav);
            return Status_failed;
        }
        if (has_lexicon && same_file(wav_stat, lexicon_stat)) {
            fprintf(stderr, Wav_is_lexicon_format, wav);
            return Status_failed;
        }
    }
    // The card's output is settled before any input is read: a WAV file
    // that cannot be made, or a device asked for by name that is not there,
    // ends the run here. Threads the audio libraries make inherit the
    // blocked signals.
    hold_terminating_signals();
    card_use_rate(run.card_clock);
    if (card_prepare_output() != 0)
        return Status_failed;

    // From here until the card opens, a run that ends gives up the card's
    // output unused, and leaves no WAV file that was not there.
    int out = STDOUT_FILENO;
    if (run.out_name && (out = named_descriptor(run.out_name)) < 0 &&
        (out = open(run.out_name, O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) {
        fputs(No_output_message, stderr);
        card_discard_output();
        return Status_failed;
    }
    // Two names for one new file.
    if (run.out_name && card_output_file(&wav_stat) && same_file(wav_stat, out)) {
        fprintf(stderr, Wav_is_output_format, wav);
        card_discard_output();
        return Status_failed;
    }
    if (run.data.records() || run.wav_on_stdout) {
        // Records, or the WAV, alone on standard output: every message
        // printed to standard output goes to standard error instead. With
        // the WAV there, an output stream of line ends alone is dropped.
        if (out == STDOUT_FILENO &&
            (out = run.wav_on_stdout ? open("/dev/null", O_WRONLY | O_CLOEXEC) : dup(STDOUT_FILENO)) < 0) {
            fputs(No_output_message, stderr);
            card_discard_output();
            return Status_failed;
        }
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setvbuf(stdout, nullptr, _IONBF, 0);  // in order with the rest of standard error
    }
    output_to(out);
    return Go_on;
}

// The card loaded, the whole input translated (and spoken), the card closed.
void translate(const Request &run)
{
    load_phonemes();
    // Recording into a file, the text goes out with each piece of the file.
    if (!no_ultra)
        card_on_recorded(flush_output);
    // Before the reader waits for more: the phonemes of the lines typed at a
    // terminal are shown, the text of what came through a pipe is out, and
    // a card recording into a stream has put out what it rendered, with its
    // text. A regular file never waits, and its text goes out in blocks.
    Before_wait = [] {
        if (Input.terminal)
            flush_before_input();
        if (input_would_wait())
            flush_output();
        if (!no_ultra)
            card_record_pending();
    };
    // On a terminal the card's messages are on the screen before the prompt.
    if (isatty(STDOUT_FILENO))
        fflush(stdout);
    if (run.files == 0)
        fputs(Prompt, stderr);
    int workers_stopped = 0;
    try {
        if (translate_in_parallel(run.jobs, run.data, &workers_stopped)) {
            // the whole input, on many threads
            if (workers_stopped)
                fprintf(stderr, Jobs_short_format, workers_stopped);
        } else if (run.data.plain()) {
            xlate_file();
        } else {
            textalk::xlate_data(run.data);
        }
    } catch (const std::bad_alloc &) {
        // what was translated before is written all the same
        out_of_memory = true;
    }
    smooth_finish();
    UltraClose();
    // A card that could not start recorded nothing: no WAV file is left of it.
    if (card_start_failed)
        card_discard_output();
}

// Whatever was translated before a fault has been written; the fault itself
// makes the run fail.
int report()
{
    int status = Status_ok;
    if (out_of_memory) {
        fputs(Out_of_memory_message, stderr);
        status = Status_failed;
    }
    if (In_error) {
        fprintf(stderr, Read_error_format, strerror(In_error));
        status = Status_failed;
    }
    // Only the output stream counts: the notices on standard output are
    // messages, like those on standard error.
    if (int write_error = finish_output()) {
        fprintf(stderr, Write_error_format, strerror(write_error));
        status = Status_failed;
    }
    // A recording that could not be written, or a card that could not be
    // started, has said so on standard error.
    if (card_output_failed() || card_start_failed)
        status = Status_failed;
    return status;
}

}  // namespace

int main(int argc, char *argv[])
{
    std::set_terminate(out_of_memory_or_abort);
    guard_standard_streams();
    read_environment();

    Request run;
    if (const int status = settle(argc, argv, run); status != Go_on)
        return status;
    if (run.list_devices)
        return list_devices();
    if (const int status = open_streams(run); status != Go_on)
        return status;
    translate(run);
    return report();
}
