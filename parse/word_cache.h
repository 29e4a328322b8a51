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

// Says a whole word from a word buffer of `length` bytes (its blanks
// included, its NUL not): the lexicon's strings when it has the word, else
// the rules', with the same effect on the sink as saying them: one
// outstring call each, or their text in one piece when nobody but Out_file
// is there to hear them one by one. `key` is the buffer's key when it is
// no longer than Word_key_room, and is not looked at otherwise.
void say_word(const char *buff, int length, const WordKey &key);

// say_word of what the rules alone say: the last piece of a long word, the
// words an abbreviation stands for.
void say_by_rules(const char *buff, int length, const WordKey &key);

// Turns the cache on (as it starts) or off; off, every word goes to the
// rules. Tests and the fuzzer compare the two.
void use_word_cache(bool on);
bool word_cache_on(void);

// The set of the cache a key falls in, so that tests can choose words that
// share one.
std::size_t word_cache_set(const WordKey &key);

// Makes the thread's table now, with its slots and its filter of words met
// written once, for a thread that runs beside others. A page of zeros that
// is read before it is written is written through a fault that stops every
// processor running a thread of the process, to drop the page they may
// have seen; a page written first takes a fault of its own processor only.
void word_cache_ready_beside_others(void);
