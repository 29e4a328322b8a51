// Word-aligned records of a translated line: JSON Lines and TSV; and the
// lexicon of the words of a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace textalk {

// Which handler said a token.
enum class TokenKind { word, number, money, abbreviation, character };

const char *token_kind_name(TokenKind kind);  // "word", "number", ...

// One token of a line: what said it, where its source bytes stand in the
// line as it was read (before any folding), and its phones in the chosen
// notation.
struct Token {
    TokenKind kind;
    std::size_t begin, end;  // source bytes [begin, end) of the line
    std::string phones;
};

// `bytes` as the body of a JSON string: quotes, backslashes and control
// characters escaped, valid UTF-8 kept as it stands, and every byte that is
// not part of valid UTF-8 written as \u00XX of its value (so that each
// record is valid JSON, and the byte can still be told).
void append_json_string(std::string &out, std::string_view bytes);

// {"line":N,"text":"...","tokens":[{"kind":"word","text":"...","start":B,
// "end":E,"phones":"..."}, ...]} and a newline. `text` is the line without
// its newline; token offsets count bytes of it.
void append_json_record(std::string &out, std::size_t line_number, std::string_view text,
                        const Token *tokens, std::size_t count);
inline void append_json_record(std::string &out, std::size_t line_number, std::string_view text,
                               const std::vector<Token> &tokens)
{
    append_json_record(out, line_number, text, tokens.data(), tokens.size());
}

// One line per token: line number, token text, phones, separated by tabs.
// A backslash, tab, carriage return or newline inside a field is written
// \\ \t \r \n, so that every field stays on its line and in its column.
void append_tsv_records(std::string &out, std::size_t line_number, std::string_view text,
                        const Token *tokens, std::size_t count);
inline void append_tsv_records(std::string &out, std::size_t line_number, std::string_view text,
                               const std::vector<Token> &tokens)
{
    append_tsv_records(out, line_number, text, tokens.data(), tokens.size());
}

// A pronunciation lexicon of the words of a text, as aligners read one:
// `word<TAB>phones` (the phones separated by single blanks), each distinct
// word once, in the order first met. A word is a token the word handler
// said, of letters and apostrophes (and, read as UTF-8, characters that
// fold to them), holding a letter, with phones, not stuck to a digit, a
// letter or (read as bytes) a byte outside ASCII; it is written as the text
// has it with its ASCII letters in lower case, which is also how words are
// told apart. The words met are all that is kept.
class LexiconEntries {
public:
    // `utf8`: the text was read as UTF-8 and folded.
    explicit LexiconEntries(bool utf8) : utf8_(utf8) {}

    // Appends the entries of the words among `tokens` not met before.
    void append(std::string &out, std::string_view text, const Token *tokens, std::size_t count);

    // A token's text that makes an entry.
    static bool is_word(std::string_view text);

private:
    bool utf8_;
    std::unordered_set<std::string> met_;
    std::string word_;
};

}  // namespace textalk
