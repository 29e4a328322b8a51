// Words, abbreviations and every character that starts no word or number.
#include <cstdint>
#include <cstring>

#include <string_view>

#include "data/lexicon.h"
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

// say_word of a buffer of any origin: the cache reads the first
// Word_key_room bytes of what it is given.
void say_padded(const char *buff)
{
    const std::size_t length = std::strlen(buff);
    char padded[Word_key_room] = {};
    if (length > Word_key_room) {
        say_word(buff, static_cast<int>(length), word_key(padded));  // the key is not looked at
        return;
    }
    std::memcpy(padded, buff, length);
    say_word(buff, static_cast<int>(length), word_key(padded));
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
                say_word(buff, count + 1, WordKey{});  // too long for the cache: no key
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
    else if (whole && said_from_lexicon(buff, count + 1))
        ;  // the lexicon's words never reach the word cache
    else {
        if (!keyed)
            key = word_key(buff);
        say_word(buff, count + 1, key);
    }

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
                say_padded(a.said);
            new_char();
            return;
        }
    }
    if (!whole || !said_from_lexicon(buff, static_cast<int>(std::strlen(buff))))
        say_padded(buff);
}

namespace {

// Moves the window onto the byte at `at`, which lies at least four bytes
// before the end of what was read, with no newline in the bytes from the
// window's place up to it: as new_char would, one byte at a time, without
// a read. A newline among the three bytes behind it stops the window there.
void window_to(std::size_t at)
{
    const unsigned char *const data = Input.data;
    Char = data[at];
    std::size_t read = at + 1;  // just past the last byte in the window
    for (std::int16_t *slot : {&Char1, &Char2, &Char3}) {
        if (data[read - 1] == '\n') {
            *slot = '\n';
        } else {
            *slot = data[read];
            ++read;
        }
    }
    Input.next = read;
}

// The abbreviations that abbreviation says in a way of their own, as keys.
constexpr std::uint64_t key_of(const char *word)
{
    std::uint64_t key = 0;
    for (int i = 0; word[i]; ++i)
        key |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return key;
}
// The room xlate_word asks of the output buffer to put a word's text there
// itself, which is more than any word of the cache needs.
constexpr std::size_t Word_text_room = 512;
static_assert(xlate_room(Word_key_room) <= Word_text_room);

constexpr std::uint64_t Abbreviation_keys[] = {key_of(" DR "), key_of(" MR "), key_of(" MRS "), key_of(" PHD ")};

}  // namespace

