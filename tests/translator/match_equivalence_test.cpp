// The matcher's indexed search against a plain first-fit search written here
// rule by rule: over many words, both must choose the same rule at every
// position and report the same failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "english/english.h"
#include "match/match.h"
#include "recorder.h"

namespace {

// ---- the reference: a direct reading of the matching rules ----------------

bool in(const char *set, char c)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool vowel(char c) { return in("AEIOU", c); }
bool consonant(char c) { return in("BCDFGHJKLMNPQRSTVWXYZ", c); }
bool voiced(char c) { return in("BDVGJLMNRWZ", c); }
bool front(char c) { return in("EIY", c); }
bool literal(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'' || c == ' '; }

bool left_fits(const char *pattern, const char *word, int text, std::string &errors)
{
    for (int pat = static_cast<int>(std::strlen(pattern)) - 1; pat >= 0; --pat) {
        const char p = pattern[pat];
        if (p == '#') {
            if (!vowel(word[text]))
                return false;
            while (vowel(word[text]))
                --text;
        } else if (p == ':') {
            while (consonant(word[text]))
                --text;
        } else if (p == '^' || p == '.' || p == '+') {
            const bool fits = p == '^' ? consonant(word[text]) : p == '.' ? voiced(word[text]) : front(word[text]);
            if (!fits)
                return false;
            --text;
        } else if (literal(p)) {
            if (word[text] != p)
                return false;
            --text;
        } else {
            errors += std::string("Bad char in left rule: '") + p + "'\n";
            return false;
        }
    }
    return true;
}

bool right_fits(const char *pattern, const char *word, int text, std::string &errors)
{
    for (const char *pat = pattern; *pat; ++pat) {
        const char p = *pat;
        const char *w = word + text;
        if (p == '#') {
            if (!vowel(*w))
                return false;
            while (vowel(word[text]))
                ++text;
        } else if (p == ':') {
            while (consonant(word[text]))
                ++text;
        } else if (p == '^' || p == '.' || p == '+') {
            const bool fits = p == '^' ? consonant(*w) : p == '.' ? voiced(*w) : front(*w);
            if (!fits)
                return false;
            ++text;
        } else if (p == '%') {
            if (w[0] == 'E' && w[1] == 'L' && w[2] == 'Y')
                text += 3;
            else if (w[0] == 'E' && in("RSD", w[1]))
                text += 2;
            else if (w[0] == 'E')
                text += 1;
            else if (w[0] == 'I' && w[1] == 'N' && w[2] == 'G')
                text += 3;
            else
                return false;
        } else if (literal(p)) {
            if (*w != p)
                return false;
            ++text;
        } else {
            errors += std::string("Bad char in right rule:'") + p + "'\n";
            return false;
        }
    }
    return true;
}

using Steps = std::vector<std::pair<std::string, int>>;  // (output, position after)

void reference_translate(const char *word, Steps &steps, std::string &errors)
{
    int index = 1;
    do {
        const char c = word[index];
        const Rule *rule = Rules[c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0];
        for (;; ++rule) {
            if (!rule->match) {
                char message[400];
                std::snprintf(message, sizeof message, "Error: Can't find rule for: '%c' in \"%s\"\n", c, word);
                errors += message;
                steps.emplace_back("<none>", ++index);
                break;
            }
            const std::size_t length = std::strlen(rule->match);
            if (std::strncmp(word + index, rule->match, length) != 0)
                continue;
            if (!left_fits(rule->left, word, index - 1, errors))
                continue;
            if (!right_fits(rule->right, word, index + static_cast<int>(length), errors))
                continue;
            index += static_cast<int>(length);
            steps.emplace_back(rule->output, index);
            break;
        }
    } while (word[index] != '\0');
}

// ---- the corpus ------------------------------------------------------------

std::vector<std::string> dictionary_words()
{
    std::vector<std::string> words;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line);) {
        std::string word;
        for (char c : line) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            if ((c >= 'A' && c <= 'Z') || c == '\'')
                word += c;
            else {
                word.clear();
                break;
            }
        }
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

// Words made to reach the rules: letters weighted towards vowels, runs of
// match texts and suffixes from the table, apostrophes, and now and then a
// character that no list covers or that only the punctuation list does.
std::vector<std::string> generated_words(int count)
{
    std::mt19937 random(20261218);
    std::vector<std::string> pieces = {"E", "ER", "ES", "ED", "ELY", "ING", "'S", "'", "EL", "IN", "IC"};
    for (int t = 0; t < 27; ++t)
        for (const Rule *rule = Rules[t]; rule->match; ++rule)
            if (rule->match[0] != ' ')
                pieces.push_back(rule->match);
    const std::string letters = "AAEEIIOOUUYBCDFGHJKLMNPQRSTVWXZ'";
    const std::string strays = "-,.?!1a9z;\x80\xff";
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        const int length = i % 50 == 0 ? 1 + static_cast<int>(random() % 126) : static_cast<int>(random() % 12);
        std::string word;
        while (static_cast<int>(word.size()) < length) {
            const auto choice = static_cast<unsigned>(random() % 100);
            if (choice < 45)
                word += pieces[random() % pieces.size()];
            else if (choice < 98)
                word += letters[random() % letters.size()];
            else
                word += strays[random() % strays.size()];
        }
        word.resize(length);
        words.push_back(word);
    }
    // Words of 60 to 140 letters made of one match text over and over, so
    // that matches of two to five letters start on every place around the
    // 64th and 128th.
    for (const char *piece : {"TION", "ING", "OUGH", "THE", "ER", "'S", "ABLE", "EAU", "Y'"}) {
        for (int length = 60; length <= 140; ++length) {
            std::string word;
            while (static_cast<int>(word.size()) < length)
                word += piece;
            word.resize(length);
            words.push_back(word);
            words.push_back("A" + word);
        }
    }
    return words;
}

