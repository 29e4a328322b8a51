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

// The bytes of In_file that its buffer holds and nobody has read yet, taken
// in hand for a loop that reads many: next() is next_byte with the buffer's
// read position in a register rather than in the stream. give_back() hands
// the position back to the stream; until then nothing else may read
// In_file, nor look at its position.
struct Unread {
#ifdef __GLIBC__
    const unsigned char *next_in = reinterpret_cast<const unsigned char *>(In_file->_IO_read_ptr);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(In_file->_IO_read_end);

    int next()
    {
        if (next_in < end) [[likely]]
            return *next_in++;
        give_back();
        const int c = next_byte();  // refills the buffer
        next_in = reinterpret_cast<const unsigned char *>(In_file->_IO_read_ptr);
        end = reinterpret_cast<const unsigned char *>(In_file->_IO_read_end);
        return c;
    }

    void give_back()
    {
        In_file->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(next_in));
    }
#else
    int next() { return next_byte(); }
    void give_back() {}
#endif
};
