// JSON Lines and TSV records, and the lexicon of a text.
#include "data/records.h"

#include <charconv>
#include <span>

namespace textalk {

const char *token_kind_name(TokenKind kind)
{
    switch (kind) {
    case TokenKind::word: return "word";
    case TokenKind::number: return "number";
    case TokenKind::money: return "money";
    case TokenKind::abbreviation: return "abbreviation";
    case TokenKind::character: return "character";
    }
    return "word";
}

namespace {

// The length of the valid UTF-8 sequence at the start of `s` (1 to 4), or
// 0 when it does not start one: no overlong forms, no surrogates, nothing
// above U+10FFFF.
std::size_t utf8_sequence(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (s.size() < n || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return n;
}

void append_number(std::string &out, std::size_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_hex_escape(std::string &out, unsigned char c)
{
    static const char Hex[] = "0123456789abcdef";
    out += "\\u00";
    out += Hex[c >> 4];
    out += Hex[c & 15];
}

void append_tsv_field(std::string &out, std::string_view bytes)
{
    for (const char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

}  // namespace

namespace {

// The bytes a JSON string holds as they are: printable ASCII but for the
// quote and the backslash.
struct PlainBytes {
    bool is[256];
    constexpr PlainBytes() : is()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            is[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes Plain;

}  // namespace

void append_json_string(std::string &out, std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        // a run of plain bytes in one piece
        std::size_t end = i;
        while (end < bytes.size() && Plain.is[static_cast<unsigned char>(bytes[end])])
            ++end;
        if (end > i) {
            out.append(bytes.substr(i, end - i));
            i = end;
            if (i == bytes.size())
                break;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence(bytes.substr(i));
            if (n == 0) {
                append_hex_escape(out, c);  // a stray byte, told by its value
                ++i;
            } else {
                out.append(bytes.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                append_hex_escape(out, c);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
}

void append_json_record(std::string &out, std::size_t line_number, std::string_view text,
                        const Token *tokens, std::size_t count)
{
    using namespace std::string_view_literals;
    out += "{\"line\":"sv;
    append_number(out, line_number);
    out += ",\"text\":\""sv;
    append_json_string(out, text);
    out += "\",\"tokens\":["sv;
    bool first = true;
    for (const Token &t : std::span(tokens, count)) {
        out += first ? "{\"kind\":\""sv : ",{\"kind\":\""sv;
        first = false;
        out += std::string_view(token_kind_name(t.kind));
        out += "\",\"text\":\""sv;
        append_json_string(out, text.substr(t.begin, t.end - t.begin));
        out += "\",\"start\":"sv;
        append_number(out, t.begin);
        out += ",\"end\":"sv;
        append_number(out, t.end);
        out += ",\"phones\":\""sv;
        append_json_string(out, t.phones);
        out += "\"}"sv;
    }
    out += "]}\n"sv;
}

bool LexiconEntries::is_word(std::string_view text)
{
    bool letter = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const std::size_t n = ascii_letter || c == '\'' ? 1 : utf8_sequence(text.substr(i));
        if (n == 0 || (n == 1 && !ascii_letter && c != '\''))
            return false;
        letter = letter || ascii_letter || n > 1;
        i += n;
    }
    return letter;
}

void LexiconEntries::append(std::string &out, std::string_view text, const Token *tokens,
                            std::size_t count)
{
    for (const Token &t : std::span(tokens, count)) {
        const std::string_view said = text.substr(t.begin, t.end - t.begin);
        // A word stuck to a digit, a letter or (read as bytes) a byte
        // outside ASCII is a piece of something else: MP3, the pieces of a
        // word over 126 letters, naïve read as bytes. Read as UTF-8, a
        // character beside a word folded to no letter, or the word would
        // hold it.
        const auto stuck = [&](std::size_t i) {
            const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   (c >= 0x80 && !utf8_);
        };
        if (t.kind != TokenKind::word || t.phones.empty() || !is_word(said) ||
            (t.begin > 0 && stuck(t.begin - 1)) || stuck(t.end))
            continue;
        word_.assign(said);
        for (char &c : word_)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        if (!met_.insert(word_).second)
            continue;
        out += word_;
        out += '\t';
        out += t.phones;
        out += '\n';
    }
}

void append_tsv_records(std::string &out, std::size_t line_number, std::string_view text,
                        const Token *tokens, std::size_t count)
{
    for (const Token &t : std::span(tokens, count)) {
        append_number(out, line_number);
        out += '\t';
        append_tsv_field(out, text.substr(t.begin, t.end - t.begin));
        out += '\t';
        append_tsv_field(out, t.phones);
        out += '\n';
    }
}

}  // namespace textalk
