// The look-ahead reader: a window of four characters over In_file that
// never reads behind a newline until that newline has been consumed.
#include <cerrno>

#include "parse/chars.h"
#include "parse/textalk.h"
#include "parse/tokens.h"
#include "parse/window.h"

std::int16_t Char, Char1, Char2, Char3;
int In_error;

// A read error ends the input as its end does; its errno is kept in
// In_error for main to report.
void read_failed(void)
{
    if (ferror_unlocked(In_file) && !In_error)
        In_error = errno ? errno : EIO;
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

int new_char(void)
{
    return advance_window();
}

int makeupper(int character)
{
    return upper(character);
}

std::size_t window_offset(void)
{
    const long read = ftell(In_file);
    if (read < 0)
        return 0;
    if (Char == -1)
        return static_cast<std::size_t>(read);
    // Char and the slots behind it that hold input bytes; nothing behind a
    // newline has been read yet, and the end of input is no byte.
    const std::int16_t slots[4] = {Char, Char1, Char2, Char3};
    long held = 1;
    for (int i = 1; i < 4 && slots[i - 1] != '\n' && slots[i] != -1; ++i)
        ++held;
    return read < held ? 0 : static_cast<std::size_t>(read - held);
}
