// Inside the command driver: the output buffer behind outstring and
// outchar, and the listeners that may hear every phoneme string.
#pragma once

#include <cstddef>
#include <cstring>

#include <sys/types.h>

#include "data/notation.h"
#include "parse/per_thread.h"

// Bytes held before they are written with write(2).
inline constexpr std::size_t Output_room = 1 << 17;

// Where the bytes go when not straight to write(2) of Out_file: a function
// with write's contract, called with `context`.
using OutputTarget = ssize_t (*)(void *context, const char *bytes, std::size_t size);

struct OutputBuffer {
    char bytes[Output_room];
    std::size_t used;
    bool line_buffered;  // Out_file is a terminal: written at every newline
    bool failed;         // a write has failed since output_to
    OutputTarget target;  // null: write(2) of Out_file
    void *target_context;
    unsigned long flushes;  // writes of the buffer so far
};

HOT_TLS extern constinit thread_local OutputBuffer Output;

// Writes to Out_file = fd from now on, from an empty buffer.
void output_to(int fd);
// Hands what would go to Out_file to `target` from now on.
void output_through(OutputTarget target, void *context);

// From now on (until output_to) the phoneme text is written in `notation`:
// what the buffer holds is spelled as phones each time it is written.
void output_in_notation(textalk::Notation notation);

// Writes what the buffer holds. When Out_file is standard output, what the
// program printed there through stdio goes first, so that its messages keep
// their place among the phoneme text. A failed write loses what it held
// and is remembered.
void flush_output(void);

// What the C library does before it reads a terminal: standard output, if
// it is line-buffered, is written.
void flush_before_input(void);

// Writes the rest and closes Out_file unless it is standard output. 0, or
// the errno of the first write error, which makes the run fail.
int finish_output(void);

// A write of the output made past the buffer failed with `error`: the
// output counts as failed, and finish_output reports the first such error.
void fail_output(int error);

// 0, or the errno of the first write of the output since output_to that
// failed.
int output_error(void);

// outchar without a token observer: appends one byte, and writes the
// buffer at a newline with a card or on a terminal.
void out_char(int chr);

// out_text of more than fits the buffer's rest in one short copy.
void out_long_text(const char *text, std::size_t bytes);

// Appends bytes that hold no newline.
inline void out_text(const char *text, std::size_t bytes)
{
    if (bytes > 16 || Output_room - Output.used < 16) [[unlikely]] {
        out_long_text(text, bytes);
        return;
    }
    // A few moves of fixed size that may overlap, within the bytes of `text`
    // (for short copies of varying length a compiler may otherwise call
    // memcpy or choose a slow string instruction).
    char *const to = Output.bytes + Output.used;
    if (bytes >= 8) {
        std::memcpy(to, text, 8);
        std::memcpy(to + bytes - 8, text + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(to, text, 4);
        std::memcpy(to + bytes - 4, text + bytes - 4, 4);
    } else if (bytes > 0) {
        to[0] = text[0];
        to[bytes / 2] = text[bytes / 2];
        to[bytes - 1] = text[bytes - 1];
    }
    Output.used += bytes;
}

// out_room and out_appended (parse/output.h), inline for the scanner.
inline char *buffer_room(std::size_t bytes);
inline void buffer_appended(const char *end)
{
    Output.used = static_cast<std::size_t>(end - Output.bytes);
}

// Appends lines of text: on a terminal, written up to the last newline.
void out_lines(const char *text, std::size_t bytes);

// Hears every string handed to outstring while it lives, before anything
// else happens to the string; listeners made while others live are heard
// first. The word cache learns a word's strings with one, and tests see
// what is said with one.
class OutstringListener {
public:
    OutstringListener();
    virtual ~OutstringListener();
    OutstringListener(const OutstringListener &) = delete;
    OutstringListener &operator=(const OutstringListener &) = delete;

    virtual void heard(const char *string, std::size_t length) = 0;

private:
    friend void tell_listeners(const char *string, std::size_t length);
    OutstringListener *outer_;
};

// The listener made last and still living, or null.
HOT_TLS extern constinit thread_local OutstringListener *Listening;

void tell_listeners(const char *string, std::size_t length);

// The flags of the run, in parse/scanner.h.
HOT_TLS extern constinit thread_local int verbose;
HOT_TLS extern constinit thread_local int no_ultra;
class TokenObserver;
HOT_TLS extern constinit thread_local TokenObserver *token_observer;

// True when what is said does nothing but go into the output buffer: -v,
// no card, nobody listening or observing.
inline bool only_the_buffer_hears(void)
{
    return !Listening && !token_observer && no_ultra && verbose;
}

inline char *buffer_room(std::size_t bytes)
{
    if (!only_the_buffer_hears() || Output_room - Output.used < bytes)
        return nullptr;
    return Output.bytes + Output.used;
}
