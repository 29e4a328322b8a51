// The word cache: the phoneme strings the rules said for words said lately,
// said again without the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parse/chars.h"
#include "parse/per_thread.h"

// The longest word buffer the cache keeps, blanks included.
inline constexpr int Word_key_room = 24;

// A word buffer of at most Word_key_room bytes as the cache knows it: its
// bytes and then NULs, eight to an integer, the first byte lowest.
struct WordKey {
    std::uint64_t word[Word_key_room / 8];
};

// The key of a buffer whose first Word_key_room bytes are readable and
// hold NULs from the buffer's length on.
inline WordKey word_key(const char *buff)
{
    const auto *const bytes = reinterpret_cast<const unsigned char *>(buff);
    return {{eight::load(bytes), eight::load(bytes + 8), eight::load(bytes + 16)}};
}

// xlate_word of a word buffer of `length` bytes (its blanks included, its
// NUL not), with the same effect on the sink: the same strings, one
// outstring call each, or their text in one piece when nobody but Out_file
// is there to hear them one by one. `key` is the buffer's key when it is
// no longer than Word_key_room, and is not looked at otherwise.
void say_word(const char *buff, int length, const WordKey &key);

// Turns the cache on (as it starts) or off; off, every word goes to the
// rules. Tests and the fuzzer compare the two.
void use_word_cache(bool on);

// Makes the thread's table now, with its slots and its filter of words met
// written once, for a thread that runs beside others. A page of zeros that
// is read before it is written is written through a fault that stops every
// processor running a thread of the process, to drop the page they may
// have seen; a page written first takes a fault of its own processor only.
void word_cache_ready_beside_others(void);

// ---- the cache's slots, for the run of plain text in words.cpp -------------
namespace word_cache {

inline constexpr int Sets = 8192;  // a power of two
inline constexpr int Ways = 2;
inline constexpr int Text_room = 37;  // for the strings, one after the other

// A slot: the word and the text of its strings, one cache line.
struct alignas(64) Slot {
    std::uint64_t word[Word_key_room / 8];  // the buffer, padded with NULs
    unsigned char length;                   // of the buffer; 0 for an empty slot
    unsigned char count;                    // strings said, when their lengths are kept; else 0
    unsigned char bytes;                    // of text
    char text[Text_room];
};
static_assert(sizeof(Slot) == 64);

// The hash of a key: a sum of products, whose high bits each bit of the key
// reaches.
inline std::uint64_t hash_of(const WordKey &key)
{
    const std::uint64_t *const word = key.word;
    return (word[0] * 0x9E3779B97F4A7C15u) + (word[1] * 0xC2B2AE3D27D4EB4Fu) + (word[2] * 0x165667B19E3779F9u);
}

// The set of a key: the high bits of its hash.
inline std::size_t set_of(std::uint64_t hash)
{
    static_assert(Sets == 1 << 13);
    return static_cast<std::size_t>(hash >> (64 - 13));
}

inline std::size_t set_of(const WordKey &key)
{
    return set_of(hash_of(key));
}

// The words met lately, two bits per hash in one integer of a block of
// them, so that a word met for the first time is said by the rules without
// looking in its set, which cannot hold it, and without being learned: text
// whose words never come back then neither waits for the sets' lines nor
// fills them. A word is learned the second time it is met. The bits are
// cleared after so many new words that a new word is rarely taken for one
// met before (it is then looked for in its set and learned, as before); a
// word in the sets whose bits were cleared is said once more by the rules.
// With two bits a word, both in the integer its hash picks, a new word
// finds both set about a seventh as often as it would find one bit of one
// per hash, for one read.
inline constexpr int Seen_shift = 19;  // of the bits
inline constexpr int Seen_bits = 1 << Seen_shift;
inline constexpr int Seen_integer_shift = Seen_shift - 6;  // of the integers
inline constexpr std::uint32_t Seen_new_words = Seen_bits / 32;  // between clearings

struct Seen {
    std::uint64_t bits[Seen_bits / 64];
    std::uint32_t new_words;  // since the last clearing
};

// Clears the bits: no word has been met.
void forget_seen(Seen &seen);

// Whether a word of this hash was met since the bits were last cleared;
// from now on it has been. The integer is chosen by the hash's high bits,
// its two bits by the twelve below them (the low bits of the hash see only
// the low bytes of the key).
inline bool met_before(Seen &seen, std::uint64_t hash)
{
    std::uint64_t &bits = seen.bits[hash >> (64 - Seen_integer_shift)];
    const std::uint64_t mask = std::uint64_t{1} << ((hash >> (64 - Seen_integer_shift - 6)) & 63) |
                               std::uint64_t{1} << ((hash >> (64 - Seen_integer_shift - 12)) & 63);
    if ((bits & mask) == mask) [[likely]]
        return true;
    bits |= mask;
    if (++seen.new_words == Seen_new_words) [[unlikely]]
        forget_seen(seen);
    return false;
}

// The slots of the thread's table, set by set, while the cache is on; null
// when it is off or has no memory. Made on the first call.
using Sets_of_slots = Slot (*)[Ways];
Sets_of_slots slots(void);

// The thread's words met lately, while the cache is on; null when slots()
// is.
Seen *seen(void);

}  // namespace word_cache
