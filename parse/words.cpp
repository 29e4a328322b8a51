// Words, abbreviations and every character that starts no word or number.
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "match/match.h"
#include "parse/chars.h"
#include "parse/sink.h"
#include "parse/textalk.h"
#include "parse/tokens.h"
#include "data/lexicon.h"
#include "parse/window.h"
#include "spellwor/spellwor.h"

// Words may be read straight from the input stream's buffer, many
// characters at once, where the C library's stream buffer can be reached
// and the processor has SSE2; elsewhere every word is read character by
// character.
#if defined(__GLIBC__) && defined(__SSE2__)
#define WORDS_FROM_BUFFER 1
#include <emmintrin.h>
#endif

// A piece of a word holds at most this many characters; a longer word is
// spoken piece by piece.
static constexpr int Piece = 126;

namespace {

// Words said lately and the strings the rules said for them. The rule
// matcher keeps no state, so a word always says the same strings; a word
// found here has them said again, exactly as the matcher would have said
// them. Short words only, in a table of fixed size: each word has a set of
// two slots, the one used last first. A new word takes the first slot and
// pushes the word there into the second. A slot is one cache line: the word
// and the text of its strings. The length of each string lies apart and is
// kept only while the strings are said one by one (with a card, or with a
// listener); a slot learned without them is learned again when they are
// needed.
constexpr int Cache_sets = 8192;  // a power of two
constexpr int Ways = 2;
constexpr int Cached_word = 24;   // longest buffer kept, blanks included
constexpr int Cached_text = 37;   // room for the strings, one after the other
constexpr int Key_words = Cached_word / 8;

struct alignas(64) Cached {
    std::uint64_t word[Key_words];  // the buffer, padded with NULs
    unsigned char length;           // of the buffer; 0 for an empty slot
    unsigned char count;            // strings said, when their lengths are kept; else 0
    unsigned char bytes;            // of text
    char text[Cached_text];
};
static_assert(sizeof(Cached) == 64);

struct Lengths {
    unsigned char of[Cached_word];  // of each string of a slot
};

Cached Cache[Cache_sets][Ways];
Lengths Cache_lengths[Cache_sets][Ways];  // touched only when lengths are kept

Cached *learning;           // the slot being filled while the rules speak
Lengths *learning_lengths;  // where their lengths go, or null
int learned;                // strings said so far
bool learning_failed;       // the strings did not fit

void learn(const char *string)
{
    const std::size_t n = std::strlen(string);
    Cached &slot = *learning;
    if (learning_failed || learned == Cached_word || slot.bytes + n > sizeof slot.text) {
        learning_failed = true;
        return;
    }
    std::memcpy(slot.text + slot.bytes, string, n);
    slot.bytes = static_cast<unsigned char>(slot.bytes + n);
    if (learning_lengths)
        learning_lengths->of[learned] = static_cast<unsigned char>(n);
    ++learned;
}

// For each buffer length, which bytes of each key word lie within it (the
// low bytes of a word come first).
struct KeyMasks {
    std::uint64_t of[Cached_word + 1][Key_words];
    constexpr KeyMasks() : of()
    {
        for (int length = 0; length <= Cached_word; ++length)
            for (int i = 0; i < Key_words; ++i) {
                const int kept = length - 8 * i;
                of[length][i] = kept >= 8  ? ~std::uint64_t{0}
                                : kept <= 0 ? 0
                                            : (std::uint64_t{1} << (8 * kept)) - 1;
            }
    }
};
constexpr KeyMasks Key_masks;

inline bool holds(const Cached &slot, int length, const std::uint64_t *word)
{
    return slot.length == length && slot.word[0] == word[0] && slot.word[1] == word[1] &&
           slot.word[2] == word[2];
}

// A buffer of at most Cached_word bytes as the cache keeps it: its bytes,
// padded with NULs.
struct Key {
    std::uint64_t word[Key_words];
};

// The key of a buffer of `length` bytes, at most Cached_word, whose first
// Cached_word bytes are set.
inline Key key_of(const char *buff, int length)
{
    Key key;
    std::memcpy(key.word, buff, sizeof key.word);
    for (int i = 0; i < Key_words; ++i)
        key.word[i] &= Key_masks.of[length][i];
    return key;
}

// Exchanges the two slots of a set. Their lengths go with them when either
// has them kept; else they are not touched.
void swap_ways(Cached *slots, Lengths *lengths)
{
    std::swap(slots[0], slots[1]);
    if (slots[0].count || slots[1].count)
        std::swap(lengths[0], lengths[1]);
}

// xlate_word of a buffer of `length` bytes, at most Cached_word, remembered.
void say_word(const char *buff, int length, const Key &key)
{
    const std::uint64_t *const word = key.word;
    std::uint64_t hash = (word[0] * 0x9E3779B97F4A7C15u) ^ (word[1] * 0xC2B2AE3D27D4EB4Fu) ^
                         (word[2] * 0x165667B19E3779F9u);
    hash ^= hash >> 29;
    const std::size_t set = (hash * 0xBF58476D1CE4E5B9u >> 40) & (Cache_sets - 1);
    Cached *const slots = Cache[set];
    Lengths *const lengths = Cache_lengths[set];
    const bool plain = plain_sink();

    int way = 0;
    while (way < Ways && !holds(slots[way], length, key.word))
        ++way;
    if (way < Ways && (plain || slots[way].count)) {
        const Cached &slot = slots[way];
        if (!plain)
            outstrings(slot.text, slot.bytes, lengths[way].of, slot.count);
        else if (verbose)
            outtext(slot.text, slot.bytes);
        if (way > 0)
            swap_ways(slots, lengths);  // the first slot of a set is the one used last
        return;
    }
    // Not found: the first slot goes second and the second is lost. Found
    // without the lengths of its strings: the word is learned again, first.
    if (way != 0)
        swap_ways(slots, lengths);

    Cached &slot = slots[0];
    slot.length = slot.count = slot.bytes = 0;
    learning = &slot;
    learning_lengths = plain ? nullptr : &lengths[0];
    learned = 0;
    learning_failed = false;
    outstring_recorder = learn;
    xlate_word(buff);
    outstring_recorder = nullptr;
    if (!learning_failed) {
        std::memcpy(slot.word, key.word, sizeof slot.word);
        slot.length = static_cast<unsigned char>(length);
        slot.count = static_cast<unsigned char>(plain ? 0 : learned);
    }
}

// xlate_word of a buffer of `length` bytes, remembered when it is short.
// Anyone else listening to the sink turns the cache off. The first
// Cached_word bytes of `buff` are set, whatever its length.
void say_word(const char *buff, int length)
{
    if (length > Cached_word || outstring_recorder) {
        xlate_word(buff);
        return;
    }
    say_word(buff, length, key_of(buff, length));
}

// say_word of a NUL-terminated buffer, for abbrev.
void say_word(const char *buff)
{
    char padded[Cached_word + 1] = {};
    const std::size_t length = std::strlen(buff);
    if (length > Cached_word) {
        xlate_word(buff);
        return;
    }
    std::memcpy(padded, buff, length);
    say_word(padded, static_cast<int>(length));
}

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

#ifdef WORDS_FROM_BUFFER
// The rest of a word of up to 16 more characters in one step, when the
// window's last three slots are the three bytes just before the read
// position of In_file's buffer and enough of the line lies in the buffer
// behind them. Stores the upper-cased characters from buff[2] on, sets
// count, and leaves the window and the stream where the character by
// character loop would. False, with nothing changed, when the word does
// not fit these bounds.
bool rest_of_short_word(char *buff, int &count, Key &key)
{
    const auto *const base = reinterpret_cast<const unsigned char *>(In_file->_IO_read_base);
    const auto *const next = reinterpret_cast<const unsigned char *>(In_file->_IO_read_ptr);
    const auto *const end = reinterpret_cast<const unsigned char *>(In_file->_IO_read_end);
    // All four slots are input (no newline or end among them) and the
    // buffer holds the three before the read position and 32 bytes after.
    if (Char3 == '\n' || Char3 == -1 || next - base < 3 || end - next < 32)
        return false;
    const unsigned char *const s = next - 3;  // Char1, Char2, Char3, then unread bytes
    if (s[0] != Char1 || s[1] != Char2 || s[2] != Char3)
        return false;

    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    auto in_range = [](__m128i x, char low, char span) {
        const __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
    };
    const __m128i lower = in_range(v, 'a', 25);
    const __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 25);
    const __m128i word = _mm_or_si128(letter, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
    // the first byte that is no word character: the end of the word
    const int k = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(word)));
    if (k >= 16)
        return false;
    const __m128i upper = _mm_andnot_si128(_mm_and_si128(lower, _mm_set1_epi8(0x20)), v);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buff + 2), upper);
    count = 2 + k;

    // The key of the buffer, made in registers (reading it back from the
    // buffer would wait for the store): the leading blank, Char, the word
    // characters, the trailing blank at `count`, then NULs.
    const __m128i at_end = _mm_set1_epi8(static_cast<char>(count));
    auto finish = [&](__m128i bytes, __m128i index) {
        const __m128i kept = _mm_and_si128(_mm_cmplt_epi8(index, at_end), bytes);
        return _mm_or_si128(kept, _mm_and_si128(_mm_cmpeq_epi8(index, at_end), _mm_set1_epi8(' ')));
    };
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i head = _mm_insert_epi16(_mm_slli_si128(upper, 2), ' ' | buff[1] << 8, 0);
    const __m128i front = finish(head, index);
    const __m128i back = finish(_mm_srli_si128(upper, 14), _mm_add_epi8(index, _mm_set1_epi8(16)));
    key.word[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(front));
    key.word[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(front, front)));
    key.word[2] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(back));

    // The window moves to s[k]. No newline lies before it, as s[0..2] are
    // input and the rest up to s[k] word characters; behind the first
    // newline from s[k] on, every slot is a newline and nothing is read.
    int slot[4] = {s[k], s[k + 1], s[k + 2], s[k + 3]};
    int taken = 4;  // slots filled from the buffer
    if (slot[0] == '\n' || slot[1] == '\n' || slot[2] == '\n') [[unlikely]] {
        taken = slot[0] == '\n' ? 1 : slot[1] == '\n' ? 2 : 3;
        for (int i = taken; i < 4; ++i)
            slot[i] = '\n';
    }
    In_file->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(s + k + taken));
    Char = static_cast<std::int16_t>(slot[0]);
    Char1 = static_cast<std::int16_t>(slot[1]);
    Char2 = static_cast<std::int16_t>(slot[2]);
    Char3 = static_cast<std::int16_t>(slot[3]);
    return true;
}
#else
bool rest_of_short_word(char *, int &, Key &) { return false; }
#endif

