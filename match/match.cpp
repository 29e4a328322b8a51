// The rule matcher: speaks a blank-padded upper-case word by the rules.
//
// At each position the first rule of the list for the character there whose
// match text and contexts fit is applied. The search is first-fit over the
// list in its order; an index built once from Rules lets it step over rules
// whose first two match characters cannot fit, without changing which rule
// wins. The word is only read, never copied, and nothing is allocated.
#include "match/match.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "parse/textalk.h"

namespace {

enum : unsigned char {
    VOWEL = 1,      // A E I O U
    CONSONANT = 2,  // the other 21 upper-case letters, Y among them
    VOICED = 4,     // B D V G J L M N R W Z
    FRONT = 8,      // E I Y
    LITERAL = 16,   // letters of either case, the apostrophe, the blank
};

constexpr bool among(std::string_view set, int c)
{
    return set.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr unsigned char class_of(int c)
{
    unsigned char bits = 0;
    if (c >= 'A' && c <= 'Z') {
        bits |= LITERAL;
        bits |= among("AEIOU", c) ? VOWEL : CONSONANT;
        if (among("BDVGJLMNRWZ", c))
            bits |= VOICED;
        if (among("EIY", c))
            bits |= FRONT;
    } else if ((c >= 'a' && c <= 'z') || c == '\'' || c == ' ') {
        bits |= LITERAL;
    }
    return bits;
}

struct ClassTable {
    unsigned char bits[256];
    constexpr ClassTable() : bits()
    {
        for (int c = 0; c < 256; ++c)
            bits[c] = class_of(c);
    }
};

constexpr ClassTable Classes;

inline unsigned char bits_of(char c)
{
    return Classes.bits[static_cast<unsigned char>(c)];
}

inline bool has(char c, unsigned char bit)
{
    return (bits_of(c) & bit) != 0;
}

// The left context test, reading the word leftwards from context[0]. Offsets
// below `lowest` lie before the start of the word and read as NUL, which fits
// nothing; with a proper word buffer the leading blank stops every scan first.
int left_fits(const char *pattern, const char *context, int lowest)
{
    if (*pattern == '\0')
        return 1;
    auto at = [&](int k) { return k < lowest ? '\0' : context[k]; };
    int text = 0;
    for (const char *pat = pattern + std::strlen(pattern); pat != pattern;) {
        const char symbol = *--pat;
        switch (symbol) {
        case '#':
            if (!has(at(text), VOWEL))
                return 0;
            do
                --text;
            while (has(at(text), VOWEL));
            break;
        case ':':
            while (has(at(text), CONSONANT))
                --text;
            break;
        case '^':
            if (!has(at(text), CONSONANT))
                return 0;
            --text;
            break;
        case '.':
            if (!has(at(text), VOICED))
                return 0;
            --text;
            break;
        case '+':
            if (!has(at(text), FRONT))
                return 0;
            --text;
            break;
        default:
            if (!has(symbol, LITERAL)) {
                std::fprintf(stderr, "Bad char in left rule: '%c'\n", symbol);
                return 0;
            }
            if (symbol != at(text))
                return 0;
            --text;
            break;
        }
    }
    return 1;
}

// The suffix symbol: the length of the suffix E, ER, ES, ED, ELY or ING that
// begins at text (the longest one there), or 0 when none does.
int suffix_length(const char *text)
{
    if (text[0] == 'E') {
        if (text[1] == 'L')
            return text[2] == 'Y' ? 3 : 1;
        if (text[1] == 'R' || text[1] == 'S' || text[1] == 'D')
            return 2;
        return 1;
    }
    if (text[0] == 'I' && text[1] == 'N' && text[2] == 'G')
        return 3;
    return 0;
}

// Every step of the right scan stops at the word's NUL (nothing fits it and
// every run ends there), so nothing past the NUL is read.
int right_fits(const char *pattern, const char *text)
{
    for (const char *pat = pattern; *pat; ++pat) {
        switch (*pat) {
        case '#':
            if (!has(*text, VOWEL))
                return 0;
            do
                ++text;
            while (has(*text, VOWEL));
            break;
        case ':':
            while (has(*text, CONSONANT))
                ++text;
            break;
        case '^':
            if (!has(*text, CONSONANT))
                return 0;
            ++text;
            break;
        case '.':
            if (!has(*text, VOICED))
                return 0;
            ++text;
            break;
        case '+':
            if (!has(*text, FRONT))
                return 0;
            ++text;
            break;
        case '%': {
            const int length = suffix_length(text);
            if (length == 0)
                return 0;
            text += length;
            break;
        }
        default:
            if (!has(*pat, LITERAL)) {
                std::fprintf(stderr, "Bad char in right rule:'%c'\n", *pat);
                return 0;
            }
            if (*pat != *text)
                return 0;
            ++text;
            break;
        }
    }
    return 1;
}

void no_rule(const char *word, int index)
{
    std::fprintf(stderr, "Error: Can't find rule for: '%c' in \"%s\"\n", word[index], word);
}

// The index over Rules. A rule can fit at a position only if the characters
// there and after it are those its match text begins with, so each list keeps,
// for every class of character, the set of its rules that such a character
// leaves in the race, one bit per rule in list order. Intersecting the sets
// for the two characters and taking the bits from the lowest up is first-fit
// search over the remaining rules.
constexpr int MAX_INDEXED = 64;

// Classes of key characters: 0 any character that starts no match text's
// second place in the table, then the upper-case letters, the apostrophe and
// the blank. Every character a match text holds has a class of its own,
// except those in class 0, which the comparison of the whole text decides.
constexpr int KEYS = 29;

constexpr int key_of(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 1;
    if (c == '\'')
        return 27;
    if (c == ' ')
        return 28;
    return 0;
}

struct KeyTable {
    unsigned char key[256];
    constexpr KeyTable() : key()
    {
        for (int c = 0; c < 256; ++c)
            key[c] = static_cast<unsigned char>(key_of(c));
    }
};

constexpr KeyTable Keys;

inline int key(char c)
{
    return Keys.key[static_cast<unsigned char>(c)];
}

struct ListIndex {
    bool indexed;                   // false: searched rule by rule
    std::uint64_t first[KEYS];      // rules that the character at index leaves
    std::uint64_t second[KEYS];     // rules that the character after it leaves
    unsigned char length[MAX_INDEXED];  // match text lengths
};

struct RuleIndex {
    ListIndex lists[27];

    RuleIndex() : lists()
    {
        for (int t = 0; t < 27; ++t) {
            ListIndex &list = lists[t];
            int n = 0;
            while (Rules[t][n].match)
                ++n;
            list.indexed = n <= MAX_INDEXED;
            if (!list.indexed)
                continue;
            for (int k = 0; k < n; ++k) {
                const char *match = Rules[t][k].match;
                const std::size_t length = std::strlen(match);
                const std::uint64_t bit = std::uint64_t{1} << k;
                if (length > 255) {
                    list.indexed = false;
                    break;
                }
                list.length[k] = static_cast<unsigned char>(length);
                for (int c = 0; c < KEYS; ++c) {
                    // An empty match text fits everywhere; a key of class 0
                    // stands for several characters, so it keeps the rule.
                    if (length < 1 || key(match[0]) == 0 || key(match[0]) == c)
                        list.first[c] |= bit;
                    if (length < 2 || key(match[1]) == 0 || key(match[1]) == c)
                        list.second[c] |= bit;
                }
            }
        }
    }
};

const RuleIndex &rule_index()
{
    static const RuleIndex index;
    return index;
}

int list_number(const Rule *rules)
{
    for (int t = 0; t < 27; ++t)
        if (Rules[t] == rules)
            return t;
    return -1;
}

// Plain first-fit search over a list, rule by rule.
int search_linear(const char *word, int index, const Rule *rules, int lowest)
{
    for (const Rule *rule = rules; rule->match; ++rule) {
        const char *match = rule->match;
        int remainder = index;
        while (*match && *match == word[remainder]) {
            ++match;
            ++remainder;
        }
        if (*match)
            continue;
        if (!left_fits(rule->left, word + index - 1, lowest))
            continue;
        if (!right_fits(rule->right, word + remainder))
            continue;
        outstring(rule->output);
        return remainder;
    }
    no_rule(word, index);
    return index + 1;
}

// First-fit search over list t, stepping over the rules the index rules out.
// `length` is the length of the word.
int search(const char *word, int length, int index, int t)
{
    const ListIndex &list = rule_index().lists[t];
    const Rule *rules = Rules[t];
    if (!list.indexed)
        return search_linear(word, index, rules, 1 - index);

    // word[index] is never the NUL, so word[index + 1] is within the word.
    std::uint64_t candidates = list.first[key(word[index])] & list.second[key(word[index + 1])];
    const int left_over = length - index;
    while (candidates) {
        const int k = std::countr_zero(candidates);
        candidates &= candidates - 1;
        const Rule &rule = rules[k];
        const int match_length = list.length[k];
        if (match_length > left_over || std::memcmp(word + index, rule.match, match_length) != 0)
            continue;
        if (!left_fits(rule.left, word + index - 1, 1 - index))
            continue;
        if (!right_fits(rule.right, word + index + match_length))
            continue;
        outstring(rule.output);
        return index + match_length;
    }
    no_rule(word, index);
    return index + 1;
}

inline int list_for(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0;
}

}  // namespace

int isvowel(char chr)
{
    return has(chr, VOWEL) ? 1 : 0;
}

int isconsonant(char chr)
{
    return has(chr, CONSONANT) ? 1 : 0;
}

int leftmatch(const char *pattern, const char *context)
{
    return left_fits(pattern, context, INT_MIN);
}

int rightmatch(const char *pattern, const char *context)
{
    return right_fits(pattern, context);
}

int find_rule(const char *word, int index, const Rule *rules)
{
    const int t = list_number(rules);
    if (t < 0)
        return search_linear(word, index, rules, 1 - index);
    return search(word, index + static_cast<int>(std::strlen(word + index)), index, t);
}

void xlate_word(const char *word)
{
    // A word buffer is a blank, the word and a blank; the last character
    // translated is that trailing blank, whose rule gives the closing pause.
    // Strings shorter than a blank and one more character hold no word.
    const std::size_t size = std::strlen(word);
    if (size < 2 || size > INT_MAX)
        return;
    const int length = static_cast<int>(size);
    for (int index = 1; index < length;)
        index = search(word, length, index, list_for(word[index]));
}
