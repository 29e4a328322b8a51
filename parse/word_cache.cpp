// The word cache. The rule matcher keeps no state, so a word always says
// the same strings; a word found here has them said again, exactly as the
// matcher would have said them.
//
// Short words only, in a table of fixed size: each word has a set of two
// slots, the one used last first. A new word takes the first slot and
// pushes the word there into the second. A slot is one cache line: the word
// and the text of its strings. The length of each string lies apart and is
// kept only while the strings are said one by one (with a card, or with a
// listener); a slot learned without them is learned again when they are
// needed. The run of plain text in words.cpp says a word it meets for the
// first time by the rules alone, and learns it when it meets it again
// (word_cache::met_before).
#include "parse/word_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "match/match.h"
#include "parse/output.h"
#include "parse/out_buffer.h"
#include "parse/scanner.h"
#include "parse/tokens.h"

namespace {

using word_cache::Slot;
constexpr int Cache_sets = word_cache::Sets;
constexpr int Ways = word_cache::Ways;
constexpr int Cached_word = Word_key_room;  // longest buffer kept, blanks included
constexpr int Longest_string = 255;  // a string said again is copied into this much
using Cached = Slot;

struct Lengths {
    unsigned char of[Cached_word];  // of each string of a slot
};

// Each thread has a table of its own, made when it first says a word, in
// pages of zeros that take memory only once they are used.
struct Table {
    Cached slots[Cache_sets][Ways];
    Lengths lengths[Cache_sets][Ways];  // touched only when lengths are kept
    word_cache::Seen seen;
};
HOT_TLS constinit thread_local Table *Cache = nullptr;
HOT_TLS constinit thread_local bool Cache_on = true;

// Gives the thread's table back when the thread ends.
struct TableOwner {
    ~TableOwner()
    {
        if (Cache)
            munmap(Cache, sizeof(Table));
        Cache = nullptr;
    }
};

// The thread's table; null when no memory is left for it.
Table *table()
{
    if (!Cache) [[unlikely]] {
        static thread_local TableOwner owner;
        void *pages = mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Cache = pages == MAP_FAILED ? nullptr : static_cast<Table *>(pages);
    }
    return Cache;
}

using Key = WordKey;

bool holds(const Cached &slot, int length, const Key &key)
{
    return slot.length == length && slot.word[0] == key.word[0] && slot.word[1] == key.word[1] &&
           slot.word[2] == key.word[2];
}

using word_cache::set_of;

// True when outstring does nothing but write: no card to speak on and
// nobody listening or observing. A word's strings may then be written in
// one piece.
bool plain_sink(void)
{
    return no_ultra && !Listening && !token_observer;
}

// Appends the text of a slot: a copy of fixed size, which stays within the
// slot, where the output buffer has room for it.
inline void out_slot_text(const char *text, std::size_t bytes)
{
    if (Output_room - Output.used >= word_cache::Text_room) [[likely]] {
        std::memcpy(Output.bytes + Output.used, text, word_cache::Text_room);
        Output.used += bytes;
        return;
    }
    out_text(text, bytes);
}

// Exchanges the two slots of a set. Their lengths go with them when either
// has them kept; else they are not touched.
void swap_ways(Cached *slots, Lengths *lengths)
{
    std::swap(slots[0], slots[1]);
    if (slots[0].count || slots[1].count)
        std::swap(lengths[0], lengths[1]);
}

// Says `count` strings again, with the same effect as one outstring call
// for each: `text` holds them one after the other, and `lengths` the length
// of each.
void say_again(const char *text, const unsigned char *lengths, int count)
{
    char string[Longest_string + 1];
    for (int i = 0; i < count; ++i) {
        std::memcpy(string, text, lengths[i]);
        string[lengths[i]] = '\0';
        outstring(string, lengths[i]);
        text += lengths[i];
    }
}

// Records the text the rules write for a word while it is translated, when
// nobody but Out_file hears it: what the output buffer gained meanwhile,
// unless it was written out in between.
class TextCapture {
public:
    explicit TextCapture(Cached &slot)
        : slot_(slot), start_(Output.used), flushes_(Output.flushes)
    {
        slot_.length = slot_.count = slot_.bytes = 0;
    }

