// The input buffer: the bytes of In_file read with read(2) and not yet
// taken by the look-ahead window. Only the window (new_char, textalk.h)
// takes bytes from it.
#pragma once

#include <cstddef>

#include <sys/types.h>

#include "parse/per_thread.h"

// Bytes asked of read(2) at a time; a terminal gives at most one line.
inline constexpr std::size_t Input_room = 1 << 16;

// Where the bytes come from when not straight from read(2) of In_file: a
// function with read's contract (the bytes given, 0 at the end, -1 with
// errno on an error), called with `context`.
using InputSource = ssize_t (*)(void *context, char *buffer, std::size_t size);

struct InputBuffer {
    unsigned char bytes[Input_room];
    const unsigned char *data;  // the bytes being taken: `bytes`, or text in memory
    std::size_t next;        // the first byte not yet taken
    std::size_t end;         // just past the last byte read
    std::size_t read_size;   // asked of each read(2), at most Input_room
    long long taken_before;  // bytes of earlier fills, all taken
    bool ended;              // the end or a read error was seen: no more reads
    bool terminal;           // In_file is a terminal
    bool may_wait;           // In_file is no regular file: a read may wait for more
    InputSource source;      // null: read(2) of In_file
    void *source_context;
    // The first newline at or after `next` is at `newline` (or there is
    // none before `end`, and `newline` is `end`) while
    // newline_from <= next <= newline.
    std::size_t newline_from;
    std::size_t newline;
};

HOT_TLS extern constinit thread_local InputBuffer Input;

// Reads In_file = fd from now on, from an empty buffer, with In_error 0.
// `read_size` below Input_room makes every read(2) shorter (tests).
void input_from(int fd, std::size_t read_size = Input_room);

// What must be out before the reader may wait for more input; main installs
// it, for the lines already read and for a card recording into a stream.
using WaitHook = void (*)(void);
extern constinit thread_local WaitHook Before_wait;

// True when a read of In_file now would wait for more input: it may wait
// (a pipe, a terminal, a socket) and holds nothing to read yet.
bool input_would_wait(void);

// Takes the bytes of In_file through `source` from now on.
void input_through(InputSource source, void *context);

// While one lives, the window reads `size` bytes at `text` and then the end
// of the input; afterwards the input it read before goes on where it was.
class InputFromMemory {
public:
    InputFromMemory(const char *text, std::size_t size);
    ~InputFromMemory();
    InputFromMemory(const InputFromMemory &) = delete;
    InputFromMemory &operator=(const InputFromMemory &) = delete;

private:
    const unsigned char *data_;
    std::size_t next_, end_;
    long long taken_before_;
    bool ended_, terminal_, may_wait_;
    int error_;
};

// Fills the empty buffer and takes its first byte; -1 at the end of the
// input or on a read error (whose errno goes to In_error).
int refill_input(void);

// How many bytes the window has taken from In_file.
long long input_taken(void);

// Where the first newline at or after Input.next lies in the buffer
// (Input.end when none does).
std::size_t find_newline(void);

inline std::size_t next_newline(void)
{
    if (Input.newline_from <= Input.next && Input.next <= Input.newline) [[likely]]
        return Input.newline;
    return find_newline();
}

// One byte of the input, or -1 at its end or on a read error.
inline int next_byte(void)
{
    if (Input.next < Input.end) [[likely]]
        return Input.data[Input.next++];
    return refill_input();
}
