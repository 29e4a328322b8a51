// The rule matcher: speaks a blank-padded upper-case word by the rules.
//
// At each position the first rule of the list for the character there whose
// match text and contexts fit is applied. The search is first-fit over the
// list in its order; an index built once from Rules lets it step over the
// rules that the characters around the position rule out, without changing
// which rule wins or what is reported. The word is only read, never copied,
// and nothing is allocated.
#include "match/match.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "parse/output.h"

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

// The left context test of a pattern of `count` characters, reading the word
// leftwards from context[0]. Offsets below `lowest` lie before the start of
// the word and read as NUL, which fits nothing; with a proper word buffer the
// leading blank stops every scan first.
int left_fits(const char *pattern, std::size_t count, const char *context, int lowest)
{
    auto at = [&](int k) { return k < lowest ? '\0' : context[k]; };
    int text = 0;
    for (const char *pat = pattern + count; pat != pattern;) {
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
// around it pass the tests that its match text and the nearest symbols of its
// contexts make of them. So each list keeps, for the character before the
// position, the one at it and the two after it, and for every class of
// character there, the set of its rules that such a character leaves in the
// race, one bit per rule in list order; and one set more by the position's
// state (where a ":" read leftwards from it ends, and whether vowels after a
// blank and a B lead up to it), which decides the left contexts " :", "#:"
// and " B#". Intersecting the five sets and trying the
// remaining rules from the lowest bit up is first-fit search over the whole
// list: a rule that is stepped over could not have fit. Where those four
// characters and the state decide a rule entirely, as they do for most rules,
// the first remaining rule is taken without looking at the word again.
constexpr int Max_indexed = 63;

// The bit past the rules of a list: a search that finds it finds no rule.
constexpr std::uint64_t No_rule_bit = std::uint64_t{1} << Max_indexed;

// Classes of characters: the 26 upper-case letters, the apostrophe, the blank,
// and 0 for every other character (lower-case letters, digits, the NUL...).
constexpr int Key_count = 29;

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

// Where a ":" read leftwards from the character before a place stops: the
// nearest character before it that is no consonant, as a class of its own.
// It decides the left contexts " :" and "#:".
enum Stop : unsigned char {
    STOP_OTHER = 0,  // the apostrophe, anything else that is no letter, or nothing
    STOP_BLANK = 1,
    STOP_VOWEL = 2,
    STOP_ON = 3,  // a consonant: the stop lies further left
    STOPS = 4
};

constexpr unsigned char stop_of(int c)
{
    if (c == ' ')
        return STOP_BLANK;
    if (c >= 'A' && c <= 'Z')
        return among("AEIOU", c) ? STOP_VOWEL : STOP_ON;
    return STOP_OTHER;
}

// What leads up to a place: the run of characters just before it, read as
// far as the left context " B#" needs. It decides that context.
enum Lead : unsigned char {
    LEAD_OTHER = 0,
    LEAD_BLANK = 1,         // a blank
    LEAD_BLANK_B = 2,       // a blank and a B
    LEAD_BLANK_B_VOWEL = 3,  // a blank, a B and one vowel or more
    LEADS = 4
};

constexpr unsigned char lead_after(int lead, int c)
{
    if (c == ' ')
        return LEAD_BLANK;
    if (c == 'B' && lead == LEAD_BLANK)
        return LEAD_BLANK_B;
    if (among("AEIOU", c) && (lead == LEAD_BLANK_B || lead == LEAD_BLANK_B_VOWEL))
        return LEAD_BLANK_B_VOWEL;
    return LEAD_OTHER;
}

// The state of a place: its stop and its lead, as stop + STOPS * lead.
constexpr int State_count = static_cast<int>(STOPS) * static_cast<int>(LEADS);

constexpr std::size_t state_of(int stop, int lead)
{
    return static_cast<std::size_t>(stop + STOPS * lead);
}

// The state of the place after one, by the place's state and the class of
// its character: after[state * 32 + class].
struct StateTable {
    unsigned char after[State_count * 32];
    constexpr StateTable() : after()
    {
        for (int stop = 0; stop < STOPS; ++stop)
            for (int lead = 0; lead < LEADS; ++lead)
                for (int c = 0; c < 256; ++c) {
                    // the characters of class 0 are all STOP_OTHER and
                    // LEAD_OTHER
                    const unsigned char s = stop_of(c);
                    const int next_stop = s == STOP_ON ? stop : s;
                    after[state_of(stop, lead) * 32 + static_cast<std::size_t>(key_of(c))] =
                        static_cast<unsigned char>(state_of(next_stop, lead_after(lead, c)));
                }
    }
};

constexpr StateTable States;

// The state of a place from 1 on, the characters before it read from the
// word's start. Before word[0] the word reads NUL, as a left context does.
std::size_t state_at(const char *word, int position)
{
    std::size_t state = state_of(STOP_OTHER, LEAD_OTHER);
    for (int k = 0; k < position; ++k)
        state = States.after[state << 5 | static_cast<std::size_t>(key(word[k]))];
    return state;
}

// The state of the place after one whose state is `state` and whose
// character is of class k: read from a table rather than decided by a
// branch, which the letters of a word would take at random.
[[gnu::always_inline]] inline std::size_t state_after(std::size_t state, std::size_t k)
{
    return States.after[state << 5 | k];
}

// Whether a character of class k can pass the test that pattern symbol
// `symbol` makes of the character at its scan position.
bool symbol_allows(char symbol, int k)
{
    const char letter = k >= 1 && k <= 26 ? static_cast<char>('A' + k - 1) : '\0';
    switch (symbol) {
    case '#': return letter && has(letter, VOWEL);
    case '^': return letter && has(letter, CONSONANT);
    case '.': return letter && has(letter, VOICED);
    case '+': return letter && has(letter, FRONT);
    case '%': return letter == 'E' || letter == 'I';
    default: return key(symbol) == k;  // a literal stands for itself
    }
}

// Whether that test decides the symbol. It does not for "%", nor for a
// literal of class 0, which stands for several characters.
bool decided_by_one(char symbol)
{
    return key(symbol) != 0 || std::strchr("#^.+", symbol);
}

// Whether every character of a pattern is one of its symbols. A rule with any
// other character is never stepped over for its contexts, so that the report
// is written just as in a search rule by rule.
bool valid_pattern(const char *pattern, bool right)
{
    for (; *pattern; ++pattern)
        if (!has(*pattern, LITERAL) && !std::strchr(right ? "#:^.+%" : "#:^.+", *pattern))
            return false;
    return true;
}

// The size of the fixed-size copy a word's text is appended with, one rule
// output at a time (every rule's output is shorter).
constexpr std::size_t Short_output = 8;
// The last byte of such a copy, past every short output, holds its length.
constexpr std::size_t Short_length_at = Short_output - 1;

// What the walk over a word reads of a rule, in 16 bytes.
struct alignas(16) Step {
    // the output, NULs, and in the last byte its length, when it is short
    // enough
    char padded[Short_output];
    unsigned char output_length;  // of the padded output
    unsigned char match_length;
    bool decided;         // the index alone decides the rule: nothing below is open
    // The match length when the index decides the rule, else 0 (as for the
    // entry past the rules, where no rule is left): how far a walk moves on
    // with the rule without looking at the word again.
    unsigned char advance;
    unsigned char list;  // the rule's place in Rules
    unsigned char rule;
};
static_assert(sizeof(Step) == 16);

// The rest, read when a rule is not decided by the index or its output is
// said through outstring.
struct Detail {
    const char *output;
    std::size_t output_length;
    unsigned char checked;  // leading match characters the sets decide
    unsigned char left_length;
    bool left_open;   // the left context still needs testing
    bool right_open;  // the right context still needs testing
};

// The sets of one list, as they are built.
struct ListSets {
    std::uint64_t before[Key_count];  // by the class of the character before
    std::uint64_t at[Key_count];      // of the character at the position
    std::uint64_t next[Key_count];    // of the one after it
    std::uint64_t after[Key_count];   // and of the one after that
    std::uint64_t state[State_count];  // and by the state of the position
};

// The sets of a lane have room for 32 classes, so that a set is found with
// shifts.
constexpr int Lane_keys = 32;
// A class of its own in the sets of the second character after the
// position: the place past the NUL, never read. Every rule passes it there;
// the NUL before it has been tested already.
constexpr int Past_end = Key_count;
static_assert(Past_end < Lane_keys);

// The sets as the search reads them: one lane for each class of the
// character at the position, which chooses the list (a letter's own, or the
// punctuation list), with the set of that character folded into those of the
// character before. A lane's size is a power of two, so that the walk finds
// a lane with a shift.
struct alignas(2048) Lane {
    std::uint64_t before[Lane_keys];
    std::uint64_t next[Lane_keys];
    std::uint64_t after[Lane_keys];
    std::uint64_t state[State_count];
    Step steps[Max_indexed + 1];  // the list's rules, and one more that no rule fits
};
static_assert(sizeof(Lane) == 2048);

class RuleIndex {
public:
    Lane lanes[Key_count];
    Detail details[27][Max_indexed];
    // Every list is indexed; when one is not, every word is searched rule
    // by rule.
    bool indexed = true;
    // And every output is short: a word's outputs may be appended to the
    // output buffer straight from the index.
    bool direct = true;
    // The rule of a word's closing blank, when one rule is the first the
    // index leaves there after every character and no match text holds a
    // blank after its first character (so that a rule starts on the
    // closing blank): the walk then takes it without a search. Else null.
    const Step *closing = nullptr;

    RuleIndex() : lanes(), details()
    {
        // One list at a time, into the lanes of the characters it is for.
        for (int t = 0; t < 27; ++t) {
            ListSets sets = {};
            Step steps[Max_indexed + 1] = {};
            indexed = build(t, sets, steps, Rules[t]) && indexed;
            for (int c = 0; c < Key_count; ++c) {
                if ((c <= 26 ? c : 0) != t)
                    continue;
                Lane &lane = lanes[c];
                for (int k = 0; k < Key_count; ++k) {
                    lane.before[k] = sets.before[k] & sets.at[c];
                    lane.next[k] = sets.next[k];
                    lane.after[k] = sets.after[k];
                }
                lane.after[Past_end] = ~std::uint64_t{0};
                std::memcpy(lane.state, sets.state, sizeof lane.state);
                std::memcpy(lane.steps, steps, sizeof lane.steps);
            }
        }
        direct = direct && indexed;
        find_closing();
    }

private:
    void find_closing()
    {
        if (!indexed)
            return;
        for (int t = 0; t < 27; ++t)
            for (const Rule *rule = Rules[t]; rule->match; ++rule)
                if (rule->match[0] != '\0' && std::strchr(rule->match + 1, ' '))
                    return;
        const Lane &lane = lanes[key(' ')];
        const Step *first = nullptr;
        for (int before = 0; before < Key_count; ++before) {
            for (int state = 0; state < State_count; ++state) {
                const std::uint64_t fits =
                    lane.before[before] & lane.next[key('\0')] & lane.after[Past_end] & lane.state[state];
                const Step *const step = lane.steps + std::countr_zero(fits | No_rule_bit);
                if (step->advance != 1 || (first && step != first))
                    return;
                first = step;
            }
        }
        closing = first;
    }

    bool build(int t, ListSets &list, Step *list_steps, const Rule *rules)
    {
        int n = 0;
        while (rules[n].match)
            ++n;
        if (n > Max_indexed)
            return false;
        for (int k = 0; k < n; ++k) {
            const Rule &rule = rules[k];
            const std::size_t match_length = std::strlen(rule.match);
            const std::size_t left_length = std::strlen(rule.left);
            if (match_length > 255 || left_length > 255)
                return false;
            Step &step = list_steps[k];
            Detail &entry = details[t][k];
            step.list = static_cast<unsigned char>(t);
            step.rule = static_cast<unsigned char>(k);
            entry.output = rule.output;
            entry.output_length = std::strlen(rule.output);
            if (entry.output_length <= Short_length_at) {
                std::memcpy(step.padded, rule.output, entry.output_length);
                step.output_length = static_cast<unsigned char>(entry.output_length);
                step.padded[Short_length_at] = static_cast<char>(entry.output_length);
            } else {
                direct = false;
            }
            step.match_length = static_cast<unsigned char>(match_length);
            entry.left_length = static_cast<unsigned char>(left_length);
            entry.checked = 0;
            while (entry.checked < 3 && entry.checked < match_length &&
                   key(rule.match[entry.checked]) != 0)
                ++entry.checked;

            // The tests that the three characters from the position on must
            // pass: the match text's own, then those of the right context's
            // symbols as long as each moves over one character; "#" and "%"
            // test the first character of what they move over.
            const bool valid = valid_pattern(rule.left, false) && valid_pattern(rule.right, true);
            char test[3] = {0, 0, 0};
            bool literal[3] = {false, false, false};
            std::size_t j = 0;
            for (; j < match_length && j < 3; ++j) {
                test[j] = rule.match[j];
                literal[j] = true;
            }
            const char *right = rule.right;
            bool right_decided = true;
            for (; valid && *right; ++right) {
                if (j >= 3 || *right == ':') {
                    right_decided = false;
                    break;
                }
                test[j++] = *right;
                if (!decided_by_one(*right))
                    right_decided = false;
                if (*right == '#' || *right == '%')
                    break;
            }
            // A lone "#" fits at the vowel its test sees; after it, or after
            // "%", the rest of the pattern still needs the scan.
            if (*right && right[1])
                right_decided = false;
            entry.right_open = !(valid && right_decided);

            // The left context's last symbol tests the character before; a
            // one-symbol pattern is decided by that test.
            char before = 0;
            if (valid && left_length > 0 && rule.left[left_length - 1] != ':')
                before = rule.left[left_length - 1];
            // " :" and "#:" are decided by the stop, " B#" by the lead.
            const bool by_stop = valid && left_length == 2 && rule.left[1] == ':' &&
                                 (rule.left[0] == ' ' || rule.left[0] == '#');
            const bool by_lead = valid && std::strcmp(rule.left, " B#") == 0;
            const bool left_decided =
                left_length == 0 || by_stop || by_lead ||
                (left_length == 1 && (rule.left[0] == ':' || decided_by_one(rule.left[0])));
            entry.left_open = !(valid && left_decided);
            step.decided = entry.checked >= match_length && !entry.left_open && !entry.right_open;
            step.advance = step.decided ? step.match_length : 0;

            const std::uint64_t bit = std::uint64_t{1} << k;
            for (int stop = 0; stop < STOPS; ++stop)
                for (int lead = 0; lead < LEADS; ++lead)
                    if ((!by_stop || stop == (rule.left[0] == ' ' ? STOP_BLANK : STOP_VOWEL)) &&
                        (!by_lead || lead == LEAD_BLANK_B_VOWEL))
                        list.state[state_of(stop, lead)] |= bit;
            std::uint64_t *const sets[3] = {list.at, list.next, list.after};
            for (int c = 0; c < Key_count; ++c) {
                if (!before || symbol_allows(before, c))
                    list.before[c] |= bit;
                for (int i = 0; i < 3; ++i) {
                    const bool allowed =
                        !test[i] || (literal[i] ? key(test[i]) == c : symbol_allows(test[i], c));
                    if (allowed)
                        sets[i][c] |= bit;
                }
            }
        }
        return true;
    }
};

[[gnu::always_inline]] inline const RuleIndex &rule_index()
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
        if (!left_fits(rule->left, std::strlen(rule->left), word + index - 1, lowest))
            continue;
        if (!right_fits(rule->right, word + remainder))
            continue;
        outstring(rule->output);
        return remainder;
    }
    no_rule(word, index);
    return index + 1;
}

