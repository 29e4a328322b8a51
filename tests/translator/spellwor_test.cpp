// Character names and spelling.
#include <gtest/gtest.h>

#include <string>

#include "recorder.h"
#include "spellwor/spellwor.h"

namespace {

class CharacterNames : public Recorder {};

TEST_F(CharacterNames, NamesByTheLowSevenBits)
{
    struct Case {
        int character;
        const char *name;
    };
    // Only the low seven bits choose the name: 0xC1 and 0x141 both reduce to 0x41, and -1, which
    // has all bits set, reduces to 0x7F.
    const Case cases[] = {
        {0x00, "nUWl "},
        {0x04, "EHnd AXv trAEnsmIHSHAXn"},  // no pause after it
        {0x0A, "lIHnIYfIYd "},
        {0x1F, "yUWnIHt sIYpERAEtER "},
        {0x20, "spEYs "},
        {0x24, "dAAlER sAYn "},
        {0x27, "kwOWt "},
        {0x2E, "pIYrIYAAd "},
        {0x30, "zIHrOW "},
        {0x39, "nAYn "},
        {0x41, "EY "},
        {0x61, "EY "},
        {0x47, "jIY  "},                    // a double pause
        {0x67, "jIY  "},
        {0x51, "kw "},
        {0x55, "YU "},
        {0x57, "dAHblYU "},
        {0x77, "dAHblYU"},                  // no pause after it
        {0x5B, "lEHft brAEkEHt "},
        {0x7B, "lEHft brEYs "},
        {0x60, "AEpAAstrAAfIH "},
        {0x7E, "tAYld "},
        {0x7F, "dEHl "},
        {0x80, "nUWl "},
        {0xC1, "EY "},
        {0xFF, "dEHl "},
        {-1, "dEHl "},
        {-191, "EY "},                      // 0x...41 in two's complement
        {0x141, "EY "},
    };
    for (const Case &c : cases) {
        say_ascii(c.character);
        // The expected value is a list of one string, so a name spread over several outstring
        // calls fails even if the joined text is right.
        EXPECT_EQ(take(), Strings{c.name}) << c.character;
    }
}

TEST_F(CharacterNames, EveryNameEndsInOnePauseButFour)
{
    for (int c = 0; c < 128; ++c) {
        say_ascii(c);
        const Strings names = take();
        ASSERT_EQ(names.size(), 1u);
        const std::string &name = names[0];
        ASSERT_FALSE(name.empty()) << c;
        const bool no_pause = c == 0x04 || c == 0x77;
        const bool two_pauses = c == 0x47 || c == 0x67;
        // Counts the trailing blanks: "jIY  " has 5 characters and its last non-blank at index 2,
        // which gives 5 - 2 - 1 = 2.
        const std::size_t blanks = name.size() - name.find_last_not_of(' ') - 1;
        EXPECT_EQ(blanks, no_pause ? 0u : two_pauses ? 2u : 1u) << c;
        // Lower-case letters are named like upper-case ones, blanks aside.
        if (c >= 'a' && c <= 'z') {
            // In ASCII a small letter lies 32 above its capital, so 0x77 is compared with 0x57.
            // Both names lose their trailing blanks first, since these two differ in nothing else.
            say_ascii(c - 32);
            const std::string upper = take()[0];
            EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1),
                      upper.substr(0, upper.find_last_not_of(' ') + 1))
                << c;
        }
    }
}

TEST_F(CharacterNames, SpellWordNamesAllButTheFirstAndLastCharacter)
{
    struct Case {
        const char *word;
        Strings names;
    };
    // The outer characters are dropped whatever they are: " AB" names only the A, because the B
    // stands where the closing blank is expected. Words of two characters or fewer have nothing in
    // between and yield an empty list.
    const Case cases[] = {
        {" PHD ", {"pIY ", "EYtCH ", "dIY "}},
        {" A ", {"EY "}},
        {"  ", {}},
        {" AB", {"EY "}},
        {" MP ", {"EHm ", "pIY "}},
        {" W'w ", {"dAHblYU ", "kwOWt ", "dAHblYU"}},  // nothing upper-cased
        {"x", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        spell_word(c.word);
        EXPECT_EQ(take(), c.names) << '"' << c.word << '"';
    }
}

}  // namespace
