// The notation table and the phone writer.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/notation.h"
#include "phonemes/inventory.h"

using textalk::Notation;
using textalk::phones_of;

namespace {

const Notation written[] = {Notation::arpabet, Notation::ipa, Notation::xsampa};

std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string::npos)
            return parts;
        at = next + separator.size();
    }
}

TEST(Notation, NamesOfTheVariable)
{
    EXPECT_EQ(textalk::notation_named("codes"), Notation::codes);
    EXPECT_EQ(textalk::notation_named("arpabet"), Notation::arpabet);
    EXPECT_EQ(textalk::notation_named("ipa"), Notation::ipa);
    EXPECT_EQ(textalk::notation_named("xsampa"), Notation::xsampa);
    for (const char *bad : {"", "IPA", "arpa", "ipa "})
        EXPECT_FALSE(textalk::notation_named(bad)) << bad;
}

// The codes that other phone sets spell in ways easy to get wrong.
TEST(Notation, Traps)
{
    struct Case {
        const char *codes, *arpabet, *ipa, *xsampa;
    } const cases[] = {
        {"y", "Y", "j", "j"},
        {"j", "JH", "dʒ", "dZ"},
        {"YU", "Y UW", "ju", "ju"},
        {"AX", "AX", "ə", "@"},
        {"WH", "WH", "ʍ", "W"},
        {"r", "R", "ɹ", "r\\"},
        {"ER", "ER", "ɝ", "3`"},
        {"AE", "AE", "æ", "{"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(phones_of(c.codes, Notation::arpabet), c.arpabet) << c.codes;
        EXPECT_EQ(phones_of(c.codes, Notation::ipa), c.ipa) << c.codes;
        EXPECT_EQ(phones_of(c.codes, Notation::xsampa), c.xsampa) << c.codes;
    }
}

// CMUdict words whose codes the rules give with a w after YU, which YU's
// spelling already holds: CMUdict has no W there, and neither has the
// text. A w after a pause, or a second one, is a w of its own.
TEST(Notation, YuSpelledOnce)
{
    struct Case {
        const char *word, *codes, *arpabet, *ipa, *xsampa;
    } const cases[] = {
        {"music", "mYUwzIHk ", "M Y UW Z IH K", "m ju z ɪ k", "m ju z I k"},
        {"cube", "kYUwb ", "K Y UW B", "k ju b", "k ju b"},
        {"menu", "mEHnYUw ", "M EH N Y UW", "m ɛ n ju", "m E n ju"},
        {"few view", "fYUw vYUw ", "F Y UW | V Y UW", "f ju | v ju", "f ju | v ju"},
        {"you walk", "YU wAOk ", "Y UW | W AO K", "ju | w ɔ k", "ju | w O k"},
        {"", "YUww", "Y UW W", "ju w", "ju w"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(phones_of(c.codes, Notation::arpabet), c.arpabet) << c.word;
        EXPECT_EQ(phones_of(c.codes, Notation::ipa), c.ipa) << c.word;
        EXPECT_EQ(phones_of(c.codes, Notation::xsampa), c.xsampa) << c.word;
        EXPECT_EQ(phones_of(c.codes, Notation::codes), c.codes) << c.word;
    }
    // the rules may hand YU and its w over in two strings
    textalk::PhoneWriter w(Notation::ipa);
    for (const char *s : {"m", "YU", "w", "zIHk "})
        w.add(s);
    EXPECT_EQ(w.text(), "m ju z ɪ k");
    // a new line forgets the YU before it
    w.clear();
    w.add("YU");
    w.clear();
    w.add("w");
    EXPECT_EQ(w.text(), "w");
}

// For a lexicon every phone stands one blank from the next, pauses and
// all, in the codes too.
TEST(Notation, EveryPhoneApart)
{
    struct Case {
        Notation notation;
        const char *codes, *phones;
    } const cases[] = {
        {Notation::codes, "HHEHlOW ", "HH EH l OW"},
        {Notation::codes, "mYUwzIHk ", "m YU w z IH k"},  // the rules' own codes
        {Notation::arpabet, "EHm pIY ", "EH M P IY"},
        {Notation::ipa, " mYUwzIHk  ", "m ju z ɪ k"},
    };
    for (const Case &c : cases) {
        textalk::PhoneWriter w(c.notation, textalk::PhoneLayout::phones);
        w.add(c.codes);
        EXPECT_EQ(w.text(), c.phones) << c.codes;
    }
}

TEST(Notation, CodesAreKeptExactly)
{
    for (const char *s : {"HHEHlOW ", "  ", "", "EHnd AXv trAEnsmIHSHAXn", "grEYtER DHAEn "})
        EXPECT_EQ(phones_of(s, Notation::codes), s);
}

// Pauses end words; a run of pauses is one separator and none stands at
// either end. A string without a closing pause (EOT, w) runs into the next.
TEST(Notation, WordsAndPauses)
{
    textalk::PhoneWriter w(Notation::arpabet);
    for (const char *s : {" ", "HH", "EH", "l", "", "OW", " ", " ", "w", "ER", "l", "d", " ", "  "})
        w.add(s);
    EXPECT_EQ(w.text(), "HH EH L OW | W ER L D");
    w.clear();
    w.add("EHnd AXv trAEnsmIHSHAXn");
    w.add("AEk ");
    EXPECT_EQ(w.text(), "EH N D | AX V | T R AE N S M IH SH AX N AE K");
    w.clear();
    w.add("   ");
    EXPECT_EQ(w.text(), "");
}

// Every code of the inventory, in every notation, splits back into the
// same words and phones: no symbol holds a separator, every code is known.
TEST(Notation, SeparatorsSplitBack)
{
    std::string codes;
    std::vector<std::vector<std::string>> words;
    for (int i = 0; i < Phoneme_count; ++i) {
        // words of one to three codes
        if (i % 3 == 0)
            codes += ' ';
        codes += textalk::phone_symbol(i, Notation::codes);
    }
    for (Notation n : written) {
        const std::string line = phones_of(codes, n);
        const auto split_words = split(line, std::string(textalk::Word_separator));
        ASSERT_EQ(split_words.size(), 14u) << line;
        int index = 0;
        for (const std::string &word : split_words) {
            std::vector<std::string> expected;
            for (int k = 0; k < 3; ++k, ++index)
                for (const std::string &p : split(textalk::phone_symbol(index, n), " "))
                    expected.push_back(p);
            EXPECT_EQ(split(word, " "), expected) << line;
        }
    }
}

// Within each notation, distinct codes have distinct spellings (YU is two
// ARPAbet phones, which ARPAbet cannot tell from y UW).
TEST(Notation, SpellingsAreDistinct)
{
    for (Notation n : written) {
        std::set<std::string> seen;
        for (int i = 0; i < Phoneme_count; ++i) {
            const std::string s = textalk::phone_symbol(i, n);
            EXPECT_TRUE(seen.insert(s).second) << s;
            EXPECT_EQ(s.find('|'), std::string::npos) << s;
        }
    }
}

TEST(Notation, UnknownCodesKept)
{
    EXPECT_EQ(phones_of("HHQx", Notation::arpabet), "HH Qx");  // Q starts a two-character code
    EXPECT_EQ(phones_of("Q", Notation::ipa), "Q");  // an upper-case letter at the end
}

// The writer's table against the words of its own documentation, on
// random runs of codes, pauses, newlines, unknown and stray bytes: codes of
// two bytes start upper case, a phone's spelling follows nothing at a
// line's start, a blank within a word and the separator after a pause (one
// blank when every phone stands apart), and a w right after YU is dropped.
TEST(Notation, RandomCodesAsDocumented)
{
    const auto documented = [](std::string_view codes, Notation n, textalk::PhoneLayout layout) {
        std::string out;
        int state = 0;  // 0: line start, 1: after a phone, 2: a pause since one
        bool yu = false;
        for (std::size_t i = 0; i < codes.size();) {
            const char c = codes[i];
            if (c == ' ' || c == '\n') {
                if (c == '\n')
                    out += '\n';
                state = c == '\n' ? 0 : state == 0 ? 0 : layout == textalk::PhoneLayout::words ? 2 : 1;
                yu = yu && c == ' ';
                ++i;
                continue;
            }
            const std::size_t length = c >= 'A' && c <= 'Z' && i + 1 < codes.size() ? 2 : 1;
            const std::string code(codes.substr(i, length));
            i += length;
            int row = -1;
            for (int k = 0; k < Phoneme_count; ++k)
                if (code == textalk::phone_symbol(k, Notation::codes))
                    row = k;
            if (code == "w" && yu && state == 1) {
                yu = false;
                continue;
            }
            yu = code == "YU" && n != Notation::codes;
            out += state == 0 ? "" : state == 1 ? " " : " | ";
            out += row < 0 ? code : textalk::phone_symbol(row, n);
            state = 1;
        }
        return out;
    };
    std::mt19937 random(20270104);
    const std::vector<std::string> pieces = {"AA", "YU", "w", "w", "y", "TH", "p", "AX", " ", " ", "\n",
                                             "Q", "Ab", "A ", "\xc3\xa9", "\xff", "0", "r"};
    for (int t = 0; t < 3000; ++t) {
        std::string codes;
        for (std::size_t k = random() % 60; k > 0; --k)
            codes += pieces[random() % pieces.size()];
        for (const auto layout : {textalk::PhoneLayout::words, textalk::PhoneLayout::phones})
            for (const Notation n : {Notation::arpabet, Notation::ipa, Notation::xsampa, Notation::codes}) {
                if (n == Notation::codes && layout == textalk::PhoneLayout::words)
                    continue;  // kept exactly, as above
                textalk::PhoneWriter w(n, layout);
                w.add_lines(codes);
                ASSERT_EQ(w.text(), documented(codes, n, layout)) << codes;
            }
    }
}

}  // namespace