// The list of Rules for a character: its letter's, or punct_rules.
inline int list_for(char c)
{
    const int k = key(c);
    return k <= 26 ? k : 0;
}

// The rules of a lane that the characters around `at` (a character of the
// lane's class, not the NUL, with one before it) and its state leave in the
// race. at[2] is read only when at[1] is not the word's NUL.
[[gnu::always_inline]] inline std::uint64_t candidates(const Lane &lane, const char *at, std::size_t state)
{
    const char next = at[1];
    const int after = next == '\0' ? Past_end : key(at[2]);
    return lane.before[key(at[-1])] & lane.next[key(next)] & lane.after[after] & lane.state[state];
}

// First-fit search at a position from 1 on, not on the NUL, over the list
// for the character there: the rules of `left`, the set the index leaves,
// are tried from the first in list order. The rule that fits, or null when
// none does.
[[gnu::noinline]] const Step *fit(const RuleIndex &index, const char *word, int position, const Lane &lane,
                                  std::uint64_t left)
{
    const int list = list_for(word[position]);
    const Step *const steps = lane.steps;
    const char *const at = word + position;
    for (; left; left &= left - 1) {
        const int k = std::countr_zero(left);
        const Step &step = steps[k];
        if (!step.decided) {
            const Detail &entry = index.details[list][k];
            const Rule &rule = Rules[list][k];
            const int match_length = step.match_length;
            // The word's NUL differs from every match character, so the
            // comparison stops there at the latest.
            int i = entry.checked;
            while (i < match_length && rule.match[i] == at[i])
                ++i;
            if (i < match_length)
                continue;
            if (entry.left_open && !left_fits(rule.left, entry.left_length, at - 1, 1 - position))
                continue;
            if (entry.right_open && !right_fits(rule.right, at + match_length))
                continue;
        }
        return &step;
    }
    return nullptr;
}

