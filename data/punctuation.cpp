// The punctuation table.
#include "data/punctuation.h"

namespace textalk {

namespace {

// Every ASCII punctuation character, by what it is in a text.
//   mark:   ends a sentence or a clause; a pause in some and none
//   symbol: carries meaning of its own; named in some, nothing in none
//   quote:  everything else; nothing in some and none
// The hyphen is taken for a dash between words, so it is a mark.
enum Class : unsigned char { other, mark, symbol, quote };

struct Table {
    Class of[128];
    constexpr Table() : of()
    {
        for (const char c : std::string_view(".,;:!?-()[]{}"))
            of[static_cast<unsigned char>(c)] = mark;
        for (const char c : std::string_view("#$%&*+/<=>@\\^|~"))
            of[static_cast<unsigned char>(c)] = symbol;
        for (const char c : std::string_view("\"'`_"))
            of[static_cast<unsigned char>(c)] = quote;
    }
};
constexpr Table Classes;

}  // namespace

std::optional<Punctuation> punctuation_named(std::string_view name)
{
    if (name == "all")
        return Punctuation::all;
    if (name == "some")
        return Punctuation::some;
    if (name == "none")
        return Punctuation::none;
    return std::nullopt;
}

Said punctuation_said(int character, Punctuation mode)
{
    if (mode == Punctuation::all || character < 0 || character >= 128)
        return Said::name;
    switch (Classes.of[character]) {
    case other: return Said::name;
    case mark: return Said::pause;
    case symbol: return mode == Punctuation::some ? Said::name : Said::nothing;
    case quote: return Said::nothing;
    }
    return Said::name;
}

}  // namespace textalk
