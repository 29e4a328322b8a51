// Words, abbreviations and every character that starts no word or number.
#include <cstring>

#include <string_view>

#include "data/lexicon.h"
#include "parse/chars.h"
#include "parse/output.h"
#include "parse/textalk.h"
#include "parse/tokens.h"
#include "parse/word_cache.h"
#include "spellwor/spellwor.h"

namespace {

// A piece of a word holds at most this many characters; a longer word is
// spoken piece by piece.
constexpr int Piece = 126;
// A word buffer: a blank, a piece, a blank and the NUL.
constexpr int Word_room = Piece + 3;

// The upper-case form of each word character (letters and the apostrophe),
// 0 for every other byte, indexed by the character + 1 so that the end of
// input (-1) has a place too.
struct WordTable {
    unsigned char upper[257];
    constexpr WordTable() : upper()
    {
        for (int c = 0; c < 256; ++c)
            upper[c + 1] = static_cast<unsigned char>(
                is_letter(c) || c == '\'' ? ::upper(c) : 0);
    }
};
constexpr WordTable Word_chars;

// A whole word (its blank-padded buffer of `length` bytes) said from the
// lexicon, when there is one and the word is in it.
bool said_from_lexicon(const char *buff, int length)
{
    if (!word_lexicon) [[likely]]
        return false;
    const char *found = word_lexicon->find(std::string_view(buff + 1, static_cast<std::size_t>(length - 2)));
    if (!found)
        return false;
    outstring(found);
    return true;
}

// A character outside any word or number, as the punctuation mode has it.
void say_character(int character)
{
    if (punctuation_mode == textalk::Punctuation::all) [[likely]] {
        say_ascii(character);
        return;
    }
    switch (textalk::punctuation_said(character, punctuation_mode)) {
    case textalk::Said::name: say_ascii(character); break;
    case textalk::Said::pause: outstring(" "); break;
    case textalk::Said::nothing: break;
    }
}

}  // namespace

static void abbreviation(const char *buff, bool whole);

void have_letter(void)
{
    char buff[Word_room];
    buff[0] = ' ';
    buff[1] = static_cast<char>(upper(Char));
    int count = 2;
    bool whole = true;  // said in one piece
    for (;;) {
        new_char();
        const unsigned char u = Word_chars.upper[Char + 1];
        if (!u)
            break;
        buff[count++] = static_cast<char>(u);
        if (count == Piece + 1) {
            // a full piece is said at once; the word goes on behind its
            // leading blank
            buff[count] = ' ';
            buff[count + 1] = '\0';
            say_word(buff, count + 1);
            count = 1;
            whole = false;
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
        say_character(static_cast<unsigned char>(buff[1]));  // one-letter words are named
    else if (Char == '.')
        abbreviation(buff, whole);
    else if (whole && said_from_lexicon(buff, count + 1))
        ;  // the lexicon's words never reach the word cache
    else
        say_word(buff, count + 1);

    // well-known: the hyphen is dropped and the next word starts at the letter
    if (Char == '-' && is_letter(Char1))
        new_char();
}

void abbrev(const char *buff)
{
    abbreviation(buff, true);
}

// abbrev of a buffer that holds a whole word, or the last piece of a longer
// one (which the lexicon does not know).
void abbreviation(const char *buff, bool whole)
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
            if (token_observer)
                token_observer->token_is(textalk::TokenKind::abbreviation);
            if (a.spelled)
                spell_word(a.said);
            else
                say_word(a.said, static_cast<int>(std::strlen(a.said)));
            new_char();
            return;
        }
    }
    const int length = static_cast<int>(std::strlen(buff));
    if (!whole || !said_from_lexicon(buff, length))
        say_word(buff, length);
}

void have_special(void)
{
    if (Char == '\n')
        outchar('\n');  // the output keeps the input's lines, with or without -v
    else if (!is_white(Char))
        say_character(Char);
    new_char();
}