class MatcherEquivalence : public Recorder {
protected:
    // Runs every word buffer through both searches and compares them.
    void compare_buffers(const std::vector<std::string> &buffers)
    {
        Steps expected, got;
        std::string expected_errors;
        for (const std::string &b : buffers)
            reference_translate(b.c_str(), expected, expected_errors);
        std::string expected_text;
        for (const auto &step : expected)
            if (step.first != "<none>")
                expected_text += step.first;

        // Rule by rule through find_rule, to see the positions.
        testing::internal::CaptureStderr();
        for (const std::string &b : buffers) {
            int index = 1;
            do {
                const char c = b[index];
                index = find_rule(b.c_str(), index, Rules[c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0]);
                Strings out = take();
                ASSERT_LE(out.size(), 1u);
                got.emplace_back(out.empty() ? "<none>" : out[0], index);
            } while (b[index] != '\0');
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "step " << i;
        EXPECT_EQ(errors, expected_errors);

        // Whole words through xlate_word, one outstring call a rule.
        testing::internal::CaptureStderr();
        for (const std::string &b : buffers)
            xlate_word(b.c_str());
        const std::string word_errors = testing::internal::GetCapturedStderr();
        const Strings outputs = take();
        std::size_t k = 0;
        for (const auto &step : expected) {
            if (step.first == "<none>")
                continue;
            ASSERT_LT(k, outputs.size());
            ASSERT_EQ(outputs[k], step.first) << "output " << k;
            ++k;
        }
        EXPECT_EQ(k, outputs.size());
        EXPECT_EQ(word_errors, expected_errors);

        // And with nobody listening, where the outputs go into the output
        // buffer straight from the index (and by outstring where the
        // buffer's end is near).
        testing::internal::CaptureStderr();
        const std::string text = written([&] {
            for (const std::string &b : buffers)
                xlate_word(b.c_str());
        });
        const std::string text_errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(text.size(), expected_text.size());
        EXPECT_TRUE(text == expected_text);
        EXPECT_EQ(text_errors, expected_errors);

        // And into room of the caller's, each word in as many bytes as it
        // is said to need, as the run of plain text says new words.
        testing::internal::CaptureStderr();
        std::string direct;
        for (const std::string &b : buffers) {
            std::vector<char> room(xlate_room(b.size()));
            char *const end = xlate_word_to(b.c_str(), b.size(), room.data());
            if (end) {
                direct.append(room.data(), static_cast<std::size_t>(end - room.data()));
                continue;
            }
            ASSERT_TRUE(b.size() < 3 || b.size() > 65) << "not taken: \"" << b << '"';
            direct += written([&] { xlate_word(b.c_str()); });
        }
        const std::string direct_errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(direct.size(), expected_text.size());
        EXPECT_TRUE(direct == expected_text);
        EXPECT_EQ(direct_errors, expected_errors);
    }

    // Each word in its buffer, and again without the closing blank, so that
    // the last place of a word is a letter with the NUL after it.
    void compare(const std::vector<std::string> &words)
    {
        std::vector<std::string> buffers;
        for (const std::string &word : words) {
            buffers.push_back(buffer(word));
            if (!word.empty())
                buffers.push_back(" " + word);
        }
        compare_buffers(buffers);
    }
};

TEST_F(MatcherEquivalence, GeneratedWords)
{
    compare(generated_words(200000));
}

// A left context that the index decides by what leads up to a place: a
// blank, a B and vowels before a G, and near misses (no blank before the
// B, no vowel, a consonant among the vowels), also with the G past the
// first stretch of a long word, where the walk starts again mid-word.
TEST_F(MatcherEquivalence, WhatLeadsUpToAPlace)
{
    // the G is said one way after them, another before E, I or Y elsewhere
    std::vector<std::string> words = {"BEGIN", "BAGE",  "BOOGIE", "BEAUGY", "BGE",  "BYGE",  "ABEGE", "B'EGI",
                                      "BEBEGE", "BEEGI", "BBEGE", "GBEGE",  "BEGEGE", "BEGB", "BAGGY", "BUG'"};
    for (const int vowels : {61, 62, 63, 64, 65, 70, 126})
        for (const char *end : {"G", "GE", "NG", "G'"}) {
            std::string word(1, 'B');
            word.append(static_cast<std::size_t>(vowels), "AEIOU"[vowels % 5]);
            words.push_back(word.append(end));
        }
    words.push_back(std::string(70, 'A').append(" BEG"));
    compare(words);
}

TEST_F(MatcherEquivalence, DictionaryWords)
{
    const std::vector<std::string> words = dictionary_words();
    if (words.empty())
        GTEST_SKIP() << "no word list in /usr/share/dict";
    compare(words);
}

}  // namespace
