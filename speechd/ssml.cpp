// SSML through expat, and the protocol's key names.
#include "speechd/ssml.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace speechd {
namespace {

// The cap for break_ms: time="60s" gives 10000 ms.
constexpr unsigned Longest_break_ms = 10000;

// A word that an SSML attribute may hold, with its factor or, for break strengths, its
// milliseconds.
struct Named {
    std::string_view name;
    double value;
};

// A number at the front of `text`, and what follows it.
bool number(std::string_view text, double &value, std::string_view &rest)
{
    const char *end = text.data() + text.size();
    const char *begin = text.data();
    // std::from_chars does not accept a leading plus sign, so it is skipped.
    if (begin != end && *begin == '+')
        ++begin;
    auto [stop, error] = std::from_chars(begin, end, value);
    // std::from_chars also reads "inf" and "nan", which must not reach the factors.
    if (error != std::errc() || !std::isfinite(value))
        return false;
    rest = std::string_view(stop, static_cast<std::size_t>(end - stop));
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::strchr(" \t\r\n", text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back()))
        text.remove_suffix(1);
    return text;
}

// Looks for an exact match, case included; `out` is left alone when there is none.
bool named(std::string_view value, const Named *names, std::size_t count, double &out)
{
    for (std::size_t i = 0; i < count; ++i)
        if (names[i].name == value) {
            out = names[i].value;
            return true;
        }
    return false;
}

// "+10%" and "-10%" are relative, "150%" absolute.
bool percent(std::string_view value, double &out)
{
    double n = 0;
    std::string_view rest;
    if (!number(value, n, rest) || rest != "%")
        return false;
    // The sign makes the difference: "+10%" gives 1.1, "-10%" gives 0.9 and "150%" gives 1.5. The
    // front character exists, since a number was read from it.
    const bool relative = value.front() == '+' || value.front() == '-';
    out = relative ? 1 + n / 100 : n / 100;
    return true;
}

// Keeps a factor between 0 and 8. A negative one gives the fallback: "-150%" comes out as -0.5 and
// is dropped.
double kept(double factor, double fallback)
{
    return factor >= 0 && std::isfinite(factor) ? std::min(factor, 8.0) : fallback;
}

// Collects the pieces as expat calls back. The stack prosody_ holds the combined prosody of each
// open <prosody> element, with the default at the bottom; new text takes the top. Other elements
// add nothing themselves, but their text is still read.
class Reader {
public:
    explicit Reader(std::vector<Piece> &pieces) : pieces_(pieces) { prosody_.emplace_back(); }

    static void start(void *user, const XML_Char *name, const XML_Char **attributes)
    {
        static_cast<Reader *>(user)->open(name, attributes);
    }
    static void end(void *user, const XML_Char *name)
    {
        auto *reader = static_cast<Reader *>(user);
        // The bottom entry must stay, because add_text and open read back() without checking.
        if (std::strcmp(name, "prosody") == 0 && reader->prosody_.size() > 1)
            reader->prosody_.pop_back();
    }
    static void text(void *user, const XML_Char *text, int length)
    {
        static_cast<Reader *>(user)->add_text(std::string_view(text, static_cast<std::size_t>(length)));
    }

private:
    static std::string_view attribute(const XML_Char **attributes, const char *name)
    {
        // Expat passes names and values in turn, ended by a null pointer. A missing attribute
        // gives an empty view, which the prosody functions turn into their fallback.
        for (; attributes[0]; attributes += 2)
            if (std::strcmp(attributes[0], name) == 0)
                return attributes[1];
        return {};
    }

    void open(const XML_Char *name, const XML_Char **attributes)
    {
        if (std::strcmp(name, "mark") == 0) {
            Piece mark;
            mark.kind = Piece::Kind::mark;
            mark.text = attribute(attributes, "name");
            pieces_.push_back(std::move(mark));
        } else if (std::strcmp(name, "break") == 0) {
            Piece pause;
            pause.kind = Piece::Kind::pause;
            pause.pause_ms = break_ms(attribute(attributes, "time"), attribute(attributes, "strength"));
            pieces_.push_back(std::move(pause));
        } else if (std::strcmp(name, "prosody") == 0) {
            // Nested elements multiply: "150%" inside "200%" makes a rate of 3. The fallback of 1
            // leaves the outer value as it was. An entry is pushed even when nothing changes, so
            // that each closing tag has one to pop.
            Prosody prosody = prosody_.back();
            prosody.rate *= prosody_rate(attribute(attributes, "rate"), 1);
            prosody.pitch *= prosody_pitch(attribute(attributes, "pitch"), 1);
            prosody.volume *= prosody_volume(attribute(attributes, "volume"), 1);
            prosody_.push_back(prosody);
        }
    }

    void add_text(std::string_view text)
    {
        // Expat may deliver one run of text in several calls, so text with the same prosody is
        // joined to the piece before it and rendered as a whole. A mark or break in between starts
        // a new piece.
        if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::text
            && pieces_.back().prosody == prosody_.back()) {
            pieces_.back().text += text;
            return;
        }
        Piece piece;
        piece.text = text;
        piece.prosody = prosody_.back();
        pieces_.push_back(std::move(piece));
    }

    std::vector<Piece> &pieces_;
    std::vector<Prosody> prosody_;
};

}  // namespace

// Takes a name, a percentage or a bare factor such as "1.5"; anything else, a number with another
// unit included, gives the fallback.
double prosody_rate(std::string_view value, double fallback)
{
    static const Named names[] = {{"x-slow", 0.5}, {"slow", 0.75}, {"medium", 1},
                                  {"fast", 1.5},   {"x-fast", 2},  {"default", 1}};
    value = trimmed(value);
    double out = 0;
    std::string_view rest;
    if (named(value, names, std::size(names), out) || percent(value, out))
        return kept(out, fallback);
    if (number(value, out, rest) && rest.empty())
        return kept(out, fallback);
    return fallback;
}