bool have_plain_run(void)
{
    using word_cache::Slot;
    if (!verbose || !no_ultra || Listening || token_observer || word_lexicon) [[unlikely]]
        return false;
    const unsigned char *const data = Input.data;
    const std::size_t end = Input.end;
    std::size_t at;
    if (Char3 != '\n' && Char3 != -1 && Input.next >= 4)
        at = Input.next - 4;
    else if (Char == '\n' && Input.next >= 1 && data[Input.next - 1] == '\n')
        at = Input.next - 1;
    else
        return false;
    // The window may be moved up to here without a read.
    if (end < 4 || at > end - 4)
        return false;
    const std::size_t limit = end - 4;
    const auto sets = word_cache::slots();
    if (!sets) [[unlikely]]
        return false;
    word_cache::Seen &seen = *word_cache::seen();
    const std::size_t start = at;
    // A word is read eight bytes at a time, up to 24 of them, all read.
    constexpr std::size_t Word_read = 24;
    for (;;) {
        const unsigned char c = data[at];
        if (Word_chars.upper[c + 1]) {
            if (end - at < Word_read)
                break;
            // A word, and as long as one blank and a word follow it, the
            // next one.
            for (;;) {
                // The word characters among the eight bytes from data[at + i]
                // on, upper-cased, then a blank where the word ends, if it
                // ends there, and NULs.
                auto chunk = [&](std::size_t i, int &length) {
                    const std::uint64_t x = eight::load(data + at + i);
                    const std::uint64_t letter = eight::letters(x);
                    length = eight::first(~(letter | eight::equal(x, '\'')) & eight::Highs);
                    const std::uint64_t end_bit = length < 8 ? std::uint64_t{1} << (8 * length) : 0;
                    return (eight::upper(x, letter) & (end_bit - 1)) | end_bit * ' ';
                };
                int length;
                std::uint64_t c1 = 0, c2 = 0;
                const std::uint64_t c0 = chunk(0, length);
                int letters = length;
                if (length == 8) [[unlikely]] {
                    c1 = chunk(8, length);
                    letters += length;
                    if (length == 8) {
                        c2 = chunk(16, length);
                        letters += length;
                    }
                }
                const std::size_t after = at + static_cast<std::size_t>(letters);
                const int key_length = letters + 2;
                if (key_length > Word_key_room || after > limit) [[unlikely]]
                    goto stop;
                const unsigned char stop = data[after];
                if (is_digit(stop)) [[unlikely]]
                    goto stop;
                std::size_t next = after;
                if (stop == '-' && is_letter(data[after + 1])) {
                    if (after + 1 > limit)
                        goto stop;
                    next = after + 1;
                }
                // The key of the word buffer: a blank, the word, a blank.
                const WordKey key{{' ' | c0 << 8, c0 >> 56 | c1 << 8, c1 >> 56 | c2 << 8}};
                const std::uint64_t hash = word_cache::hash_of(key);
                const Slot &slot = sets[word_cache::set_of(hash)][0];
                if (letters == 1) {
                    say_character(upper(data[at]));
                } else if (stop == '.' && key_length <= 5 &&
                           (key.word[0] == Abbreviation_keys[0] || key.word[0] == Abbreviation_keys[1] ||
                            key.word[0] == Abbreviation_keys[2] || key.word[0] == Abbreviation_keys[3])) {
                    goto stop;
                } else if (!word_cache::met_before(seen, hash)) {
                    // new: not in the cache, and not learned yet
                    char buff[Word_key_room + 8] = {};
                    eight::store(buff, key.word[0]);
                    eight::store(buff + 8, key.word[1]);
                    eight::store(buff + 16, key.word[2]);
                    // straight into the output buffer where xlate_word
                    // would put it there too
                    char *const to = Output.bytes + Output.used;
                    char *said = nullptr;
                    if (Output_room - Output.used >= Word_text_room) [[likely]]
                        said = xlate_word_to(buff, static_cast<std::size_t>(key_length), to);
                    if (said)
                        Output.used = static_cast<std::size_t>(said - Output.bytes);
                    else
                        xlate_word(buff);
                } else if (slot.length == key_length && slot.word[0] == key.word[0] &&
                           slot.word[1] == key.word[1] && slot.word[2] == key.word[2]) [[likely]] {
                    if (Output_room - Output.used >= word_cache::Text_room) [[likely]] {
                        std::memcpy(Output.bytes + Output.used, slot.text, word_cache::Text_room);
                        Output.used += slot.bytes;
                    } else {
                        out_text(slot.text, slot.bytes);
                    }
                } else {
                    char buff[Word_key_room + 8] = {};
                    eight::store(buff, key.word[0]);
                    eight::store(buff + 8, key.word[1]);
                    eight::store(buff + 16, key.word[2]);
                    say_word(buff, key_length, key);
                }
                at = next;
                if (data[at] != ' ' || !Word_chars.upper[data[at + 1] + 1] || at + 1 > limit ||
                    end - (at + 1) < Word_read)
                    break;
                ++at;
            }
            continue;
        }
        if (is_digit(c) || (c == '$' && is_digit(data[at + 1])) || at + 1 > limit)
            break;
        if (c == ' ') {
            ;  // says nothing
        } else if (c == '\n') {
            // the line's end; the window starts the next line
            if (!Output.line_buffered && Output.used < Output_room)
                Output.bytes[Output.used++] = '\n';
            else
                out_char('\n');
        } else if (!is_white(c)) {
            say_character(c);
        }
        ++at;
    }
stop:
    if (at == start)
        return false;
    window_to(at);
    return true;
}

void have_special(void)
{
    if (Char == '\n')
        outchar('\n');  // the output keeps the input's lines, with or without -v
    else if (!is_white(Char))
        say_character(Char);
    new_char();
}
