// The look-ahead reader: the input buffer, and a window of four characters
// over it that never reads behind a newline until that newline has been
// consumed.
#include "parse/reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "parse/chars.h"
#include "parse/scanner.h"
#include "parse/tokens.h"

constinit thread_local InputBuffer Input{};
constinit thread_local int In_file;
constinit thread_local int In_error;
constinit thread_local WaitHook Before_wait = nullptr;
constinit thread_local std::int16_t Char, Char1, Char2, Char3;

void input_from(int fd, std::size_t read_size)
{
    In_file = fd;
    In_error = 0;
    Input.data = Input.bytes;
    Input.next = Input.end = 0;
    Input.newline_from = SIZE_MAX;
    Input.read_size = read_size > 0 && read_size < Input_room ? read_size : Input_room;
    Input.taken_before = 0;
    Input.ended = false;
    Input.terminal = isatty(fd) == 1;
    struct stat st;
    Input.may_wait = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    Input.source = nullptr;
    Input.source_context = nullptr;
}

void input_through(InputSource source, void *context)
{
    Input.source = source;
    Input.source_context = context;
}

InputFromMemory::InputFromMemory(const char *text, std::size_t size)
    : data_(Input.data), next_(Input.next), end_(Input.end), taken_before_(Input.taken_before),
      ended_(Input.ended), terminal_(Input.terminal), may_wait_(Input.may_wait), error_(In_error)
{
    Input.data = reinterpret_cast<const unsigned char *>(text);
    Input.newline_from = SIZE_MAX;
    Input.next = 0;
    Input.end = size;
    Input.taken_before = 0;
    Input.ended = true;  // nothing is read behind the text
    Input.terminal = false;
    Input.may_wait = false;
}

InputFromMemory::~InputFromMemory()
{
    Input.newline_from = SIZE_MAX;
    Input.data = data_;
    Input.next = next_;
    Input.end = end_;
    Input.taken_before = taken_before_;
    Input.ended = ended_;
    Input.terminal = terminal_;
    Input.may_wait = may_wait_;
    In_error = error_;
}

bool input_would_wait(void)
{
    if (!Input.may_wait)
        return false;
    pollfd in{In_file, POLLIN, 0};
    int ready;
    do
        ready = poll(&in, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 0;
}

int refill_input(void)
{
    if (Input.ended)
        return -1;
    Input.taken_before += static_cast<long long>(Input.end);
    Input.data = Input.bytes;
    Input.next = Input.end = 0;
    Input.newline_from = SIZE_MAX;
    if (Before_wait)
        Before_wait();
    const std::size_t size = Input.read_size ? Input.read_size : Input_room;
    ssize_t got;
    do
        got = Input.source ? Input.source(Input.source_context, reinterpret_cast<char *>(Input.bytes), size)
                           : read(In_file, Input.bytes, size);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // A read error ends the input as its end does; its errno is kept
        // in In_error for main to report.
        if (got < 0 && !In_error)
            In_error = errno ? errno : EIO;
        Input.ended = true;
        return -1;
    }
    Input.end = static_cast<std::size_t>(got);
    Input.next = 1;
    return Input.data[0];
}

std::size_t find_newline(void)
{
    const std::size_t held = Input.end - Input.next;
    const void *found = held ? std::memchr(Input.data + Input.next, '\n', held) : nullptr;
    Input.newline_from = Input.next;
    Input.newline = found ? static_cast<std::size_t>(static_cast<const unsigned char *>(found) - Input.data)
                          : Input.end;
    return Input.newline;
}

long long input_taken(void)
{
    return Input.taken_before + static_cast<long long>(Input.next);
}

// Reads up to four characters of the next line, stopping at its newline or
// at the end of the input.
int fresh_window(void)
{
    if ((Char = static_cast<std::int16_t>(next_byte())) == -1) {
        Char1 = Char2 = Char3 = -1;
        return Char;
    }
    if (Char == '\n')
        return Char;
    if ((Char1 = static_cast<std::int16_t>(next_byte())) == -1) {
        Char2 = Char3 = -1;
        return Char;
    }
    if (Char1 == '\n')
        return Char;
    if ((Char2 = static_cast<std::int16_t>(next_byte())) == -1) {
        Char3 = -1;
        return Char;
    }
    if (Char2 == '\n')
        return Char;
    Char3 = static_cast<std::int16_t>(next_byte());
    return Char;
}

bool window_ahead(const unsigned char *&data, std::size_t &at, std::size_t &limit)
{
    // Char is the fourth byte before the next one when all four slots hold
    // bytes of this fill, or the last byte read when it is a newline not
    // yet consumed.
    if (Char3 != '\n' && Char3 != -1 && Input.next >= 4)
        at = Input.next - 4;
    else if (Char == '\n' && Input.next >= 1 && Input.data[Input.next - 1] == '\n')
        at = Input.next - 1;
    else
        return false;
    if (Input.end < 4 || at > Input.end - 4)
        return false;
    data = Input.data;
    limit = Input.end - 4;
    return true;
}

void window_to(std::size_t at)
{
    const unsigned char *const data = Input.data;
    Char = data[at];
    std::size_t read = at + 1;  // just past the last byte in the window
    for (std::int16_t *slot : {&Char1, &Char2, &Char3}) {
        if (data[read - 1] == '\n') {
            *slot = '\n';
        } else {
            *slot = data[read];
            ++read;
        }
    }
    Input.next = read;
}

int makeupper(int character)
{
    return upper(character);
}

std::size_t window_offset(void)
{
    const long long read = input_taken();
    if (Char == -1)
        return static_cast<std::size_t>(read);
    // Char and the slots behind it that hold input bytes; nothing behind a
    // newline has been read yet, and the end of input is no byte.
    const std::int16_t slots[4] = {Char, Char1, Char2, Char3};
    long long held = 1;
    for (int i = 1; i < 4 && slots[i - 1] != '\n' && slots[i] != -1; ++i)
        ++held;
    return read < held ? 0 : static_cast<std::size_t>(read - held);
}
