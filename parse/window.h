// Inside the command driver: new_char as an inline function, for the
// scanner's hottest loops. reader.cpp defines new_char by it.
#pragma once

#include "parse/textalk.h"

// The window when its newline has been consumed: the start of a new line.
int fresh_window(void);
// Notes a read error on In_file (reader.cpp).
void read_failed(void);

// One byte of the input, or -1 at its end or on a read error.
inline int next_byte(void)
{
    int c = getc_unlocked(In_file);
    if (c == EOF) [[unlikely]] {
        read_failed();
        return -1;
    }
    return c;
}

inline int advance_window(void)
{
    if (Char == '\n' && Char1 == '\n' && Char2 == '\n' && Char3 == '\n') [[unlikely]]
        return fresh_window();
    Char = Char1;
    Char1 = Char2;
    Char2 = Char3;
    // A newline or the end stays in the last slot: nothing behind it is read.
    if (Char3 != '\n' && Char3 != -1)
        Char3 = static_cast<std::int16_t>(next_byte());
    return Char;
}
