// Words, abbreviations and every character that starts no word or number.
#include <cstring>

#include "match/match.h"
#include "parse/chars.h"
#include "parse/textalk.h"
#include "spellwor/spellwor.h"

// A piece of a word holds at most this many characters; a longer word is
// spoken piece by piece.
static constexpr int Piece = 126;

void have_letter(void)
{
    // a blank, up to 126 word characters, a blank, the NUL
    char buff[Piece + 3];
    int count;

    buff[0] = ' ';
    buff[1] = static_cast<char>(makeupper(Char));
    count = 2;

    while (new_char(), is_letter(Char) || Char == '\'') {
        buff[count++] = static_cast<char>(makeupper(Char));
        if (count == Piece + 1) {
            buff[count] = ' ';
            buff[count + 1] = '\0';
            xlate_word(buff);
            count = 1;  // the word goes on behind the leading blank
        }
    }
    buff[count] = ' ';
    buff[count + 1] = '\0';

    if (is_digit(Char)) {
        // a word stuck to a number is spelled: MP3
        spell_word(buff);
        return;
    }
    if (count == 2)
        say_ascii(static_cast<unsigned char>(buff[1]));  // one-letter words are named
    else if (Char == '.')
        abbrev(buff);
    else
        xlate_word(buff);

    // well-known: the hyphen is dropped and the next word starts at the letter
    if (Char == '-' && is_letter(Char1))
        new_char();
}

void abbrev(const char *buff)
{
    // tested in this order; the full stop after a match is consumed
    static const struct {
        const char *word;
        const char *said;
        bool spelled;
    } Abbrevs[] = {
        {" DR ", " DOCTOR ", false},
        {" MR ", " MISTER ", false},
        {" MRS ", " MISSUS ", false},
        {" PHD ", " PHD ", true},
    };

    for (const auto &a : Abbrevs) {
        if (std::strcmp(buff, a.word) == 0) {
            if (a.spelled)
                spell_word(a.said);
            else
                xlate_word(a.said);
            new_char();
            return;
        }
    }
    xlate_word(buff);
}

void have_special(void)
{
    if (Char == '\n')
        outchar('\n');  // the output keeps the input's lines, with or without -v
    else if (!is_white(Char))
        say_ascii(Char);
    new_char();
}