double prosody_pitch(std::string_view value, double fallback)
{
    static const Named names[] = {{"x-low", 0.7}, {"low", 0.85},   {"medium", 1},
                                  {"high", 1.15}, {"x-high", 1.3}, {"default", 1}};
    value = trimmed(value);
    double out = 0;
    std::string_view rest;
    if (named(value, names, std::size(names), out) || percent(value, out))
        return kept(out, fallback);
    // Semitones, twelve to the octave: "+12st" doubles the pitch and "-12st" halves it.
    if (number(value, out, rest) && rest == "st")
        return kept(std::exp2(out / 12), fallback);
    return fallback;
}

double prosody_volume(std::string_view value, double fallback)
{
    static const Named names[] = {{"silent", 0}, {"x-soft", 0.25}, {"soft", 0.5},   {"medium", 1},
                                  {"loud", 1.5}, {"x-loud", 2},    {"default", 1}};
    value = trimmed(value);
    double out = 0;
    std::string_view rest;
    if (named(value, names, std::size(names), out) || percent(value, out))
        return kept(out, fallback);
    // Decibels of amplitude: "-20dB" gives 0.1 and "+20dB" gives 10, which kept() lowers to 8.
    if (number(value, out, rest) && rest == "dB")
        return kept(std::pow(10, out / 20), fallback);
    return fallback;
}

// A usable time wins over the strength, and without either the pause is 400 ms. "1.5s" gives 1500;
// a negative time gives 0.
unsigned break_ms(std::string_view time, std::string_view strength)
{
    static const Named names[] = {{"none", 0},     {"x-weak", 100}, {"weak", 200},
                                  {"medium", 400}, {"strong", 700}, {"x-strong", 1000}};
    double ms = 400;
    std::string_view rest;
    time = trimmed(time);
    if (!time.empty() && number(time, ms, rest) && (rest == "ms" || rest == "s")) {
        if (rest == "s")
            ms *= 1000;
    } else if (!named(trimmed(strength), names, std::size(names), ms))
        ms = 400;
    return static_cast<unsigned>(std::clamp(ms, 0.0, double(Longest_break_ms)));
}

std::vector<Piece> read_ssml(std::string_view message)
{
    std::vector<Piece> pieces;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    bool well_formed = false;
    if (parser) {
        Reader reader(pieces);
        XML_SetUserData(parser, &reader);
        XML_SetElementHandler(parser, Reader::start, Reader::end);
        XML_SetCharacterDataHandler(parser, Reader::text);
        // XML_Parse takes its length as an int, so a longer message is not parsed at all. The
        // final 1 marks the whole document as given, which makes unclosed elements an error.
        well_formed = message.size() <= static_cast<std::size_t>(INT32_MAX)
            && XML_Parse(parser, message.data(), static_cast<int>(message.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
    }
    // Pieces read before an error are dropped, or their text would be said twice. The message is
    // then spoken as it stands, tags included.
    if (!well_formed) {
        pieces.clear();
        Piece piece;
        piece.text = message;
        pieces.push_back(std::move(piece));
    }
    // Text of blanks alone says nothing.
    std::erase_if(pieces, [](const Piece &piece) {
        // This waits until parsing is over, since a blank chunk may have been joined to text that
        // came later. An empty message ends up with no pieces.
        return piece.kind == Piece::Kind::text && trimmed(piece.text).empty();
    });
    return pieces;
}

// Splits a key at its underscores into words to be said one after another: "control_a" gives
// "control" and "a", and "shift_kp-*" gives "shift" and "keypad star".
std::vector<std::string> key_words(std::string_view key)
{
    // Key names that are not said as they are spelt.
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"double-quote", "double quote"}, {"kp-*", "keypad star"},  {"kp-+", "keypad plus"},
        {"kp--", "keypad minus"},         {"kp-.", "keypad dot"},   {"kp-/", "keypad slash"},
        {"num-lock", "num lock"},         {"scroll-lock", "scroll lock"},
        {"prior", "page up"},             {"next", "page down"},    {"backspace", "back space"},
    };
    std::vector<std::string> words;
    std::string_view rest = trimmed(key);
    while (!rest.empty()) {
        // A prefix ends at an underscore; the key itself may be "_" itself
        // or hold one (the "kp_enter" some clients send).
        std::size_t cut = rest.find('_');
        // With the underscore in front, all that is left is the key: "control__" gives "control"
        // and "_".
        if (cut == 0)
            cut = std::string_view::npos;
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        // "kp" counts as a prefix only when something follows it; alone it is said as it is.
        if (part == "kp" && !rest.empty()) {
            words.emplace_back("keypad");
            continue;
        }
        auto named_key = std::find_if(std::begin(names), std::end(names),
                                      [part](const auto &entry) { return entry.first == part; });
        // The table goes before the general "kp-" rule, which would otherwise turn "kp-+" into
        // "keypad" and a bare "+".
        if (named_key != std::end(names)) {
            words.emplace_back(named_key->second);
        } else if (part.size() > 3 && part.substr(0, 3) == "kp-") {
            words.emplace_back("keypad");
            words.emplace_back(part.substr(3));
        } else if (part.size() >= 2 && (part[0] == 'f' || part[0] == 'F')
                   && std::all_of(part.begin() + 1, part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // "f12" becomes "F" and "12", while a plain "f" is too short for this branch and stays
            // a letter.
            words.emplace_back("F");
            words.emplace_back(part.substr(1));
        } else {
            words.emplace_back(part);
        }
    }
    return words;
}

}  // namespace speechd
