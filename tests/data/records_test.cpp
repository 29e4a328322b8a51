// JSON Lines and TSV records, and the punctuation table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/punctuation.h"
#include "data/records.h"

using textalk::Token;
using textalk::TokenKind;

namespace {

// Returns the bare escaped bytes: append_json_string puts no quotes around them, so the expected
// strings below have none either.
std::string json(std::string_view bytes)
{
    std::string out;
    textalk::append_json_string(out, bytes);
    return out;
}

TEST(JsonString, Escapes)
{
    struct Case {
        // These are std::string because one input starts with a NUL: it is built with an explicit
        // length of 4, where a plain C string would end at once.
        std::string in, out;
    } const cases[] = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\n\r\t", "\\n\\r\\t"},
        {std::string("\0\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\\u007f"},
        {"don\xe2\x80\x99t", "don\xe2\x80\x99t"},                // valid UTF-8 kept
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                // four bytes
        {"\xff\xfe", "\\u00ff\\u00fe"},                          // never UTF-8
        {"\xe2\x80", "\\u00e2\\u0080"},                          // cut short
        {"\xc0\xaf", "\\u00c0\\u00af"},                          // overlong
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},               // a surrogate
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},    // above U+10FFFF
        {"\xc3\xa9\xa9", "\xc3\xa9\\u00a9"},                     // a stray continuation
    };
    for (const Case &c : cases)
        EXPECT_EQ(json(c.in), c.out) << c.in;
}

TEST(Records, JsonAndTsvOfALine)
{
    // Offsets count bytes of the unescaped text: the tab is byte 7, the first quote 13, the
    // backslash 16. Byte 17, the closing quote, has no token and shows up only in the text of the
    // record.
    const std::string text = "Dr. Who\tsaid \"hi\\\"";
    const std::vector<Token> tokens = {
        {TokenKind::abbreviation, 0, 3, "D AA K T ER"},
        {TokenKind::word, 4, 7, "HH UW"},
        {TokenKind::word, 8, 12, "S EH D"},
        {TokenKind::character, 13, 14, ""},
        {TokenKind::word, 14, 16, "HH AY"},
        {TokenKind::character, 16, 17, "B AE K S L AE SH"},
    };
    std::string out;
    // Token text isn't passed in; it is cut from the line as start up to, but not including, end,
    // then escaped like the line itself. Empty phones still give a phones field.
    textalk::append_json_record(out, 7, text, tokens);
    EXPECT_EQ(out,
              "{\"line\":7,\"text\":\"Dr. Who\\tsaid \\\"hi\\\\\\\"\",\"tokens\":["
              "{\"kind\":\"abbreviation\",\"text\":\"Dr.\",\"start\":0,\"end\":3,\"phones\":\"D AA K T ER\"},"
              "{\"kind\":\"word\",\"text\":\"Who\",\"start\":4,\"end\":7,\"phones\":\"HH UW\"},"
              "{\"kind\":\"word\",\"text\":\"said\",\"start\":8,\"end\":12,\"phones\":\"S EH D\"},"
              "{\"kind\":\"character\",\"text\":\"\\\"\",\"start\":13,\"end\":14,\"phones\":\"\"},"
              "{\"kind\":\"word\",\"text\":\"hi\",\"start\":14,\"end\":16,\"phones\":\"HH AY\"},"
              "{\"kind\":\"character\",\"text\":\"\\\\\",\"start\":16,\"end\":17,\"phones\":\"B AE K S L AE SH\"}]}\n");

    out.clear();
    // The token spans all five bytes, tab and backslash among them. Both must come out escaped, or
    // the raw tab would add a fourth column to the row.
    textalk::append_tsv_records(out, 7, "a\\b\tc", {{TokenKind::word, 0, 5, "X"}});
    EXPECT_EQ(out, "7\ta\\\\b\\tc\tX\n");

    out.clear();
    // A line without tokens still gets its record, with an empty array, so line numbers run on
    // without gaps.
    textalk::append_json_record(out, 1, "", {});
    EXPECT_EQ(out, "{\"line\":1,\"text\":\"\",\"tokens\":[]}\n");
}

