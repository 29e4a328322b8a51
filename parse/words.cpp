// Words, abbreviations and every character that starts no word or number.
#include <cstdint>
#include <cstring>


#include "match/match.h"
#include "parse/chars.h"
#include "parse/output.h"
#include "parse/out_buffer.h"

#include "parse/scanner.h"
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

// The hyphen between two words (well-known) is dropped, and the next word
// starts at its letter.
bool joins_words(int character, int next)
{
    return character == '-' && is_letter(next);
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

// A character that starts no word, number or money: a line end is kept
// (with or without -v), white space says nothing, the rest as the
// punctuation mode has it.
void say_special(int character)
{
    if (character == '\n')
        outchar('\n');
    else if (!is_white(character))
        say_character(character);
}

// say_word, or with `whole` false say_by_rules, of a buffer of any origin:
// the cache reads the first Word_key_room bytes of what it is given.
void say_padded(const char *buff, bool whole)
{
    const std::size_t length = std::strlen(buff);
    char padded[Word_key_room] = {};
    std::memcpy(padded, buff, length <= Word_key_room ? length : 0);  // longer: the key is not looked at
    const WordKey key = word_key(padded);
    if (whole)
        say_word(buff, static_cast<int>(length), key);
    else
        say_by_rules(buff, static_cast<int>(length), key);
}

// The characters of a word after its first, `first`, read from s on,
// where `held` bytes can be read, eight at a time: how many there are, or
// -1 when the word does not end within what can be read or within a piece.
// Their upper-case forms go to `to` (with Store), and the key of the word
// buffer (a blank, the word, a blank) to `key` when it is no longer than
// Word_key_room.
template <bool Store = true>
[[gnu::always_inline]] inline int word_at(const unsigned char *s, std::size_t held, unsigned char first,
                                          char *to, WordKey &key)
{
    const std::size_t room = Piece - 1;  // characters after the first that fit in a piece
    const std::size_t limit = held < room ? held : room;
    // The word characters among the eight bytes from s[i] on, upper-cased
    // and stored; the rest of the bytes 0.
    auto chunk = [&](std::size_t i, int &length) {
        const std::uint64_t x = eight::load(s + i);
        const std::uint64_t letter = eight::letters(x);
        length = eight::first(~(letter | eight::equal(x, '\'')) & eight::Highs);
        const std::uint64_t upper = eight::first_bytes(eight::upper(x, letter), length);
        if constexpr (Store)
            eight::store(to + i, upper);
        return upper;
    };
    // A blank, the first character, the rest (at most 24 in c0 to c2) and
    // a blank.
    auto keyed = [&](int rest, std::uint64_t c0, std::uint64_t c1, std::uint64_t c2) {
        const int blank = 2 + rest;
        // the trailing blank in integer i of the key, if it lies there
        auto blank_in = [blank](int i) {
            const int at = blank - 8 * i;
            return at >= 0 && at < 8 ? std::uint64_t{' '} << (8 * at) : 0;
        };
        key = {{' ' | std::uint64_t{first} << 8 | c0 << 16 | blank_in(0),
                c0 >> 48 | c1 << 16 | blank_in(1), c1 >> 48 | c2 << 16 | blank_in(2)}};
        return rest;
    };
    int length;
    if (limit < 8)
        return -1;
    const std::uint64_t c0 = chunk(0, length);
    if (length < 8)
        return keyed(length, c0, 0, 0);
    if (limit < 16)
        return -1;
    const std::uint64_t c1 = chunk(8, length);
    if (length < 8)
        return keyed(8 + length, c0, c1, 0);
    if (limit < 24)
        return -1;
    const std::uint64_t c2 = chunk(16, length);
    if (length < 8)
        return keyed(16 + length, c0, c1, c2);
    // too long for the cache: no key
    for (std::size_t i = 24; i + 8 <= limit; i += 8) {
        chunk(i, length);
        if (length < 8)
            return static_cast<int>(i) + length;
    }
    return -1;
}

// The rest of a word when it ends within the window, or within the input
// buffer behind it, and fits in one piece: stores the upper-cased
// characters from buff[2] on, moves the window onto the character after
// the word, and leaves count behind the last one and in `key` the key of
// the buffer once its trailing blank is in place (made in registers:
// reading it back from the buffer would wait for the stores). False, with
// nothing changed, for any other word.
bool rest_of_word_at_once(char *buff, int &count, WordKey &key)
{
    const std::uint64_t head = ' ' | static_cast<std::uint64_t>(static_cast<unsigned char>(buff[1])) << 8;
    if (Char3 == '\n' || Char3 == -1 || Input.next < 3) {
        // The word may end within the window; nothing of it is in the buffer.
        std::uint64_t bytes = head;
        int at = 2;
        for (const std::int16_t c : {Char1, Char2, Char3}) {
            const unsigned char u = Word_chars.upper[c + 1];
            if (!u) {
                count = at;
                key = {{bytes | std::uint64_t{' '} << (8 * at), 0, 0}};
                new_char(at - 1);
                return true;
            }
            buff[at] = static_cast<char>(u);
            bytes |= std::uint64_t{u} << (8 * at);
            ++at;
        }
        return false;
    }
    // Char3 is input, so Char1, Char2 and Char3 are the last three bytes
    // read, and they lie in the buffer just before its next byte: the word
    // is read from there, Char1 first.
    const int rest = word_at<true>(Input.data + Input.next - 3, Input.end - Input.next + 3,
                                   static_cast<unsigned char>(buff[1]), buff + 2, key);
    if (rest < 0)
        return false;
    count = 2 + rest;
    new_char(count - 1);
    return true;
}

}  // namespace

