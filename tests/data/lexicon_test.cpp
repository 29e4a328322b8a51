// Reading a CMUdict lexicon.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