// Random bytes, as text and as token text, always make records that
// python3's json module reads back, one per line.
TEST(Records, JsonValidOnRandomBytes)
{
    // A non-zero status covers both a missing interpreter and a failed import; either way the test
    // is skipped, not failed.
    if (std::system("python3 -c 'import json' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    const std::string path = testing::TempDir() + "records.jsonl";
    std::string all;
    for (int line = 1; line <= 500; ++line) {
        // Lengths run from 0 to 59. An empty text gets no tokens, which is why the script below
        // accepts an empty text as an alternative.
        std::string text(random() % 60, '\0');
        for (char &c : text) {
            // mostly high bytes and controls, where escaping goes wrong
            const unsigned r = random() % 4;
            // A quarter of the draws are controls, a quarter high bytes and half any byte, so
            // about 13 in 16 are one or the other.
            c = static_cast<char>(r == 0 ? random() % 32 : r == 1 ? 0x80 + random() % 128 : random() % 256);
            if (c == '\n')
                c = 'n';
        }
        std::vector<Token> tokens;
        // Steps of 1 to 7 against lengths of 1 to 5 let tokens overlap, leave gaps and start or
        // stop inside a UTF-8 character. A text that isn't empty gets at least one token, as the
        // script asserts.
        for (std::size_t at = 0; at < text.size(); at += 1 + random() % 7) {
            const std::size_t end = std::min(text.size(), at + 1 + random() % 5);
            // The raw slice doubles as the phones, so that field has to be escaped too.
            tokens.push_back({TokenKind::character, at, end, text.substr(at, end - at)});
        }
        textalk::append_json_record(all, static_cast<std::size_t>(line), text, tokens);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before python3 opens it.
    std::ofstream(path, std::ios::binary) << all;
    // Splitting 500 newline-ended records gives 501 pieces, the last one empty. A bad decode, a
    // parse error or a failed assert ends python3 with a non-zero status.
    const std::string check =
        "python3 -c 'import json,sys\n"
        "lines = open(sys.argv[1], \"rb\").read().split(b\"\\n\")\n"
        "assert lines[-1] == b\"\" and len(lines) == 501\n"
        "for n, l in enumerate(lines[:-1], 1):\n"
        "    r = json.loads(l.decode(\"utf-8\"))\n"
        "    assert r[\"line\"] == n and len(r[\"tokens\"]) > 0 or r[\"text\"] == \"\"\n' " +
        path;
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// The words of a lexicon: word tokens of letters and apostrophes, not
// stuck to digits, letters or (read as bytes) bytes outside ASCII; each
// once, lower-cased, in the order met.
TEST(Records, LexiconEntriesOfWordsOnly)
{
    // A word needs at least one letter, so apostrophes alone fail. An accented letter counts when
    // it is valid UTF-8, but a lone e9 byte does not.
    struct Case {
        const char *text;
        bool word;
    } const words[] = {
        {"hello", true},     {"Don't", true},          {"'tis", true}, {"caf\xc3\xa9", true},
        {"\xc3\xa9", true},  {"'''", false},           {"", false},    {"a1", false},
        {"x-ray", false},    {"caf\xe9", false},       {"a b", false},
    };
    for (const Case &c : words)
        EXPECT_EQ(textalk::LexiconEntries::is_word(c.text), c.word) << c.text;

    const std::string line = "Hello MP3 the 'tis, The HELLO 12ab na\xe9ve $3";
    // The offsets come from the first match, and find heeds case: "the" is found at 10 and "The"
    // at 20. Text given here must therefore first occur where its token is meant to be.
    const auto token = [&](TokenKind kind, std::string_view text, const char *phones) {
        const std::size_t at = line.find(text);
        return Token{kind, at, at + text.size(), phones};
    };
    const std::vector<Token> tokens = {
        token(TokenKind::word, "Hello", "HH EH L OW"),
        token(TokenKind::word, "MP", "EH M P IY"),  // stuck to its 3
        token(TokenKind::number, "3 ", "TH R IY"),
        token(TokenKind::word, "the", "DH AX"),
        token(TokenKind::word, "'tis", "T IH S"),
        token(TokenKind::character, ",", "K AA M AX"),
        token(TokenKind::word, "The", "DH AX"),
        token(TokenKind::word, "HELLO", "HH EH L OW"),
        token(TokenKind::number, "12", "T W EH L V"),
        token(TokenKind::word, "ab", "EY B IY"),  // stuck to 12
        token(TokenKind::word, "na", "N AA"),     // stuck to a byte
        token(TokenKind::money, "$3", "TH R IY D AA L ER Z"),
    };
    // With false, neighbours are judged as bytes, so the e9 after "na" counts as stuck to it.
    textalk::LexiconEntries entries(false);
    std::string out;
    // Of twelve tokens three make entries: "The" and "HELLO" repeat earlier words once
    // lower-cased, and the comma beside "'tis" does not bar it.
    entries.append(out, line, tokens.data(), tokens.size());
    EXPECT_EQ(out, "hello\tHH EH L OW\nthe\tDH AX\n'tis\tT IH S\n");
    // what was met is remembered from one line to the next; a word without
    // phones makes no entry
    out.clear();
    const std::string next = "the end so";
    const std::vector<Token> more = {{TokenKind::word, 0, 3, "DH AX"}, {TokenKind::word, 4, 7, "EH N D"},
                                     {TokenKind::word, 8, 10, ""}};
    // This must be the same object as before, since it holds the words already met; that is why
    // "the" is left out here.
    entries.append(out, next, more.data(), more.size());
    EXPECT_EQ(out, "end\tEH N D\n");
    // read as UTF-8, a character beside a word ended it
    textalk::LexiconEntries folded(true);
    out.clear();
    // Each curly quote takes three bytes, so the word lies at 3 to 9 with a byte outside ASCII on
    // either side.
    const std::string quoted = "\xe2\x80\x9cquoted\xe2\x80\x9d";
    const Token q{TokenKind::word, 3, 9, "K W OW T IH D"};
    folded.append(out, quoted, &q, 1);
    EXPECT_EQ(out, "quoted\tK W OW T IH D\n");
}

TEST(Punctuation, Table)
{
    using textalk::Punctuation;
    using textalk::Said;
    // The code is an int, so 0xe9 stays 233 and cannot turn negative as it could in a plain char.
    struct Case {
        int c;
        Said some, none;
    } const cases[] = {
        {'.', Said::pause, Said::pause},     {',', Said::pause, Said::pause},
        {'?', Said::pause, Said::pause},     {'-', Said::pause, Said::pause},
        {'(', Said::pause, Said::pause},     {'@', Said::name, Said::nothing},
        {'#', Said::name, Said::nothing},    {'%', Said::name, Said::nothing},
        {'/', Said::name, Said::nothing},    {'$', Said::name, Said::nothing},
        {'"', Said::nothing, Said::nothing}, {'\'', Said::nothing, Said::nothing},
        {'_', Said::nothing, Said::nothing}, {'a', Said::name, Said::name},
        {'7', Said::name, Said::name},       {0, Said::name, Said::name},
        {0x1b, Said::name, Said::name},      {0xe9, Said::name, Said::name},
    };
    // The table has no column for the level all, because every character is named there. Letters,
    // digits, controls and high bytes keep their name at every level, and the pause marks still
    // pause at none.
    for (const Case &c : cases) {
        EXPECT_EQ(textalk::punctuation_said(c.c, Punctuation::all), Said::name) << c.c;
        EXPECT_EQ(textalk::punctuation_said(c.c, Punctuation::some), c.some) << c.c;
        EXPECT_EQ(textalk::punctuation_said(c.c, Punctuation::none), c.none) << c.c;
    }
    EXPECT_EQ(textalk::punctuation_named("some"), Punctuation::some);
    // An unknown level name gives an empty result, not a default level.
    EXPECT_FALSE(textalk::punctuation_named("most"));
}

}  // namespace
