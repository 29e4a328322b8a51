// Reading a CMUdict lexicon.
#include "data/lexicon.h"

#include <atomic>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textalk {

namespace {

// The code of every ARPAbet phone, and whether it is a vowel (which may
// carry a stress digit). AH is AX when unstressed, see below.
struct Phone {
    const char *arpabet;
    const char *code;
    bool vowel;
};
constexpr Phone Phones[] = {
    /* ARPAbet code  vowel */
    {"AA",  "AA", true},  {"AE", "AE", true},  {"AH", "AH", true},  {"AO", "AO", true},
    {"AW",  "AW", true},  {"AX", "AX", true},  {"AY", "AY", true},  {"EH", "EH", true},
    {"ER",  "ER", true},  {"EY", "EY", true},  {"IH", "IH", true},  {"IY", "IY", true},
    {"OW",  "OW", true},  {"OY", "OY", true},  {"UH", "UH", true},  {"UW", "UW", true},
    {"B",   "b",  false}, {"CH", "CH", false}, {"D",  "d",  false}, {"DH", "DH", false},
    {"F",   "f",  false}, {"G",  "g",  false}, {"HH", "HH", false}, {"JH", "j",  false},
    {"K",   "k",  false}, {"L",  "l",  false}, {"M",  "m",  false}, {"N",  "n",  false},
    {"NG",  "NG", false}, {"P",  "p",  false}, {"R",  "r",  false}, {"S",  "s",  false},
    {"SH",  "SH", false}, {"T",  "t",  false}, {"TH", "TH", false}, {"V",  "v",  false},
    {"W",   "w",  false}, {"WH", "WH", false}, {"Y",  "y",  false}, {"Z",  "z",  false},
    {"ZH",  "ZH", false},
};

constexpr int AH_row = 2;  // Phones[AH_row] is AH
// append_code turns an unstressed AH into AX by row number, so a row inserted above AH stops the
// build here instead of moving that exception to another phone.
static_assert(Phones[AH_row].arpabet[0] == 'A' && Phones[AH_row].arpabet[1] == 'H');

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The row of Phones for every one- or two-letter upper-case name, by
// (first letter) * 27 + (second letter + 1, or 0 for none); -1 for none.
struct PhoneIndex {
    signed char row[26 * 27];
    constexpr PhoneIndex() : row()
    {
        // Free cells need -1 because 0 is a real row, that of AA.
        for (auto &r : row)
            r = -1;
        for (int i = 0; i < static_cast<int>(std::size(Phones)); ++i) {
            const char *a = Phones[i].arpabet;
            // "AH" lands at 0 * 27 + 8 = 8 and "B" at 1 * 27 + 0 = 27; the last cell, "ZZ", is
            // 701.
            row[(a[0] - 'A') * 27 + (a[1] ? a[1] - 'A' + 1 : 0)] = static_cast<signed char>(i);
        }
    }
};
constexpr PhoneIndex Phone_index;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Reads the phone at `p` (one of a line that ends at `end` with no blank)
// and writes its code at `out`: past the code, or null when the phone is
// none. `p` moves past the phone. No code is longer than its phone, and two
// bytes are always written. Branches are few: a dictionary has a million
// phones of one to three letters.
char *write_code(const char *&p, const char *end, char *out)
{
    const auto byte = [end](const char *q) { return q < end ? *q : ' '; };
    const char c0 = *p, c1 = byte(p + 1);
    const bool two = is_upper(c1);
    const char c2 = byte(p + 1 + two);
    const bool stressed = c2 >= '0' && c2 <= '2';
    const std::size_t length = 1 + two + stressed;
    const int row = is_upper(c0) && is_blank(byte(p + length))
                        ? Phone_index.row[(c0 - 'A') * 27 + (two ? c1 - 'A' + 1 : 0)]
                        : -1;
    if (row < 0 || (stressed && !Phones[row].vowel))
        return nullptr;
    p += length;
    const char *code = (stressed && c2 == '0' && row == AH_row) ? "AX" : Phones[row].code;
    out[0] = code[0];
    out[1] = code[1];
    return out + 1 + (code[1] != '\0');
}

bool is_word_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'';
}

// An alternate's mark at the end of a word: "(2)"; how many bytes it takes.
std::size_t alternate_mark(std::string_view word)
{
    if (word.size() < 4 || word.back() != ')')
        return 0;
    // For "READ(2)" the scan starts at the 2, index 5, and stops at the parenthesis, index 4,
    // giving 7 - 4 = 3 bytes.
    std::size_t open = word.size() - 2;
    while (open > 0 && word[open] >= '0' && word[open] <= '9')
        --open;
    // Parentheses without a digit, or with no word before them, do not count as a mark.
    if (word[open] != '(' || open == word.size() - 2 || open == 0)
        return 0;
    return word.size() - open;
}

// Where a comment (" #") starts in a line, or its end. A '#' is rare and
// a blank is not, so the '#' is looked for.
std::size_t comment_start(std::string_view line)
{
    for (std::size_t at = line.find('#', 1); at != std::string_view::npos; at = line.find('#', at + 1))
        if (line[at - 1] == ' ')
            return at - 1;
    return line.size();
}

// FNV-1a: the low bits choose the slot, the high half is the tag.
constexpr std::uint64_t Hash_start = 0xcbf29ce484222325u;
std::uint64_t hash_step(std::uint64_t h, char c)
{
    return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
}
std::uint64_t hash_of(std::string_view word)
{
    std::uint64_t h = Hash_start;
    for (const char c : word)
        h = hash_step(h, c);
    return h;
}

}  // namespace

