// The phoneme sink: every phoneme string leaves the translator here, and
// the output buffer that holds what it writes.
#include "parse/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "parse/out_buffer.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "parse/tokens.h"
#include "ultra/ultra.h"

constinit thread_local OutputBuffer Output{};
constinit thread_local int Out_file = STDOUT_FILENO;
constinit thread_local OutstringListener *Listening;

namespace {

// errno of the last flush, 0 when it wrote all it held.
constinit thread_local int Flush_error;

// Spells what the buffer holds as phones at each write; null: codes.
constinit thread_local textalk::PhoneWriter *Phones;

textalk::PhoneWriter *phones_in(textalk::Notation notation)
{
    static thread_local std::unique_ptr<textalk::PhoneWriter> owner;
    owner.reset(notation == textalk::Notation::codes ? nullptr : new textalk::PhoneWriter(notation));
    return owner.get();
}

}  // namespace

void output_in_notation(textalk::Notation notation)
{
    Phones = phones_in(notation);
}

void output_to(int fd)
{
    Out_file = fd;
    Output.used = 0;
    Output.line_buffered = isatty(fd) == 1;
    Output.failed = false;
    Output.target = nullptr;
    Output.target_context = nullptr;
    Flush_error = 0;
    if (Phones)
        Phones = phones_in(textalk::Notation::codes);
}

void output_through(OutputTarget target, void *context)
{
    Output.target = target;
    Output.target_context = context;
}

void flush_output(void)
{
    if (Output.used == 0)
        return;
    if (Out_file == STDOUT_FILENO)
        std::fflush(stdout);
    const char *from = Output.bytes;
    std::size_t left = Output.used;
    Output.used = 0;
    ++Output.flushes;
    if (Phones) {
        Phones->forget_text();
        Phones->add_lines(std::string_view(from, left));
        from = Phones->text().data();
        left = Phones->text().size();
    }
    while (left > 0) {
        const ssize_t wrote = Output.target ? Output.target(Output.target_context, from, left)
                                            : write(Out_file, from, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // the first failure is the one reported
            if (!Flush_error)
                Flush_error = wrote < 0 && errno ? errno : EIO;
            Output.failed = true;
            return;
        }
        from += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

void out_long_text(const char *text, std::size_t bytes)
{
    if (bytes > Output_room - Output.used)
        flush_output();
    for (; bytes > Output_room; text += Output_room, bytes -= Output_room) {
        std::memcpy(Output.bytes, text, Output_room);
        Output.used = Output_room;
        flush_output();
    }
    std::memcpy(Output.bytes + Output.used, text, bytes);
    Output.used += bytes;
}

void out_lines(const char *text, std::size_t bytes)
{
    out_text(text, bytes);
    if (Output.line_buffered && std::memchr(text, '\n', bytes))
        flush_output();
}

void flush_before_input(void)
{
    if (isatty(STDOUT_FILENO) != 1)
        return;
    if (Out_file == STDOUT_FILENO)
        flush_output();
    std::fflush(stdout);
}

void fail_output(int error)
{
    if (!Flush_error)
        Flush_error = error ? error : EIO;
    Output.failed = true;
}

int output_error(void)
{
    return Output.failed ? (Flush_error ? Flush_error : EIO) : 0;
}

int finish_output(void)
{
    // Messages printed on standard output and the phoneme text there make
    // one stream: a failure of either counts.
    bool failed = false;
    int error = 0;
    if (Out_file == STDOUT_FILENO) {
        errno = 0;
        if (std::fflush(stdout) != 0) {
            failed = true;
            error = errno;
        }
        failed = failed || std::ferror(stdout);
    }
    flush_output();
    if (Flush_error)
        error = Flush_error;
    failed = failed || Output.failed;
    if (Out_file != STDOUT_FILENO && close(Out_file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    return failed ? (error ? error : EIO) : 0;
}

OutstringListener::OutstringListener() : outer_(Listening)
{
    Listening = this;
}

OutstringListener::~OutstringListener()
{
    Listening = outer_;
}

void tell_listeners(const char *string, std::size_t length)
{
    for (OutstringListener *l = Listening; l; l = l->outer_)
        l->heard(string, length);
}

void outstring(const char *string)
{
    outstring(string, std::strlen(string));
}

namespace {

// outstring when the string does more than go into the buffer: it is heard,
// spoken, observed, or not written.
[[gnu::noinline]] void outstring_at_large(const char *string, std::size_t length)
{
    if (Listening)
        tell_listeners(string, length);
    if (!no_ultra)
        gus_speak(string);
    if (token_observer) [[unlikely]] {
        token_observer->said(string, length);  // the observer writes, if anyone does
        return;
    }
    if (!verbose)
        return;
    out_text(string, length);
    // While the card speaks on a device, each string shows as it is heard.
    // Recording into a file, the text goes out with each piece of the file.
    if (!no_ultra && length > 0 && (card_is_realtime() || Phones))
        flush_output();
}

}  // namespace

void outstring(const char *string, std::size_t length)
{
    if (!only_the_buffer_hears()) [[unlikely]] {
        outstring_at_large(string, length);
        return;
    }
    out_text(string, length);
}

char *out_room(std::size_t bytes)
{
    return buffer_room(bytes);
}

void out_appended(const char *end)
{
    buffer_appended(end);
}

void outchar(int chr)
{
    if (token_observer) [[unlikely]] {
        token_observer->wrote(chr);
        return;
    }
    out_char(chr);
}

void out_char(int chr)
{
    if (Output.used == Output_room) [[unlikely]]
        flush_output();
    Output.bytes[Output.used++] = static_cast<char>(chr);
    // On a device, a line end shows once its line has been heard, rather than
    // waiting in the buffer for the next line (or being lost to a signal).
    if (chr == '\n' && ((!no_ultra && card_is_realtime()) || Output.line_buffered))
        flush_output();
}
