// The program-wide state of textalk and the functions that share it: the
// look-ahead window, the flags, the streams and the token handlers. The
// phoneme sink is in parse/output.h, the speaker and the sample bank in
// speech/speaker.h.
#pragma once

#include <cstdint>

#include "parse/per_thread.h"
#include "parse/reader.h"

// ---- flags and streams (set by main) ---------------------------------------
HOT_TLS extern constinit thread_local int verbose;   // -v: write every phoneme string to Out_file
HOT_TLS extern constinit thread_local int debug;     // -d: play every phoneme sample once after loading
HOT_TLS extern constinit thread_local int no_ultra;  // set by load_phonemes when no card could be opened
HOT_TLS extern constinit thread_local int In_file;   // file descriptor of the input, read by reader.cpp alone
HOT_TLS extern constinit thread_local int Out_file;  // file descriptor of the output, written by output.cpp alone

// errno of a read error on In_file, which ends the input like its end does;
// 0 while there has been none.
HOT_TLS extern constinit thread_local int In_error;

void xlate_file(void);
// One step of xlate_file's loop without the plain run: the handler for the
// character at Char.
void have_token(void);

// ---- look-ahead window (reader.cpp) -----------------------------------------
// Each slot holds an input byte 0..255, or -1 for the end of input. Behind a
// newline every slot holds a newline until that newline has been consumed.
// Only new_char moves the window.
HOT_TLS extern constinit thread_local std::int16_t Char, Char1, Char2, Char3;

// The window when its newline has been consumed: the start of a new line.
int fresh_window(void);

inline int new_char(void)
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

// new_char, `count` times (count >= 1). When the bytes it takes lie in the
// input buffer and no newline stops the window before its new place, the
// window moves in one step.
[[gnu::always_inline]] inline int new_char(int count)
{
    const std::size_t n = static_cast<std::size_t>(count);
    if (Char3 != '\n' && Char3 != -1 && n <= Input.end - Input.next) [[likely]] {
        const unsigned char *const ahead = Input.data + Input.next;
        // Every byte taken but the last lands in a slot that new_char
        // looks at before it reads the next one: none of them may be a
        // newline.
        if (Input.next + n - 1 <= next_newline()) {
            Input.next += n;
            switch (n) {
            case 1:
                Char = Char1;
                Char1 = Char2;
                Char2 = Char3;
                Char3 = ahead[0];
                return Char;
            case 2:
                Char = Char2;
                Char1 = Char3;
                Char2 = ahead[0];
                Char3 = ahead[1];
                return Char;
            case 3:
                Char = Char3;
                Char1 = ahead[0];
                Char2 = ahead[1];
                Char3 = ahead[2];
                return Char;
            default:
                Char = ahead[n - 4];
                Char1 = ahead[n - 3];
                Char2 = ahead[n - 2];
                Char3 = ahead[n - 1];
                return Char;
            }
        }
    }
    for (; count > 0; --count)
        new_char();
    return Char;
}

// The input bytes from Char on, when the window stands on them in the
// input buffer: the buffer's bytes, the place of Char in them, and the
// place up to which window_to may move the window without a read.
bool window_ahead(const unsigned char *&data, std::size_t &at, std::size_t &limit);

// Moves the window onto the byte at `at` (as far as window_ahead allows),
// as new_char would one byte at a time: a newline among the three bytes
// behind it stops the window there.
void window_to(std::size_t at);

int makeupper(int character);

// ---- token handlers -------------------------------------------------------
// Each is entered with Char on the character that selected it and returns
// with Char on the first character it did not consume.
void have_letter(void);
void have_special(void);
void abbrev(const char *buff);
void have_number(void);
void have_dollars(void);
// Ordinary text (words, blanks, line ends, characters said by name) taken
// from the bytes ahead of the window while nothing but the output buffer
// hears what is said, with the handlers' own functions: true when it took
// any, with the window where the handlers would have left it.
bool have_plain_run(void);