// fit from the set that the characters around the position leave.
const Step *fit(const RuleIndex &index, const char *word, int position)
{
    const Lane &lane = index.lanes[key(word[position])];
    return fit(index, word, position, lane, candidates(lane, word + position, state_at(word, position)));
}

// Where a rule's output goes: to outstring, or straight into the output
// buffer when outstring would do nothing else with it.
struct ToOutstring {
    const RuleIndex *index;
    void say(const Step &step)
    {
        const Detail &entry = index->details[step.list][step.rule];
        outstring(entry.output, entry.output_length);
    }
};

// The most places a walk looks at in one go.
constexpr std::size_t Stretch = 64;

struct ToBuffer {
    char *to;  // with room for Stretch * Short_output bytes, used only when all are short
    void say(const Step &step)
    {
        std::memcpy(to, step.padded, Short_output);
        to += step.output_length;
    }
};

// Translates a word from `position` (from 1 on, not the NUL) to its end, or
// to the end of a stretch of Stretch places, and gives the position after.
// First the rule that the index puts first is found for every place of the
// stretch: each is found from the characters around its place alone, so
// these searches do not wait for each other. Then the stretch is walked
// from rule to rule, where only a rule that the index does not decide costs
// more.
template <class Sink>
[[gnu::always_inline]] inline int walk(const RuleIndex &index, const char *word, int position, Sink &to)
{
    Sink sink = to;
    const Step *first[Stretch];
    unsigned char advance[Stretch];
    const auto *const base = reinterpret_cast<const unsigned char *>(word + position);
    // The classes of the four characters around the place, moved along by
    // one each time; past the NUL nothing is read.
    std::size_t before = Keys.key[base[-1]];
    std::size_t at = Keys.key[base[0]];
    std::size_t after_at = Keys.key[base[1]];
    std::size_t state = state_at(word, position);
    std::size_t count = 0;
    auto first_rule = [&](std::size_t after) {
        const Lane &lane = index.lanes[at];
        const std::uint64_t fits =
            lane.before[before] & lane.next[after_at] & lane.after[after] & lane.state[state];
        const unsigned k = static_cast<unsigned>(std::countr_zero(fits | No_rule_bit));
        first[count] = lane.steps + k;
        advance[count] = lane.steps[k].advance;
        ++count;
    };
    for (;;) {
        if (base[count + 1] == '\0') {
            first_rule(Past_end);
            break;
        }
        const std::size_t after = Keys.key[base[count + 2]];
        first_rule(after);
        if (count == Stretch)
            break;
        state = state_after(state, at);
        before = at;
        at = after_at;
        after_at = after;
    }

    std::size_t i = 0;
    while (i < count) {
        const Step *step = first[i];
        std::size_t length = advance[i];
        if (length == 0) [[unlikely]] {
            step = fit(index, word, position + static_cast<int>(i));
            if (!step) {
                no_rule(word, position + static_cast<int>(i));
                ++i;
                continue;
            }
            length = step->match_length;
        }
        sink.say(*step);
        i += length;
    }
    to = sink;
    return position + static_cast<int>(i);
}

