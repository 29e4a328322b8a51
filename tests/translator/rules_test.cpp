// The shape of the rule table, checked over all its lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "english/english.h"
#include "phonemes/inventory.h"
#include "parse/scanner.h"

namespace {

// Counts the rules ahead of the end mark, the entry whose match is null, so the last real rule of
// a list stands at index list_size(t) - 1.
int list_size(int t)
{
    int n = 0;
    while (Rules[t][n].match)
        ++n;
    return n;
}

// Takes k as an index from 0 but prints it from 1: index 4 of list 0 reads "list 0 rule 5".
std::string where(int t, int k)
{
    return "list " + std::to_string(t) + " rule " + std::to_string(k + 1);
}

// strchr also finds the terminating NUL, so a NUL would count as a pattern character here; the
// callers stop their loops before it.
bool is_pattern_char(char c, bool right)
{
    return (c >= 'A' && c <= 'Z') || c == '\'' || c == ' ' || std::strchr("#:^.+", c) ||
           (right && c == '%');
}

}  // namespace

TEST(RuleTable, SharedStringsHaveTheirValues)
{
    EXPECT_STREQ(Anything, "");
    EXPECT_STREQ(Nothing, " ");
    EXPECT_STREQ(Silent, "");
    EXPECT_STREQ(Pause, " ");
}

TEST(RuleTable, EveryLetterListEndsWithItsLetterInAnyContext)
{
    // List t belongs to the letter 'A' + t - 1, so list 20 is T. List 0 holds the punctuation and
    // is left out. A last rule with empty contexts fits wherever its letter stands, which keeps a
    // search from reaching the end mark.
    for (int t = 1; t <= 26; ++t) {
        const Rule &last = Rules[t][list_size(t) - 1];
        const char letter[2] = {static_cast<char>('A' + t - 1), '\0'};
        EXPECT_STREQ(last.left, "") << "list " << t;
        EXPECT_STREQ(last.match, letter) << "list " << t;
        EXPECT_STREQ(last.right, "") << "list " << t;
    }
}

TEST(RuleTable, MatchTextsBeginWithTheirListsCharacter)
{
    for (int t = 1; t <= 26; ++t)
        for (int k = 0; k < list_size(t); ++k)
            EXPECT_EQ(Rules[t][k].match[0], 'A' + t - 1) << where(t, k);
    for (int k = 0; k < list_size(0); ++k) {
        // The NUL is ruled out first, because strchr would find it and let an empty match text
        // pass.
        const char first = Rules[0][k].match[0];
        EXPECT_TRUE(first != '\0' && std::strchr(" -',.?!", first)) << where(0, k);
    }
}

TEST(RuleTable, PunctuationListSpeaksBlankAndApostropheAnywhere)
{
    bool blank = false, apostrophe = false;
    for (int k = 0; k < list_size(0); ++k) {
        const Rule &rule = Rules[0][k];
        // A rule with a context fits only in some places, so it can't prove that the character is
        // covered everywhere.
        if (*rule.left || *rule.right)
            continue;
        if (std::strcmp(rule.match, " ") == 0)
            blank = blank || std::strcmp(rule.output, " ") == 0;
        if (std::strcmp(rule.match, "'") == 0)
            apostrophe = apostrophe || *rule.output == '\0';
    }
    EXPECT_TRUE(blank);
    EXPECT_TRUE(apostrophe);
}

TEST(RuleTable, PatternsHoldOnlyTheirSymbolsAndBlanksAtTheOuterEnd)
{
    for (int t = 0; t < 27; ++t)
        for (int k = 0; k < list_size(t); ++k) {
            const Rule &rule = Rules[t][k];
            for (const char *p = rule.left; *p; ++p) {
                EXPECT_TRUE(is_pattern_char(*p, false)) << where(t, k) << " left '" << *p << "'";
                // Left patterns are read from their right end outwards, so a blank, which stands
                // for the word's edge, can only come first: " :#" passes, while "# :" would fail.
                if (*p == ' ') {
                    EXPECT_EQ(p, rule.left) << where(t, k) << " blank inside left";
                }
            }
            for (const char *p = rule.right; *p; ++p) {
                EXPECT_TRUE(is_pattern_char(*p, true)) << where(t, k) << " right '" << *p << "'";
                // On the right the outer end is the last character, so "^+ " passes because the
                // NUL follows its blank.
                if (*p == ' ') {
                    EXPECT_EQ(p[1], '\0') << where(t, k) << " blank inside right";
                }
            }
            for (const char *p = rule.match; *p; ++p)
                EXPECT_TRUE((*p >= 'A' && *p <= 'Z') || std::strchr(" -',.?!", *p))
                    << where(t, k) << " match '" << *p << "'";
        }
}

TEST(RuleTable, OutputsAreRunsOfInventoryCodesAndUseThemAll)
{
    std::set<int> used;
    for (int t = 0; t < 27; ++t)
        for (int k = 0; k < list_size(t); ++k) {
            const char *output = Rules[t][k].output;
            if (std::strcmp(output, " ") == 0)
                continue;  // Pause, the only output with a blank
            // Walks the output code by code, each step starting where the last code ended, so the
            // codes must cover the string without a gap.
            for (const char *p = output; *p;) {
                const int code = find_phon_index(p);
                // Ends the whole test at an unknown code, since there would be no valid length to
                // step on by.
                ASSERT_GE(code, 0) << where(t, k) << " output \"" << output << "\" at \"" << p << "\"";
                used.insert(code);
                p += code_length(p);
            }
        }
    // The set keeps each index once however many rules use it, so a smaller size means that some
    // code is spoken by no rule.
    EXPECT_EQ(used.size(), static_cast<std::size_t>(Phoneme_count));
}

// Blanks inside patterns are easy to lose in a transcription; these are the
// rules whose patterns hold one.
TEST(RuleTable, KeepsTheBlanksOfTheirPatterns)
{
    struct Case {
        int list;
        int number;  // from 1
        const char *left;
        const char *match;
        const char *right;
        const char *output;
    };
    const Case cases[] = {
        {0, 1, "", " ", "'", ""},
        {0, 5, "#:.E", "'S", "", "z"},
        {1, 8, " :", "ANY", "", "EHnIY"},
        {1, 15, " :", "A", "^+ ", "EY"},
        {5, 4, "#:", "E", "D ", ""},
        {5, 34, "#:", "E", "S ", ""},
        {7, 6, " B#", "G", "", "g"},
        {15, 41, "", "O", "ST ", "OW"},
        {19, 16, " :#", "S", " ", "z"},
        {21, 17, "", "U", "^ ", "AH"},
        {21, 20, " G", "U", "#", ""},
    };
    for (const Case &c : cases) {
        // Rules are looked up by position, so {5, 34} reads Rules[5][33]. A rule added or removed
        // ahead of one of these shifts its number, and the case must follow.
        const Rule &rule = Rules[c.list][c.number - 1];
        const std::string at = where(c.list, c.number - 1);
        EXPECT_STREQ(rule.left, c.left) << at;
        EXPECT_STREQ(rule.match, c.match) << at;
        EXPECT_STREQ(rule.right, c.right) << at;
        EXPECT_STREQ(rule.output, c.output) << at;
    }
}
