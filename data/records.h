// Word-aligned records of a translated line: JSON Lines and TSV.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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

}  // namespace textalk