// Translates a whole word of `places` places from 1 on (at most Stretch)
// into `to`, which has room for 8 bytes a place, and gives the end of its
// text. One pass: at each place the rule that the index puts first is
// found, and its output is copied to `to` whether a rule starts there or
// not; only where one starts does `to` move on by the output's length, and
// the count of places to the next start is set to the rule's length. So
// the walk from rule to rule waits for nothing that a pass before it
// stored and takes no branch that depends on where rules start; only a
// rule that the index does not decide costs more.
[[gnu::always_inline]] inline char *walk_word(const RuleIndex &index, const char *word, std::size_t places,
                                              char *to)
{
    const auto *const base = reinterpret_cast<const unsigned char *>(word + 1);
    std::size_t before = Keys.key[base[-1]];
    std::size_t at = Keys.key[base[0]];
    std::size_t after_at = Keys.key[base[1]];
    std::size_t state = state_at(word, 1);
    std::size_t wait = 0;  // places before the next rule starts; 0 where one starts
    const Lane *const lanes = index.lanes;
    auto place_at = [&](std::size_t place, std::size_t after) {
        const Lane *const lane = lanes + at;
        const std::uint64_t fits =
            lane->before[before] & lane->next[after_at] & lane->after[after] & lane->state[state];
        const std::size_t k = static_cast<std::uint32_t>(std::countr_zero(fits | No_rule_bit));
        const Step *step = lane->steps + k;
        std::size_t length = step->advance;
        if ((wait | length) == 0) [[unlikely]] {
            step = fit(index, word, 1 + static_cast<int>(place), *lane, fits);
            if (!step) {
                no_rule(word, 1 + static_cast<int>(place));
                return;  // the next rule starts at the next place
            }
            length = step->match_length;
        }
        std::uint64_t said;
        std::memcpy(&said, step->padded, Short_output);
        std::memcpy(to, &said, Short_output);
        const std::size_t said_length = std::endian::native == std::endian::little
                                            ? static_cast<std::size_t>(said >> (8 * Short_length_at))
                                            : static_cast<std::size_t>(said & 0xFF);
        // All ones where a rule starts, else 0: to and wait move on by
        // masks rather than by a branch, as where rules start follows the
        // letters of the word.
        const std::size_t waited = wait - 1;
        const auto starts = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(waited) >>
                                                     std::numeric_limits<std::ptrdiff_t>::digits);
        to += said_length & starts;
        wait = waited + (length & starts);
    };
    std::size_t place = 0;
    for (; place + 1 < places; ++place) {
        const std::size_t after = Keys.key[base[place + 2]];
        place_at(place, after);
        state = state_after(state, at);
        before = at;
        at = after_at;
        after_at = after;
    }
    if (index.closing && base[place] == ' ') [[likely]] {
        // a rule starts there, whose output is the last
        std::memcpy(to, index.closing->padded, Short_output);
        return to + index.closing->output_length;
    }
    place_at(place, Past_end);
    return to;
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
    return left_fits(pattern, std::strlen(pattern), context, INT_MIN);
}

