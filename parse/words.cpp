// Words, abbreviations and every character that starts no word or number.
#include <cstdint>
#include <cstring>

#include "match/match.h"
#include "parse/chars.h"
#include "parse/sink.h"
#include "parse/textalk.h"
#include "parse/window.h"
#include "spellwor/spellwor.h"

// A piece of a word holds at most this many characters; a longer word is
// spoken piece by piece.
static constexpr int Piece = 126;

namespace {

// Words said lately and the strings the rules said for them. The rule
// matcher keeps no state, so a word always says the same strings; a word
// found here has them said again through outstrings, exactly as the
// matcher would have said them. Short words only, in a table of fixed
// size: a new word takes the place of the one it hashes to.
constexpr int Cache_size = 8192;   // a power of two
constexpr int Cached_word = 24;    // longest buffer kept, blanks included
constexpr int Cached_text = 96;    // room for the strings, one after the other

struct Cached {
    std::uint64_t word[Cached_word / 8];  // the buffer, padded with NULs
    unsigned char length;                 // of the buffer; 0 for an empty slot
    unsigned char count;                  // strings said, at most one per character
    unsigned char bytes;                  // of text
    unsigned char lengths[Cached_word];
    char text[Cached_text];
};

Cached Cache[Cache_size];

Cached *learning;      // the slot being filled while the rules speak
bool learning_failed;  // the strings did not fit

void learn(const char *string)
{
    const std::size_t n = std::strlen(string);
    Cached &slot = *learning;
    if (learning_failed || slot.count == Cached_word || slot.bytes + n > sizeof slot.text) {
        learning_failed = true;
        return;
    }
    std::memcpy(slot.text + slot.bytes, string, n);
    slot.bytes = static_cast<unsigned char>(slot.bytes + n);
    slot.lengths[slot.count++] = static_cast<unsigned char>(n);
}

// xlate_word of a buffer of `length` bytes, remembered when it is short.
// Anyone else listening to the sink turns the cache off.
void say_word(const char *buff, int length)
{
    if (length > Cached_word || outstring_recorder) {
        xlate_word(buff);
        return;
    }
    std::uint64_t word[Cached_word / 8] = {};
    std::memcpy(word, buff, static_cast<std::size_t>(length));
    std::uint64_t hash = (word[0] * 0x9E3779B97F4A7C15u) ^ (word[1] * 0xC2B2AE3D27D4EB4Fu) ^
                         (word[2] * 0x165667B19E3779F9u);
    hash ^= hash >> 29;
    Cached &slot = Cache[(hash * 0xBF58476D1CE4E5B9u >> 40) & (Cache_size - 1)];

    if (slot.length == length && slot.word[0] == word[0] && slot.word[1] == word[1] &&
        slot.word[2] == word[2]) {
        outstrings(slot.text, slot.bytes, slot.lengths, slot.count);
        return;
    }

    slot.length = slot.count = slot.bytes = 0;
    learning = &slot;
    learning_failed = false;
    outstring_recorder = learn;
    xlate_word(buff);
    outstring_recorder = nullptr;
    if (!learning_failed) {
        std::memcpy(slot.word, word, sizeof word);
        slot.length = static_cast<unsigned char>(length);
    }
}

void say_word(const char *buff)
{
    say_word(buff, static_cast<int>(std::strlen(buff)));
}

}  // namespace

void have_letter(void)
{
    // a blank, up to 126 word characters, a blank, the NUL
    char buff[Piece + 3];
    int count;

    buff[0] = ' ';
    buff[1] = static_cast<char>(upper(Char));
    count = 2;

    // advance_window is new_char, inlined for this loop
    while (advance_window(), is_letter(Char) || Char == '\'') {
        buff[count++] = static_cast<char>(upper(Char));
        if (count == Piece + 1) {
            buff[count] = ' ';
            buff[count + 1] = '\0';
            say_word(buff, count + 1);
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
        say_word(buff, count + 1);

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
                say_word(a.said);
            new_char();
            return;
        }
    }
    say_word(buff);
}

void have_special(void)
{
    if (Char == '\n')
        outchar('\n');  // the output keeps the input's lines, with or without -v
    else if (!is_white(Char))
        say_ascii(Char);
    advance_window();  // new_char, inlined: every blank of the text comes here
}