void Lexicon::clear()
{
    block_.reset();
    table_.clear();
    count_ = 0;
}

const char *Lexicon::find(std::string_view word) const
{
    if (count_ == 0)
        return nullptr;
    const std::uint64_t h = hash_of(word);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot slot = table_[i];
        if (slot.entry == 0)
            return nullptr;
        if (slot.tag != static_cast<std::uint32_t>(h >> 32))
            continue;
        const char *entry = block_.get() + slot.entry - 1;
        if (std::string_view(entry) == word)
            return entry + word.size() + 1;
    }
}

bool Lexicon::parse(std::string_view text, LexiconError *error)
{
    clear();
    static std::atomic<std::uint64_t> parses{0};
    serial_ = ++parses;
    auto fail = [&](std::size_t line, const char *what) {
        clear();
        if (error)
            *error = {line, what};
        return false;
    };
    if (text.size() > Largest)
        return fail(1, "a lexicon over 256 MiB");

    // An entry takes at most two bytes more than its line without the
    // newline, and a line of an entry holds at least three bytes.
    const std::size_t bound = text.size() + text.size() / 4 + 3;
    block_.reset(new char[bound]);  // not cleared: every byte read is written first
    char *out = block_.get();

    // each entry kept: its word's hash and its offset + 1
    std::vector<std::pair<std::uint64_t, std::uint32_t>> kept;
    kept.reserve(text.size() / 24);
    std::size_t number = 0;
    std::size_t to_hash = text.find('#');  // the next '#', from the line read on
    while (!text.empty()) {
        ++number;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        const bool commented = to_hash < line.size();
        const std::size_t taken = newline == std::string_view::npos ? text.size() : newline + 1;
        text.remove_prefix(taken);
        if (to_hash != std::string_view::npos)
            to_hash = to_hash >= taken ? to_hash - taken : text.find('#');
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with(";;;"))
            continue;
        if (commented)
            line = line.substr(0, comment_start(line));
        while (!line.empty() && is_blank(line.back()))
            line.remove_suffix(1);
        if (line.empty())
            continue;

        // the word goes into the block upper-cased; the entry is kept only
        // once it proves whole and readable
        char *const entry = out;
        bool readable = true, nul = false;
        std::uint64_t h = Hash_start;
        std::size_t at = 0;
        for (; at < line.size() && !is_blank(line[at]); ++at) {
            const char c = line[at];
            readable = readable && is_word_character(c);
            nul = nul || c == '\0';
            *out = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            h = hash_step(h, *out++);
        }
        const std::string_view spelled = line.substr(0, at);
        if (at == 0)
            return fail(number, "a blank before the word");
        if (at == line.size())
            return fail(number, "a word without phones");
        *out++ = '\0';
        // the line holds no blank at its end, so the blanks before a phone
        // end before the line does
        const char *const end = line.data() + line.size();
        for (const char *p = line.data() + at; p < end;) {
            while (is_blank(*p))
                ++p;
            if (!(out = write_code(p, end, out)))
                return fail(number, "not an ARPAbet phone");
        }
        if (nul)
            return fail(number, "a NUL in the word");
        *out++ = ' ';
        *out++ = '\0';
        // alternates are skipped: the first pronunciation is the one said
        if (!readable || alternate_mark(spelled))
            out = entry;
        else
            kept.emplace_back(h, static_cast<std::uint32_t>(entry - block_.get() + 1));
    }

    // The table over the block, at most half full; a word given twice
    // keeps its first entry. Its slots are fetched a little ahead, since
    // nearly every one is a cache miss.
    std::size_t size = 16;
    while (size < 2 * kept.size())
        size *= 2;
    table_.assign(size, Slot{0, 0});
    const std::size_t mask = size - 1;
    constexpr std::size_t Ahead = 16;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k + Ahead < kept.size())
            __builtin_prefetch(&table_[kept[k + Ahead].first & mask], 1);
        const auto [h, entry] = kept[k];
        const Slot slot{entry, static_cast<std::uint32_t>(h >> 32)};
        const std::string_view word(block_.get() + entry - 1);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &s = table_[i];
            if (s.entry == 0) {
                s = slot;
                ++count_;
                break;
            }
            if (s.tag == slot.tag && std::string_view(block_.get() + s.entry - 1) == word)
                break;
        }
    }
    return true;
}

int read_lexicon_file(const char *name, std::string &text)
{
    text.clear();
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // One byte past the limit tells a text too large. A regular file is
    // read at its size, anything else as it comes.
    const std::size_t most = Lexicon::Largest + 1;
    std::size_t room = 1 << 16, size = 0;
    int failed = 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        room = std::min(static_cast<std::size_t>(st.st_size) + 1, most);
        failed = room == most ? EFBIG : 0;
    }
    while (!failed) {
        if (size == room) {
            if (room == most) {
                failed = EFBIG;
                break;
            }
            room = std::min(2 * room, most);
        }
        text.resize(room);
        const ssize_t got = read(fd, text.data() + size, room - size);
        if (got == 0)
            break;
        if (got > 0)
            size += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            failed = errno;
    }
    close(fd);
    text.resize(failed ? 0 : size);
    return failed;
}

}  // namespace textalk