int rightmatch(const char *pattern, const char *context)
{
    return right_fits(pattern, context);
}

int find_rule(const char *word, int index, const Rule *rules)
{
    // The index looks at the characters on both sides of the position, so
    // positions at the start of the word or on its NUL, lists of other
    // tables and lists other than the one for the character there are
    // searched rule by rule.
    const RuleIndex &ix = rule_index();
    const int t = list_number(rules);
    if (t < 0 || index < 1 || word[index] == '\0' || !ix.indexed || t != list_for(word[index]))
        return search_linear(word, index, rules, 1 - index);
    const Step *const step = fit(ix, word, index);
    if (!step) {
        no_rule(word, index);
        return index + 1;
    }
    ToOutstring sink{&ix};
    sink.say(*step);
    return index + step->match_length;
}

void xlate_word(const char *word)
{
    // A word buffer is a blank, the word and a blank; the last character
    // translated is that trailing blank, whose rule gives the closing pause.
    // Strings shorter than a blank and one more character hold no word.
    if (word[0] == '\0' || word[1] == '\0')
        return;
    const RuleIndex &ix = rule_index();
    int index = 1;
    if (!ix.indexed) [[unlikely]] {
        do
            index = search_linear(word, index, Rules[list_for(word[index])], 1 - index);
        while (word[index] != '\0');
        return;
    }
    // Most words' text goes into the output buffer here in short copies of
    // fixed size, a stretch at a time; where the buffer has no room for a
    // stretch, its text goes on by outstring.
    do {
        if (char *const start = ix.direct ? out_room(Stretch * Short_output) : nullptr) {
            ToBuffer sink{start};
            index = walk(ix, word, index, sink);
            out_appended(sink.to);
        } else {
            ToOutstring sink{&ix};
            index = walk(ix, word, index, sink);
        }
    } while (word[index] != '\0');
}

char *xlate_word_to(const char *word, std::size_t length, char *to)
{
    // The places from 1 to the trailing blank, in one stretch.
    const RuleIndex &ix = rule_index();
    if (!ix.direct || length < 3 || length - 1 > Stretch) [[unlikely]]
        return nullptr;
    return walk_word(ix, word, length - 1, to);
}
