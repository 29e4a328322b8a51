// Reading a CMUdict lexicon.
#include "data/lexicon.h"

#include <cstring>
#include <iterator>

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

// Appends the code of one ARPAbet phone; false when it is none.
bool append_code(std::string &out, std::string_view phone)
{
    // Zero means no digit was given, which differs from the digit '0': "AH0" becomes AX, while
    // "AH" and "AH1" stay AH.
    char stress = 0;
    if (!phone.empty() && phone.back() >= '0' && phone.back() <= '2') {
        stress = phone.back();
        phone.remove_suffix(1);
    }
    auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    // These checks keep the index below inside the table; a lower-case or third letter is refused
    // before any lookup.
    if (phone.empty() || phone.size() > 2 || !letter(phone[0]) ||
        (phone.size() == 2 && !letter(phone[1])))
        return false;
    const int row =
        Phone_index.row[(phone[0] - 'A') * 27 + (phone.size() == 2 ? phone[1] - 'A' + 1 : 0)];
    if (row < 0)
        return false;
    const Phone &p = Phones[row];
    if (stress && !p.vowel)
        return false;
    out += (stress == '0' && row == AH_row) ? "AX" : p.code;
    return true;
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

}  // namespace

std::size_t Lexicon::hash(std::string_view word) const
{
    std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : word)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    // The mask works as a modulus because parse makes the table size a power of two. It keeps the
    // low bits, so the high half is folded into them first.
    return static_cast<std::size_t>(h ^ (h >> 32)) & (table_.size() - 1);
}

// Linear probing: returns the slot that holds the word, or the free slot where it belongs, and
// leaves the writing to parse. The loop ends because parse sizes the table to keep free slots.
std::uint32_t *Lexicon::slot_of(std::string_view word)
{
    for (std::size_t i = hash(word);; i = (i + 1) & (table_.size() - 1)) {
        std::uint32_t &slot = table_[i];
        if (slot == 0)
            return &slot;
        const char *entry = arena_.data() + slot - 1;
        // strncmp alone would take "CATS" for "CAT"; the NUL test after the prefix makes the
        // lengths agree.
        if (std::strncmp(entry, word.data(), word.size()) == 0 && entry[word.size()] == '\0')
            return &slot;
    }
}

const char *Lexicon::find(std::string_view word) const
{
    // Before the first parse the table has no slots at all, so hashing and probing must not be
    // reached.
    if (count_ == 0)
        return nullptr;
    for (std::size_t i = hash(word);; i = (i + 1) & (table_.size() - 1)) {
        const std::uint32_t slot = table_[i];
        if (slot == 0)
            return nullptr;
        const char *entry = arena_.data() + slot - 1;
        // The result points into arena_, just past the word's NUL, so it holds until the next
        // parse or the end of the lexicon.
        if (std::strncmp(entry, word.data(), word.size()) == 0 && entry[word.size()] == '\0')
            return entry + word.size() + 1;
    }
}

// Sizes the table from the line count, then checks and stores one line at a time. Earlier entries
// are dropped at the start, so a second call replaces the lexicon and does not add to it.
bool Lexicon::parse(std::string_view text, LexiconError *error)
{
    arena_.clear();
    count_ = 0;
    // room for one entry in every line, at most half full
    std::size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    std::size_t size = 16;
    // With 100 newlines, lines is 101 and the size doubles from 16 to 256, the first power of two
    // not below 202.
    while (size < 2 * lines)
        size *= 2;
    table_.assign(size, 0);
    arena_.reserve(text.size());

    auto fail = [&](std::size_t line, const char *what) {
        arena_.clear();
        // Entries stored before the bad line go too, and the small zeroed table keeps later
        // lookups valid.
        table_.assign(16, 0);
        count_ = 0;
        if (error)
            *error = {line, what};
        return false;
    };

    std::string word, codes;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with(";;;"))
            continue;
        if (const std::size_t comment = line.find(" #"); comment != std::string_view::npos)
            line = line.substr(0, comment);
        // Runs after the comment is cut, which can leave blanks behind. A trailing blank would
        // otherwise give the phone loop an empty phone, which append_code refuses.
        while (!line.empty() && is_blank(line.back()))
            line.remove_suffix(1);
        if (line.empty())
            continue;

        std::size_t at = 0;
        while (at < line.size() && !is_blank(line[at]))
            ++at;
        const std::string_view spelled = line.substr(0, at);
        if (at == 0)
            return fail(number, "a blank before the word");
        if (at == line.size())
            return fail(number, "a word without phones");
        codes.clear();
        while (at < line.size()) {
            while (at < line.size() && is_blank(line[at]))
                ++at;
            const std::size_t start = at;
            while (at < line.size() && !is_blank(line[at]))
                ++at;
            if (!append_code(codes, line.substr(start, at - start)))
                return fail(number, "not an ARPAbet phone");
        }
        // A NUL ends the word inside arena_, so one within the word would break the comparison in
        // slot_of and find.
        if (spelled.find('\0') != std::string_view::npos)
            return fail(number, "a NUL in the word");

        // Skipped after its phones were read, so a malformed alternate still fails the whole
        // parse.
        if (alternate_mark(spelled))
            continue;  // the first pronunciation is the one said
        bool readable = true;
        word.clear();
        for (const char c : spelled) {
            readable = readable && is_word_character(c);
            word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        if (!readable)
            continue;
        std::uint32_t *slot = slot_of(word);
        // The comparison is on the upper-cased word, so "cat" after "CAT" is a repeat as well.
        if (*slot)
            continue;  // a word given twice: the first one counts
        *slot = static_cast<std::uint32_t>(arena_.size() + 1);
        // A first line "CAT  K AE1 T" stores "CAT", NUL, "kAEt ", NUL: 10 bytes at offset 0. Its
        // slot holds 1, and the next entry's slot holds 11.
        arena_ += word;
        arena_ += '\0';
        arena_ += codes;
        arena_ += " ";
        arena_ += '\0';
        ++count_;
    }
    // The bytes may move here, which is harmless because the table holds offsets and not pointers.
    arena_.shrink_to_fit();
    return true;
}

}  // namespace textalk
