// JSON Lines and TSV records, and the lexicon of a text.
#include "data/records.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>

namespace textalk {

// Turns a translated line into machine-readable text appended to the caller's string, as one JSON
// object for the line or one TSV row for each token. Both record writers cut a token's source text
// out of the line by its byte offsets, so begin must not pass end or the end of the line; substr
// throws when begin lies beyond it. JSON strings are checked for valid UTF-8, while TSV fields
// have four characters escaped and pass other bytes through unchanged.
const char *token_kind_name(TokenKind kind)
{
    switch (kind) {
    case TokenKind::word: return "word";
    case TokenKind::number: return "number";
    case TokenKind::money: return "money";
    case TokenKind::abbreviation: return "abbreviation";
    case TokenKind::character: return "character";
    }
    // Reached for a value outside the enumerators; the caller still gets a valid string.
    return "word";
}

namespace {

// The length of the valid UTF-8 sequence at the start of `s` (1 to 4), or
// 0 when it does not start one: no overlong forms, no surrogates, nothing
// above U+10FFFF.
std::size_t utf8_sequence(std::string_view s)
{
    // Byte 0 is read before any size test, so `s` must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out because they could start only overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 80 80 would be an overlong U+0000, and ED A0 80 would be the surrogate U+D800.
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // F0 80 80 80 would be overlong, and F4 90 80 80 would be U+110000, one past the last code
        // point.
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else
        return 0;
    // The size test comes first, so a sequence cut off at the end of `s` fails before its second
    // byte is read.
    if (s.size() < n || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return n;
}

// Eight bytes from p on in one integer, and a high bit set in the result
// for each of them equal to c (or, after one that is, perhaps others).
constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
std::uint64_t eight_at(const char *p)
{
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
constexpr std::uint64_t any_equal(std::uint64_t x, unsigned char c)
{
    const std::uint64_t y = x ^ (Ones * c);
    return (y - Ones) & ~y & Highs;
}

// Writes a TSV field from `out` on, which has room for two bytes for each
// of `bytes` and eight more, and gives the end.
char *tsv_field(char *out, std::string_view bytes)
{
    // eight at a time while none needs escaping
    while (bytes.size() >= 8) {
        const std::uint64_t x = eight_at(bytes.data());
        if (any_equal(x, '\\') | any_equal(x, '\t') | any_equal(x, '\r') | any_equal(x, '\n'))
            break;
        std::memcpy(out, bytes.data(), 8);
        out += 8;
        bytes.remove_prefix(8);
    }
    for (const char c : bytes) {
        char escaped;
        switch (c) {
        case '\\': escaped = '\\'; break;
        case '\t': escaped = 't'; break;
        case '\r': escaped = 'r'; break;
        case '\n': escaped = 'n'; break;
        default: *out++ = c; continue;
        }
        *out++ = '\\';
        *out++ = escaped;
    }
    return out;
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

namespace {

// The most a byte takes in a JSON string (\u00XX), and the most a number.
constexpr std::size_t Most_escaped = 6;
constexpr std::size_t Most_digits = 20;

char *json_number(char *out, std::size_t value)
{
    return std::to_chars(out, out + Most_digits, value).ptr;
}

char *json_text(char *out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes `bytes` as the body of a JSON string from `out` on, which has room
// for Most_escaped bytes each, and gives the end.
// Whether none of the eight bytes from p on needs more than itself: a
// few arithmetic steps on one integer (a high bit is set in the result for
// each byte below a blank, at or above 0x7F, or a quote or a backslash).
bool eight_plain(const char *p)
{
    const std::uint64_t x = eight_at(p);
    const std::uint64_t below_blank = (x - Ones * 0x20) & ~x & Highs;
    const std::uint64_t from_7f = ((x & ~Highs) + Ones * 0x01) & Highs;  // 0x7F and, with the high bits, above
    return ((x & Highs) | below_blank | from_7f | any_equal(x, '"') | any_equal(x, '\\')) == 0;
}

char *json_string(char *out, std::string_view bytes)
{
    static const char Hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes.size() - i >= 8 && eight_plain(bytes.data() + i)) {
            std::memcpy(out, bytes.data() + i, 8);
            out += 8;
            i += 8;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (Plain.is[c]) [[likely]] {
            *out++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence(bytes.substr(i));
            if (n != 0) {
                out = json_text(out, bytes.substr(i, n));
                i += n;
                continue;
            }
        }
        ++i;
        *out++ = '\\';
        switch (c) {
        case '"': *out++ = '"'; break;
        case '\\': *out++ = '\\'; break;
        case '\n': *out++ = 'n'; break;
        case '\r': *out++ = 'r'; break;
        case '\t': *out++ = 't'; break;
        default:
            // a control character, or a stray byte told by its value
            out = json_text(out, "u00");
            *out++ = Hex[c >> 4];
            *out++ = Hex[c & 15];
        }
    }
    return out;
}

}  // namespace

void append_json_string(std::string &out, std::string_view bytes)
{
    const std::size_t start = out.size();
    out.resize(start + Most_escaped * bytes.size());
    char *const end = json_string(out.data() + start, bytes);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void append_json_record(std::string &out, std::size_t line_number, std::string_view text,
                        const Token *tokens, std::size_t count)
{
    using namespace std::string_view_literals;
    constexpr std::string_view Head = "{\"line\":"sv, Text = ",\"text\":\""sv, List = "\",\"tokens\":["sv,
                               Kind = "{\"kind\":\""sv, Token_text = "\",\"text\":\""sv, Start = "\",\"start\":"sv,
                               End = ",\"end\":"sv, Phones = ",\"phones\":\""sv, Close = "\"}"sv, Tail = "]}\n"sv;
    // room for the most the record can take, written in place
    std::size_t room = Head.size() + Most_digits + Text.size() + Most_escaped * text.size() + List.size() + Tail.size();
    for (const Token &t : std::span(tokens, count))
        room += 1 + Kind.size() + std::string_view("abbreviation").size() + Token_text.size() +
                Most_escaped * (t.end - t.begin) + Start.size() + End.size() + 2 * Most_digits + Phones.size() +
                Most_escaped * t.phones.size() + Close.size();
    const std::size_t start = out.size();
    out.resize(start + room);
    char *to = out.data() + start;
    to = json_text(to, Head);
    to = json_number(to, line_number);
    to = json_text(to, Text);
    to = json_string(to, text);
    to = json_text(to, List);
    bool first = true;
    for (const Token &t : std::span(tokens, count)) {
        if (!first)
            *to++ = ',';
        first = false;
        to = json_text(to, Kind);
        to = json_text(to, token_kind_name(t.kind));
        to = json_text(to, Token_text);
        to = json_string(to, text.substr(t.begin, t.end - t.begin));
        to = json_text(to, Start);
        to = json_number(to, t.begin);
        to = json_text(to, End);
        to = json_number(to, t.end);
        to = json_text(to, Phones);
        to = json_string(to, t.phones);
        to = json_text(to, Close);
    }
    to = json_text(to, Tail);
    out.resize(static_cast<std::size_t>(to - out.data()));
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
    char digits[Most_digits];
    const std::string_view number(digits, static_cast<std::size_t>(json_number(digits, line_number) - digits));
    std::size_t room = 0;
    for (const Token &t : std::span(tokens, count))
        room += number.size() + 2 * (t.end - t.begin) + 2 * t.phones.size() + 3 + 16;
    const std::size_t start = out.size();
    out.resize(start + room);
    char *to = out.data() + start;
    for (const Token &t : std::span(tokens, count)) {
        to = json_text(to, number);
        *to++ = '\t';
        to = tsv_field(to, text.substr(t.begin, t.end - t.begin));
        *to++ = '\t';
        to = tsv_field(to, t.phones);
        *to++ = '\n';
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace textalk