// The rest of a word, character by character: stores the upper-cased
// characters from buff[count] on and leaves count behind the last one. A
// piece that reaches 126 characters is said at once, and the word goes on in
// a new piece.
bool rest_of_word(char *buff, int &count)
{
    bool pieces = false;
    // new_char, kept in registers for this loop: Char is a word character
    // on every pass, so the window only shifts and reads its last slot.
    int c, c1 = Char1, c2 = Char2, c3 = Char3;
    Unread input;
    auto put_window = [&] {
        input.give_back();
        Char = static_cast<std::int16_t>(c);
        Char1 = static_cast<std::int16_t>(c1);
        Char2 = static_cast<std::int16_t>(c2);
        Char3 = static_cast<std::int16_t>(c3);
    };
    for (;;) {
        c = c1;
        c1 = c2;
        c2 = c3;
        // A newline or the end stays in the last slot: nothing behind it is read.
        if (c3 != '\n' && c3 != -1)
            c3 = input.next();
        const unsigned char u = Word_chars.upper[c + 1];
        if (!u)
            break;
        buff[count++] = static_cast<char>(u);
        if (count == Piece + 1) {
            buff[count] = ' ';
            buff[count + 1] = '\0';
            put_window();
            say_word(buff, count + 1);
            input = Unread();
            count = 1;  // the word goes on behind the leading blank
            pieces = true;
        }
    }
    put_window();
    return pieces;
}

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

