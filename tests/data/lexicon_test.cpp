// Reading a CMUdict lexicon.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/lexicon.h"

namespace {

// Feeds small dictionary texts to the lexicon parser and checks what can be looked up afterwards,
// or which error comes back. Good lines are compared by the phone codes stored for each word, and
// bad lines by the line number and message they report. Inputs without any words must still parse,
// leaving an empty lexicon.
TEST(Lexicon, Entries)
{
    const char text[] =
        ";;; a comment\n"
        "HELLO  HH AH0 L OW1\n"
        "hello(2)  HH EH0 L OW1\n"
        "judge JH AH1 JH\r\n"
        "\n"
        "you'll\tY UW1 L\n"
        "about AH0 B AW1 T # a trailing comment\n"
        "YES  Y EH1 S\n"
        "yes  N OW1\n"
        "a.m.  EY2 EH1 M\n"
        "wheel WH IY L\n"
        "AH  AA1\n";
    textalk::Lexicon lexicon;
    textalk::LexiconError error;
    ASSERT_TRUE(lexicon.parse(text, &error)) << error.line << ": " << error.what;
    struct Case {
        const char *word, *codes;
    } const cases[] = {
        {"HELLO", "HHAXlOW "},   // the first pronunciation; AH0 is AX
        {"JUDGE", "jAHj "},      // JH is j
        {"YOU'LL", "yUWl "},     // Y is y
        {"ABOUT", "AXbAWt "},
        {"YES", "yEHs "},        // given twice: the first
        {"WHEEL", "WHIYl "},
        {"AH", "AA "},
    };
    for (const Case &c : cases) {
        const char *found = lexicon.find(c.word);
        ASSERT_TRUE(found) << c.word;
        EXPECT_STREQ(found, c.codes) << c.word;
    }
    // Keys match whole and in upper case, so a prefix or a longer word finds nothing. The a.m.
    // line is accepted by the parser but leaves no entry.
    for (const char *absent : {"hello", "HELL", "HELLOS", "A.M.", "", "HELLO(2)"})
        EXPECT_FALSE(lexicon.find(absent)) << absent;
    // Ten lines hold entries; hello(2), the second yes and a.m. add nothing, which leaves 7.
    EXPECT_EQ(lexicon.size(), 7u);
}

TEST(Lexicon, MalformedLines)
{
    struct Case {
        const char *text;
        std::size_t line;
    } const cases[] = {
        {"HELLO\n", 1},                          // no phones
        {"GOOD G UH D\nHELLO  HH XX L OW\n", 2},  // not a phone
        {"HELLO  HH AH0 L1 OW\n", 1},            // stress on a consonant
        {"HELLO  HH AH3 L OW\n", 1},             // no such stress
        {";;; ok\n\n  HELLO HH\n", 3},           // a blank before the word
        {"HELLO hh ah l ow\n", 1},               // phones in lower case
        {"A AH\nB B IY\nC\n", 3},
    };
    for (const Case &c : cases) {
        textalk::Lexicon lexicon;
        textalk::LexiconError error;
        EXPECT_FALSE(lexicon.parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_STRNE(error.what, "") << c.text;
        EXPECT_FALSE(lexicon.find("HELLO")) << c.text;
    }
}

TEST(Lexicon, EmptyAndCommentsOnly)
{
    textalk::Lexicon lexicon;
    EXPECT_TRUE(lexicon.parse("", nullptr));
    EXPECT_TRUE(lexicon.empty());
    // A null error pointer is accepted when the parse succeeds.
    EXPECT_TRUE(lexicon.parse(";;; nothing\n\r\n", nullptr));
    EXPECT_FALSE(lexicon.find("NOTHING"));
}

// Enough words for the table to fill and wrap around, each found with its
// own codes; a word cut short or made longer is not found.
TEST(Lexicon, ManyWordsEachFoundAgain)
{
    const char *const phones[] = {"AA1", "B", "K", "AH0", "IY2", "T", "S"};
    const char *const codes[] = {"AA", "b", "k", "AX", "IY", "t", "s"};
    constexpr unsigned count = 20000;
    std::string text;
    std::vector<std::pair<std::string, std::string>> words;
    for (unsigned n = 1; n <= count; ++n) {
        // n in bijective base 26, in either case, and an apostrophe
        std::string word, upper, said;
        for (unsigned k = n; k; k = (k - 1) / 26) {
            const char letter = static_cast<char>('A' + (k - 1) % 26);
            word += (n + k) % 2 ? letter : static_cast<char>(letter + 32);
            upper += letter;
        }
        word += '\'';
        upper += '\'';
        text += word + (n % 2 ? " " : "\t ");
        for (unsigned k = n, i = 0; i == 0 || k; k /= 7, ++i) {
            text += std::string(i ? " " : "") + phones[k % 7];
            said += codes[k % 7];
        }
        text += n % 3 ? "\n" : "\r\n";
        words.push_back({upper, said + " "});
    }
    textalk::Lexicon lexicon;
    textalk::LexiconError error;
    ASSERT_TRUE(lexicon.parse(text, &error)) << error.line << ": " << error.what;
    EXPECT_EQ(lexicon.size(), count);
    for (const auto &[word, said] : words) {
        const char *found = lexicon.find(word);
        ASSERT_TRUE(found) << word;
        EXPECT_STREQ(found, said.c_str()) << word;
        EXPECT_FALSE(lexicon.find(word.substr(0, word.size() - 1))) << word;
        EXPECT_FALSE(lexicon.find(word + "'")) << word;
    }
}

}  // namespace
