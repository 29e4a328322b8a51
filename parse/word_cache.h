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

// The set of a key: the high bits of a sum of products, which each bit of
// the key reaches.
inline std::size_t set_of(const WordKey &key)
{
    static_assert(Sets == 1 << 13);
    const std::uint64_t *const word = key.word;
    const std::uint64_t hash = (word[0] * 0x9E3779B97F4A7C15u) + (word[1] * 0xC2B2AE3D27D4EB4Fu) +
                               (word[2] * 0x165667B19E3779F9u);
    return static_cast<std::size_t>(hash >> (64 - 13));
}

// The slots of the thread's table, set by set, while the cache is on; null
// when it is off or has no memory. Made on the first call.
using Sets_of_slots = Slot (*)[Ways];
Sets_of_slots slots(void);

}  // namespace word_cache