void have_letter(void)
{
    // a blank, up to 126 word characters, a blank, the NUL; the first bytes
    // are cleared for the word cache, which reads them whatever the length
    char buff[Piece + 3];
    std::memset(buff, 0, Cached_word);
    int count;

    buff[0] = ' ';
    buff[1] = static_cast<char>(upper(Char));
    count = 2;

    Key key;
    const bool keyed = rest_of_short_word(buff, count, key);
    const bool whole = keyed || !rest_of_word(buff, count);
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
        abbrev(buff);
    else if (whole && said_from_lexicon(buff, count + 1))
        ;  // the lexicon's words never reach the word cache
    else if (keyed && !outstring_recorder)
        say_word(buff, count + 1, key);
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
            if (token_observer)
                token_observer->token_is(textalk::TokenKind::abbreviation);
            if (a.spelled)
                spell_word(a.said);
            else
                say_word(a.said);
            new_char();
            return;
        }
    }
    if (!said_from_lexicon(buff, static_cast<int>(std::strlen(buff))))
        say_word(buff);
}

void have_special(void)
{
    if (Char == '\n')
        outchar('\n');  // the output keeps the input's lines, with or without -v
    else if (!is_white(Char))
        say_character(Char);
    advance_window();  // new_char, inlined: every blank of the text comes here
}
