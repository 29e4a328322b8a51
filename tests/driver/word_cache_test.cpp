// The word cache says what the source of a word says, on every road through
// the scanner: in the program with each format, notation, a lexicon and many
// jobs, and in the translator with and without anybody listening.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "match/match.h"
#include "parse/word_cache.h"
#include "tests/driver/harness.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace {

// The longest word the cache keeps: a blank, 22 letters and a blank fill
// the key's three integers.
constexpr std::size_t Letters = Word_key_room - 2;

WordKey key_of(const std::string &word)
{
    char buff[Word_key_room + 1] = {};
    const std::string padded = " " + word + " ";
    padded.copy(buff, Word_key_room);
    return word_key(buff);
}

std::string rules_say(const std::string &word)
{
    return harness::listen([&] {
               const std::string buff = " " + word + " ";
               xlate_word(buff.c_str());
           })
        .out;
}

// Two words of the longest kept length that differ only in the letters
// held by key integer `integer` and fall in the same set, chosen at run
// time from random letters, and said differently by the rules.
std::pair<std::string, std::string> colliding_words(int integer)
{
    std::mt19937 random(20270104u + static_cast<unsigned>(integer));
    const std::string base = "INTERNATIONALIZATIONSX";
    static_assert(sizeof "INTERNATIONALIZATIONSX" - 1 == Letters);
    // letter i of the word is byte i + 1 of the key
    const std::size_t first = integer == 0 ? 0 : 8 * static_cast<std::size_t>(integer) - 1;
    const std::size_t last = 8 * static_cast<std::size_t>(integer) + 6;  // within the word
    std::map<std::size_t, std::string> by_set;
    for (;;) {
        std::string word = base;
        for (std::size_t i = first; i <= last && i < Letters; ++i)
            word[i] = static_cast<char>('A' + random() % 26);
        const std::size_t set = word_cache_set(key_of(word));
        const auto [at, fresh] = by_set.emplace(set, word);
        if (!fresh && at->second != word && rules_say(at->second) != rules_say(word))
            return {at->second, word};
    }
}

// Lines each of which holds each word once, as a whole word, before a full
// stop, and joined by a hyphen.
std::vector<std::string> lines_of(const std::string &a, const std::string &b)
{
    return {a + " " + b + "\n", a + ". " + b + ".\n", a + "-" + b + "\n", b + " " + a + "\n"};
}

class WordCacheRoads : public testing::Test {
protected:
    void SetUp() override
    {
        for (int integer = 0; integer < 3; ++integer) {
            const auto [a, b] = colliding_words(integer);
            words.push_back(a);
            for (const std::string &line : lines_of(a, b))
                lines.push_back(line);
        }
        // Said one after the other many times over: every word is met
        // again while the other of its pair sits in its set.
        for (int round = 0; round < 8; ++round)
            for (const std::string &line : lines)
                text += line;
        // A lexicon that knows the first word of each pair only.
        std::string dict;
        for (const std::string &w : words)
            dict += w + "  K AE1 SH\n";
        lexicon = dir.file("pairs.dict", dict).string();
    }

    support::ScratchDir dir;
    std::vector<std::string> words;  // the first of each pair
    std::vector<std::string> lines;  // each of them alone never finds a word in the cache
    std::string text;
    std::string lexicon;
};

// The output of a run without the notice that no card was found, and with
// the number of every record made 1, as a line read alone has it.
std::string renumbered(const std::string &out)
{
    std::string said = out;
    if (said.starts_with(support::no_card))
        said.erase(0, support::no_card.size());
    static const std::regex json_line("\\{\"line\":[0-9]+,");
    static const std::regex tsv_line("(^|\n)[0-9]+\t");
    return std::regex_replace(std::regex_replace(said, json_line, "{\"line\":1,"), tsv_line, "$011\t");
}

// The first line where two outputs differ, or "" when none does.
std::string first_difference(const std::string &got, const std::string &want)
{
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    if (at == got.size() && at == want.size())
        return "";
    const std::size_t line = want.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    return "got  " + got.substr(from, got.find('\n', at) - from) + "\nwant " +
           want.substr(from, want.find('\n', at) - from);
}

TEST_F(WordCacheRoads, EveryRoadTellsApartWordsOfOneSet)
{
    const std::vector<std::pair<const char *, support::Env>> roads = {
        {"plain -v", {}},
        {"jsonl", {{"TEXTALK_FORMAT", "jsonl"}}},
        {"tsv", {{"TEXTALK_FORMAT", "tsv"}}},
        {"ipa", {{"TEXTALK_PHONEMES", "ipa"}}},
        {"arpabet jsonl", {{"TEXTALK_PHONEMES", "arpabet"}, {"TEXTALK_FORMAT", "jsonl"}}},
        {"lexicon", {{"TEXTALK_LEXICON", lexicon}}},
        {"lexicon jsonl", {{"TEXTALK_LEXICON", lexicon}, {"TEXTALK_FORMAT", "jsonl"}}},
        {"jobs", {{"TEXTALK_JOBS", "2"}}},
        {"jobs tsv", {{"TEXTALK_JOBS", "2"}, {"TEXTALK_FORMAT", "tsv"}}},
    };
    for (const auto &[name, env] : roads) {
        SCOPED_TRACE(name);
        // what each line says alone, in a run of its own
        std::map<std::string, std::string> alone;
        for (const std::string &line : lines) {
            const support::Result r = support::run({"-v"}, line, env, dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            alone[line] = renumbered(r.out);
        }
        std::string want;
        for (int round = 0; round < 8; ++round)
            for (const std::string &line : lines)
                want += alone[line];
        const support::Result r = support::run({"-v"}, text, env, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(first_difference(renumbered(r.out), want), "");
    }
}

// In the translator: into the output buffer alone, and heard string by
// string (as the card hears them), against the rules with no cache.
TEST_F(WordCacheRoads, TheTranslatorTellsApartWordsOfOneSet)
{
    const std::string rules = harness::translate_quietly(text, false);
    EXPECT_EQ(first_difference(harness::translate_quietly(text, true), rules), "");
    EXPECT_EQ(first_difference(harness::translate(text).out, rules), "");
}

}  // namespace
