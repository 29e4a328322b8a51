// Folding UTF-8 to ASCII.
#include <gtest/gtest.h>

#include <string>

#include "data/fold.h"

namespace {

struct FoldTest : testing::Test {
    textalk::Folder folder;
    textalk::Folded folded;

    std::string fold(std::string_view s)
    {
        folder.fold(s, folded);
        return folded.text;
    }
};

TEST_F(FoldTest, Characters)
{
    ASSERT_TRUE(folder.ready());
    struct Case {
        const char *in, *out;
    } const cases[] = {
        {"don\u2019t", "don't"},
        {"\u201cquoted\u201d", "\"quoted\""},
        {"a\u2013b\u2014c", "a-b-c"},
        {"wait\u2026", "wait..."},
        {"caf\u00e9 na\u00efve", "cafe naive"},
        {"stra\u00dfe", "strasse"},
        {"\u00e6sop \u00c6SOP", "aesop AESOP"},
        {"a\u00a0b", "a b"},
        {"\ufb01sh", "fish"},
        {"\u00bd", " 1/2"},
        {"cafe\u0301", "cafe"},          // a combining mark goes with its letter
        {"x\u65e5\u672cy", "x  y"},       // no ASCII form: a blank each
        {"\U0001f600!", " !"},
        {"plain ASCII, kept.\n", "plain ASCII, kept.\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fold(c.in), c.out) << c.in;
}

// Bytes that are not UTF-8 stay as they are, one by one.
TEST_F(FoldTest, InvalidBytesKept)
{
    const std::string in = "a\xff\xc3z\xe2\x80.";
    EXPECT_EQ(fold(in), in);
}

// Every folded byte knows the source bytes of its character.
TEST_F(FoldTest, Offsets)
{
    fold("d\u00e9j\u00e0 \u00bd\xff");
    ASSERT_EQ(folded.text, "deja  1/2\xff");
    const std::uint32_t from[] = {0, 1, 3, 4, 6, 7, 7, 7, 7, 9};
    const std::uint32_t to[] = {1, 3, 4, 6, 7, 9, 9, 9, 9, 10};
    ASSERT_EQ(folded.from.size(), folded.text.size());
    for (std::size_t i = 0; i < folded.text.size(); ++i) {
        EXPECT_EQ(folded.from[i], from[i]) << i;
        EXPECT_EQ(folded.to[i], to[i]) << i;
    }
}

TEST(FoldAscii, Check)
{
    EXPECT_TRUE(textalk::Folder::is_ascii(""));
    EXPECT_TRUE(textalk::Folder::is_ascii("the quick brown fox jumps\x7f"));
    EXPECT_FALSE(textalk::Folder::is_ascii("the quick brown fox jump\xc3\xa9"));
    EXPECT_FALSE(textalk::Folder::is_ascii("\x80"));
}

}  // namespace
