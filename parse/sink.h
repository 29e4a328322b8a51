// Inside the command driver: more ways into the phoneme sink.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "parse/textalk.h"
#include "parse/tokens.h"

// When set, called with every string handed to outstring, after the test
// seam. The word cache uses it to learn what the rules say for a word.
extern void (*outstring_recorder)(const char *string);

// Says `count` strings again, with the same effect as one outstring call
// for each: `text` holds them one after the other, `bytes` long in all, and
// `lengths` the length of each.
void outstrings(const char *text, std::size_t bytes, const unsigned char *lengths, int count);

// True when outstring does nothing but write: no card to speak on and
// nobody listening. Its strings may then be written in one piece.
inline bool plain_sink(void)
{
    return no_ultra && !outstring_tap && !outstring_recorder && !token_observer;
}

// Copies `bytes` bytes, at most 64, with a few moves of fixed size that may
// overlap; nothing outside the `bytes` bytes at `to` is written. (For short
// copies of varying length a compiler may otherwise choose a slow string
// instruction.)
inline void copy_short(char *to, const char *from, std::size_t bytes)
{
    if (bytes >= 16) {
        std::memcpy(to, from, 16);
        if (bytes > 32) {
            std::memcpy(to + 16, from + 16, 16);
            if (bytes > 48)
                std::memcpy(to + 32, from + 32, 16);
        }
        std::memcpy(to + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else if (bytes > 0) {
        to[0] = from[0];
        to[bytes / 2] = from[bytes / 2];
        to[bytes - 1] = from[bytes - 1];
    }
}

// Writes `bytes` characters to Out_file, with the effect of outchar of each
// when there is no card (no flush at a newline).
inline void outtext(const char *text, std::size_t bytes)
{
#ifdef __GLIBC__
    // What putc_unlocked does for one character, for all of them at once
    // while they fit in the stream's buffer.
    FILE *const out = Out_file;
    if (bytes <= 64 && static_cast<std::size_t>(out->_IO_write_end - out->_IO_write_ptr) >= bytes) {
        copy_short(out->_IO_write_ptr, text, bytes);
        out->_IO_write_ptr += bytes;
        return;
    }
#endif
    fwrite_unlocked(text, 1, bytes, Out_file);
}
