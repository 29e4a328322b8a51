// The word cache: a word's strings, as its source said them, said again
// without asking the source (the layout is in docs/translator.md).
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
#include "data/lexicon.h"

namespace {

// The room the rules may ask of the output buffer to put a word's text
// there themselves.
constexpr std::size_t Word_text_room = 512;
static_assert(xlate_room(Word_key_room) <= Word_text_room);

constexpr int Cache_sets = 8192;  // a power of two
constexpr int Ways = 2;
constexpr int Cached_word = Word_key_room;  // longest buffer kept, blanks included
constexpr int Text_room = 37;               // for the strings, one after the other
constexpr int Longest_string = 255;  // a string said again is copied into this much

// A slot: the word and the text of its strings, one cache line.
struct alignas(64) Cached {
    std::uint64_t word[Word_key_room / 8];  // the buffer, padded with NULs
    unsigned char length;                   // of the buffer; 0 for an empty slot
    unsigned char count;                    // strings said, when their lengths are kept; else 0
    unsigned char bytes;                    // of text
    char text[Text_room];
};
static_assert(sizeof(Cached) == 64);

// The hash of a key: a sum of products, whose high bits each bit of the key
// reaches. Its top 13 bits choose the set.
std::uint64_t hash_of(const WordKey &key)
{
    const std::uint64_t *const word = key.word;
    return (word[0] * 0x9E3779B97F4A7C15u) + (word[1] * 0xC2B2AE3D27D4EB4Fu) + (word[2] * 0x165667B19E3779F9u);
}

std::size_t set_of(std::uint64_t hash)
{
    static_assert(Cache_sets == 1 << 13);
    return static_cast<std::size_t>(hash >> (64 - 13));
}

// The words met lately, two bits per hash in one integer, so that a word
// met for the first time is said without looking in its set, which cannot
// hold it, and without being learned: text whose words never come back
// neither waits for the sets' lines nor fills them. A word is learned the
// second time it is met. The bits are cleared after so many new words that
// a new word is rarely taken for one met before (it is then looked for and
// learned, as before).
constexpr int Seen_shift = 19;  // of the bits
constexpr int Seen_bits = 1 << Seen_shift;
constexpr int Seen_integer_shift = Seen_shift - 6;  // of the integers
constexpr std::uint32_t Seen_new_words = Seen_bits / 32;  // between clearings

struct Seen {
    std::uint64_t bits[Seen_bits / 64];
    std::uint32_t new_words;  // since the last clearing
};

void forget_seen(Seen &seen)
{
    std::memset(seen.bits, 0, sizeof seen.bits);
    seen.new_words = 0;
}

// Whether a word of this hash was met since the bits were last cleared;
// from now on it has been. The integer is chosen by the hash's high bits,
// its two bits by the twelve below them.
bool met_before(Seen &seen, std::uint64_t hash)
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

struct Lengths {
    unsigned char of[Cached_word];  // of each string of a slot
};

// Each thread has a table of its own, made when it first says a word, in
// pages of zeros that take memory only once they are used. Its slots hold
// what one source said: the rules alone, or a lexicon and the rules.
struct Table {
    Cached slots[Cache_sets][Ways];
    Lengths lengths[Cache_sets][Ways];  // touched only when lengths are kept
    Seen seen;
    std::uint64_t source;  // the serial of the lexicon asked before the rules, 0 for none
};
HOT_TLS constinit thread_local Table *Cache = nullptr;
HOT_TLS constinit thread_local bool Cache_on = true;

void drop_table()
{
    if (Cache)
        munmap(Cache, sizeof(Table));
    Cache = nullptr;
}

// Gives the thread's table back when the thread ends.
struct TableOwner {
    ~TableOwner() { drop_table(); }
};

std::uint64_t serial_of(const textalk::Lexicon *lexicon)
{
    return lexicon ? lexicon->serial() : 0;
}

// The thread's table for the lexicon in use; null when no memory is left
// for it. A table learned with another lexicon (or none) is dropped, so
// that no word is said from what another source said.
Table *table()
{
    if (Cache && Cache->source != serial_of(word_lexicon)) [[unlikely]]
        drop_table();
    if (!Cache) [[unlikely]] {
        static thread_local TableOwner owner;
        void *pages = mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Cache = pages == MAP_FAILED ? nullptr : static_cast<Table *>(pages);
        if (Cache)
            Cache->source = serial_of(word_lexicon);
    }
    return Cache;
}

// Whether a slot holds the word of this key: its length and its three
// integers, all of them.
bool holds(const Cached &slot, int length, const WordKey &key)
{
    return slot.length == length && slot.word[0] == key.word[0] && slot.word[1] == key.word[1] &&
           slot.word[2] == key.word[2];
}

// True when outstring does nothing but write: no card to speak on and
// nobody listening or observing. A word's strings may then be written in
// one piece.
bool plain_sink(void)
{
    return no_ultra && !Listening && !token_observer;
}

// True when nothing but the token observer hears a word: its strings may
// be handed over joined (every string said is whole codes).
bool observed_only(void)
{
    return no_ultra && !Listening && token_observer;
}

// Appends the text of a slot: a copy of fixed size, which stays within the
// slot, where the output buffer has room for it.
inline void out_slot_text(const char *text, std::size_t bytes)
{
    if (char *const to = buffer_room(Text_room)) [[likely]] {
        std::memcpy(to, text, Text_room);
        buffer_appended(to + bytes);
        return;
    }
    outstring(text, bytes);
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

// The text a word's source says for it, put at `to`, which has room for
// Word_text_room bytes: the lexicon's pronunciation of a whole word when it
// has one, else the rules'. Its end, or null when it can only be said
// string by string.
char *source_text_to(const char *buff, int length, bool whole, char *to)
{
    if (word_lexicon && whole) [[unlikely]] {
        const std::string_view word(buff + 1, static_cast<std::size_t>(length - 2));
        if (const char *found = word_lexicon->find(word)) {
            const std::size_t bytes = std::strlen(found);
            if (bytes > Word_text_room)
                return nullptr;
            std::memcpy(to, found, bytes);
            return to + bytes;
        }
    }
    return xlate_word_to(buff, static_cast<std::size_t>(length), to);
}

// A word's strings from its source, not from the cache. With nobody but
// the output buffer to hear them, their text is put there in one piece;
// with nobody but the token observer, it is handed over in one piece.
void say_from_source(const char *buff, int length, bool whole)
{
    if (char *const to = buffer_room(Word_text_room)) [[likely]] {
        if (char *const end = source_text_to(buff, length, whole, to)) {
            buffer_appended(end);
            return;
        }
    } else if (observed_only()) {
        char text[Word_text_room];
        if (char *const end = source_text_to(buff, length, whole, text)) {
            token_observer->said(text, static_cast<std::size_t>(end - text));
            return;
        }
    }
    if (word_lexicon && whole) [[unlikely]] {
        const std::string_view word(buff + 1, static_cast<std::size_t>(length - 2));
        if (const char *found = word_lexicon->find(word)) {
            outstring(found);
            return;
        }
    }
    xlate_word(buff);
}

// Records the text a word's source writes for it, when nobody but Out_file
// hears it: what the output buffer gained meanwhile, unless it was written
// out in between.
class TextCapture {
public:
    explicit TextCapture(Cached &slot)
        : slot_(slot), start_(Output.used), flushes_(Output.flushes)
    {
        slot_.length = slot_.count = slot_.bytes = 0;
    }

    void keep(const WordKey &key, int length)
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

// Records the strings a word's source says into its slot, one by one with
// their lengths, while the word is said.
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
    void keep(const WordKey &key, int length)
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

// say_word of a word that is not in its set, or is there without the
// lengths of its strings when they are needed: its source says it, and it
// takes the first slot of its set.
[[gnu::noinline]] void learn_word(const char *buff, int length, const WordKey &key, Cached *slots,
                                  Lengths *lengths, int way, bool plain, bool joined)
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
    char text[Word_text_room];
    char *end;
    if (plain) {
        TextCapture capture(slots[0]);
        say_from_source(buff, length, true);
        capture.keep(key, length);
    } else if (joined && (end = source_text_to(buff, length, true, text))) {
        // the observer hears the text in one piece, which the slot keeps
        const std::size_t bytes = static_cast<std::size_t>(end - text);
        Cached &slot = slots[0];
        slot.length = slot.count = 0;
        if (bytes <= sizeof slot.text) {
            std::memcpy(slot.text, text, bytes);
            std::memcpy(slot.word, key.word, sizeof slot.word);
            slot.bytes = static_cast<unsigned char>(bytes);
            slot.length = static_cast<unsigned char>(length);
        }
        token_observer->said(text, bytes);
    } else {
        Capture capture(slots[0], joined ? nullptr : &lengths[0]);
        say_from_source(buff, length, true);
        capture.keep(key, length);
    }
}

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

bool word_cache_on(void)
{
    return Cache_on;
}

std::size_t word_cache_set(const WordKey &key)
{
    return set_of(hash_of(key));
}

void say_word(const char *buff, int length, const WordKey &key)
{
    const bool plain = plain_sink();
    // Without -v and with nobody listening, words say nothing at all.
    if (length > Cached_word || !Cache_on || (plain && !verbose)) [[unlikely]] {
        say_from_source(buff, length, true);
        return;
    }
    Table *const cache = table();
    if (!cache) [[unlikely]] {
        say_from_source(buff, length, true);
        return;
    }
    const std::uint64_t hash = hash_of(key);
    const std::size_t set = set_of(hash);
    if (!met_before(cache->seen, hash)) {
        say_from_source(buff, length, true);
        return;
    }
    Cached *const slots = cache->slots[set];
    Lengths *const lengths = cache->lengths[set];

    const bool joined = plain || observed_only();
    int way = 0;
    while (way < Ways && !holds(slots[way], length, key))
        ++way;
    if (way < Ways && (joined || slots[way].count)) [[likely]] {
        const Cached &slot = slots[way];
        if (plain)
            out_slot_text(slot.text, slot.bytes);
        else if (joined)
            token_observer->said(slot.text, slot.bytes);
        else
            say_again(slot.text, lengths[way].of, slot.count);
        if (way > 0)
            swap_ways(slots, lengths);  // the first slot of a set is the one used last
        return;
    }
    learn_word(buff, length, key, slots, lengths, way, plain, joined);
}

void say_by_rules(const char *buff, int length, const WordKey &key)
{
    if (word_lexicon) [[unlikely]]
        say_from_source(buff, length, false);  // never cached beside the lexicon's words
    else
        say_word(buff, length, key);
}