    void keep(const Key &key, int length)
    {
        const std::size_t bytes = Output.used - start_;
        if (Output.flushes != flushes_ || bytes > sizeof slot_.text)
            return;
        // one copy of fixed size where the buffer has that many bytes
        if (start_ + sizeof slot_.text <= Output_room)
            std::memcpy(slot_.text, Output.bytes + start_, sizeof slot_.text);
        else
            std::memcpy(slot_.text, Output.bytes + start_, bytes);
        std::memcpy(slot_.word, key.word, sizeof slot_.word);
        slot_.bytes = static_cast<unsigned char>(bytes);
        slot_.length = static_cast<unsigned char>(length);
    }

private:
    Cached &slot_;
    std::size_t start_;
    unsigned long flushes_;
};

// Records the strings the rules say for a word into its slot, one by one
// with their lengths, while the word is translated.
class Capture : public OutstringListener {
public:
    Capture(Cached &slot, Lengths *lengths) : slot_(slot), lengths_(lengths)
    {
        slot_.length = slot_.count = slot_.bytes = 0;
    }

    void heard(const char *string, std::size_t length) override
    {
        if (failed_ || strings_ == Cached_word || slot_.bytes + length > sizeof slot_.text) {
            failed_ = true;
            return;
        }
        std::memcpy(slot_.text + slot_.bytes, string, length);
        slot_.bytes = static_cast<unsigned char>(slot_.bytes + length);
        if (lengths_)
            lengths_->of[strings_] = static_cast<unsigned char>(length);
        ++strings_;
    }

    // Keeps the slot for the word, unless its strings did not fit.
    void keep(const Key &key, int length)
    {
        if (failed_)
            return;
        std::memcpy(slot_.word, key.word, sizeof slot_.word);
        slot_.length = static_cast<unsigned char>(length);
        slot_.count = static_cast<unsigned char>(lengths_ ? strings_ : 0);
    }

private:
    Cached &slot_;
    Lengths *lengths_;  // null: the lengths are not kept
    int strings_ = 0;
    bool failed_ = false;
};

}  // namespace

void word_cache_ready_beside_others(void)
{
#ifdef MADV_POPULATE_WRITE
    Table *const t = table();
    if (!t)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto populate = [page](const void *from, const void *to) {
        const auto begin = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(to);
        if (end > begin)
            madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
    };
    populate(t->slots, t->slots + Cache_sets);
    populate(&t->seen, t + 1);
#endif
}

void use_word_cache(bool on)
{
    Cache_on = on;
}

word_cache::Sets_of_slots word_cache::slots(void)
{
    Table *const cache = Cache_on ? table() : nullptr;
    return cache ? cache->slots : nullptr;
}

word_cache::Seen *word_cache::seen(void)
{
    Table *const cache = Cache_on ? table() : nullptr;
    return cache ? &cache->seen : nullptr;
}

void word_cache::forget_seen(Seen &seen)
{
    std::memset(seen.bits, 0, sizeof seen.bits);
    seen.new_words = 0;
}

namespace {

// say_word of a word that is not in its set, or is there without the
// lengths of its strings when they are needed: the rules say it, and it
// takes the first slot of its set.
[[gnu::noinline]] void learn_word(const char *buff, int length, const Key &key, Cached *slots,
                                  Lengths *lengths, int way, bool plain)
{
    // Not found: the first slot goes second and the second is lost. Found
    // without the lengths of its strings: the word is learned again, first.
    static_assert(Ways == 2);
    if (way == Ways) {
        slots[1] = slots[0];
        if (slots[0].count)
            lengths[1] = lengths[0];
    } else if (way != 0) {
        swap_ways(slots, lengths);
    }
    if (plain) {
        TextCapture capture(slots[0]);
        xlate_word(buff);
        capture.keep(key, length);
    } else {
        Capture capture(slots[0], &lengths[0]);
        xlate_word(buff);
        capture.keep(key, length);
    }
}

}  // namespace

void say_word(const char *buff, int length, const WordKey &key)
{
    const bool plain = plain_sink();
    Table *const cache = table();
    // Without -v and with nobody listening, words say nothing at all.
    if (length > Cached_word || !Cache_on || (plain && !verbose) || !cache) [[unlikely]] {
        xlate_word(buff);
        return;
    }
    const std::size_t set = set_of(key);
    Cached *const slots = cache->slots[set];
    Lengths *const lengths = cache->lengths[set];

    int way = 0;
    while (way < Ways && !holds(slots[way], length, key))
        ++way;
    if (way < Ways && (plain || slots[way].count)) [[likely]] {
        const Cached &slot = slots[way];
        if (plain)
            out_slot_text(slot.text, slot.bytes);
        else
            say_again(slot.text, lengths[way].of, slot.count);
        if (way > 0)
            swap_ways(slots, lengths);  // the first slot of a set is the one used last
        return;
    }
    learn_word(buff, length, key, slots, lengths, way, plain);
}
