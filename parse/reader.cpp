// The look-ahead reader: a window of four characters over In_file that
// never reads behind a newline until that newline has been consumed.
#include <cerrno>

#include "parse/textalk.h"

std::int16_t Char, Char1, Char2, Char3;
int In_error;

// One byte of the input, or -1 at its end. A read error ends the input as
// well; its errno is kept in In_error for main to report.
static inline int next_byte(void)
{
    int c = getc_unlocked(In_file);
    if (c == EOF) {
        if (ferror_unlocked(In_file) && !In_error)
            In_error = errno ? errno : EIO;
        return -1;
    }
    return c;
}

int new_char(void)
{
    if (Char == '\n' && Char1 == '\n' && Char2 == '\n' && Char3 == '\n') {
        // The newline has been consumed (or the window is new): read up to
        // four characters of the next line.
        if ((Char = next_byte()) == -1) {
            Char1 = Char2 = Char3 = -1;
            return Char;
        }
        if (Char == '\n')
            return Char;
        if ((Char1 = next_byte()) == -1) {
            Char2 = Char3 = -1;
            return Char;
        }
        if (Char1 == '\n')
            return Char;
        if ((Char2 = next_byte()) == -1) {
            Char3 = -1;
            return Char;
        }
        if (Char2 == '\n')
            return Char;
        Char3 = next_byte();
        return Char;
    }

    Char = Char1;
    Char1 = Char2;
    Char2 = Char3;
    // A newline or the end stays in the last slot: nothing behind it is read.
    if (Char3 != '\n' && Char3 != -1)
        Char3 = next_byte();
    return Char;
}

int makeupper(int character)
{
    if (character >= 'a' && character <= 'z')
        return character - 32;
    return character;
}