static void abbreviation(const char *buff, bool whole);

void have_letter(void)
{
    char buff[Word_room];
    std::memset(buff, 0, Word_key_room);  // as the word cache wants them
    buff[0] = ' ';
    buff[1] = static_cast<char>(upper(Char));
    int count = 2;
    bool whole = true;  // said in one piece
    WordKey key;
    const bool keyed = rest_of_word_at_once(buff, count, key);
    if (!keyed) {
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
                say_by_rules(buff, count + 1, WordKey{});  // too long for the cache: no key
                std::memset(buff + 1, 0, Word_key_room - 1);
                count = 1;
                whole = false;
            }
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
    else {
        if (!keyed)
            key = word_key(buff);
        if (whole)
            say_word(buff, count + 1, key);
        else
            say_by_rules(buff, count + 1, key);
    }

    if (joins_words(Char, Char1))
        new_char();
}

void abbrev(const char *buff)
{
    abbreviation(buff, true);
}

namespace {

// The abbreviations said in a way of their own, tested in this order; the
// full stop after one is consumed.
struct Abbreviation {
    const char *word;
    const char *said;
    bool spelled;
};
constexpr Abbreviation Abbrevs[] = {
    {" DR ", " DOCTOR ", false},
    {" MR ", " MISTER ", false},
    {" MRS ", " MISSUS ", false},
    {" PHD ", " PHD ", true},
};

// The row of a word buffer in the table, or null.
const Abbreviation *abbreviation_of(const char *buff)
{
    if (buff[4] && buff[5] && buff[6])
        return nullptr;  // longer than any
    for (const Abbreviation &a : Abbrevs)
        if (std::strcmp(buff, a.word) == 0)
            return &a;
    return nullptr;
}

}  // namespace

// abbrev of a buffer that holds a whole word, or the last piece of a longer
// one (which the lexicon does not know).
void abbreviation(const char *buff, bool whole)
{
    if (const Abbreviation *a = abbreviation_of(buff)) {
        if (token_observer)
            token_observer->token_is(textalk::TokenKind::abbreviation);
        if (a->spelled)
            spell_word(a->said);
        else
            say_padded(a->said, false);
        new_char();
        return;
    }
    say_padded(buff, whole);
}

void have_special(void)
{
    say_special(Char);
    new_char();
}

// Ordinary text straight from the bytes ahead of the window, said by the
// handlers' own functions (-v, prose: 0.73 of the handlers' time, words
// that never repeat 0.95; see docs/translator.md).
bool have_plain_run(void)
{
    if (!only_the_buffer_hears() || !word_cache_on()) [[unlikely]]
        return false;
    const unsigned char *data;
    std::size_t at, limit;
    if (!window_ahead(data, at, limit))
        return false;
    const std::size_t start = at;
    const std::size_t held = Input.end;
    while (at < limit) {
        const unsigned char c = data[at];
        if (!Word_chars.upper[c + 1]) {
            if (is_digit(c) || (c == '$' && is_digit(data[at + 1])))
                break;
            say_special(c);
            ++at;
            continue;
        }
        char buff[Word_room];
        std::memset(buff, 0, Word_key_room);
        buff[0] = ' ';
        buff[1] = static_cast<char>(upper(c));
        WordKey key;
        const int rest = word_at<true>(data + at + 1, held - at - 1, static_cast<unsigned char>(buff[1]), buff + 2, key);
        if (rest < 0)
            break;
        const int count = 2 + rest;
        const std::size_t after = at + 1 + static_cast<std::size_t>(rest);
        if (after >= limit || is_digit(data[after]))
            break;
        buff[count] = ' ';
        buff[count + 1] = '\0';
        if (count == 2)
            say_character(static_cast<unsigned char>(buff[1]));
        else if (data[after] == '.' && abbreviation_of(buff))
            break;
        else
            say_word(buff, count + 1, key);
        at = joins_words(data[after], data[after + 1]) ? after + 1 : after;
    }
    if (at == start)
        return false;
    window_to(at);
    return true;
}
