// The phone writer. The spelling of each code in each notation is a table
// beside the inventory (phonemes/inventory.h).
#include "data/notation.h"

#include "phonemes/inventory.h"

namespace textalk {

namespace {

// The row of every code, by its first character (and its second when the
// first is upper case); -1 where there is none.
struct CodeIndex {
    signed char single[128];
    signed char pair[26][128];
    constexpr CodeIndex() : single(), pair()
    {
        for (auto &s : single)
            s = -1;
        for (auto &row : pair)
            for (auto &s : row)
                s = -1;
        for (int i = 0; i < phoneme_count; ++i) {
            const char *c = phoneme_name[i];
            if (c[1])
                pair[c[0] - 'A'][static_cast<int>(c[1])] = static_cast<signed char>(i);
            else
                single[static_cast<int>(c[0])] = static_cast<signed char>(i);
        }
    }
};
constexpr CodeIndex Code_index;

// The spellings as views, their lengths known: by notation, then code.
struct SymbolTable {
    std::string_view of[4][phoneme_count];
    constexpr SymbolTable() : of()
    {
        for (int i = 0; i < phoneme_count; ++i) {
            of[static_cast<int>(Notation::codes)][i] = phoneme_name[i];
            of[static_cast<int>(Notation::arpabet)][i] = phone_spelling[i].arpabet;
            of[static_cast<int>(Notation::ipa)][i] = phone_spelling[i].ipa;
            of[static_cast<int>(Notation::xsampa)][i] = phone_spelling[i].xsampa;
        }
    }
};
constexpr SymbolTable Symbols;

// Codes whose spelling already holds the code that the rules write after
// them: YU's glide is its own w (music: mYUwzIHk is m Y UW z ..., mjuz...).
struct Absorption {
    const char *code, *absorbed;
};
constexpr Absorption Absorptions[] = {
    /* code  absorbed */
    {"YU",   "w"},
};

constexpr int code_row(const char *code)
{
    for (int i = 0; i < phoneme_count; ++i) {
        const char *name = phoneme_name[i];
        if (name[0] == code[0] && name[1] == code[1])
            return i;
    }
    return -1;
}

// The row each code absorbs right after it, by row; -1 for none.
struct AbsorbedTable {
    signed char after[phoneme_count];
    constexpr AbsorbedTable() : after()
    {
        for (auto &a : after)
            a = -1;
        for (const Absorption &a : Absorptions)
            after[code_row(a.code)] = static_cast<signed char>(code_row(a.absorbed));
    }
};
constexpr AbsorbedTable Absorbed;
static_assert(Absorbed.after[code_row("YU")] == code_row("w"));

}  // namespace

std::optional<Notation> notation_named(std::string_view name)
{
    if (name == "codes")
        return Notation::codes;
    if (name == "arpabet")
        return Notation::arpabet;
    if (name == "ipa")
        return Notation::ipa;
    if (name == "xsampa")
        return Notation::xsampa;
    return std::nullopt;
}

const char *phone_symbol(int index, Notation notation)
{
    const PhoneSpelling &s = phone_spelling[index];
    switch (notation) {
    case Notation::codes: return phoneme_name[index];
    case Notation::arpabet: return s.arpabet;
    case Notation::ipa: return s.ipa;
    case Notation::xsampa: return s.xsampa;
    }
    return phoneme_name[index];
}

void PhoneWriter::phone(std::string_view symbol)
{
    if (started_)
        text_ += pause_ && layout_ == PhoneLayout::words ? Word_separator : std::string_view(" ");
    started_ = true;
    pause_ = false;
    text_ += symbol;
}

void PhoneWriter::add(std::string_view codes)
{
    if (notation_ == Notation::codes && layout_ == PhoneLayout::words) {
        text_ += codes;
        return;
    }
    for (std::size_t i = 0; i < codes.size();) {
        const unsigned char c = static_cast<unsigned char>(codes[i]);
        if (c == ' ') {
            pause_ = true;
            ++i;
            continue;
        }
        // the first character alone decides the length of a code
        const std::size_t length = (c >= 'A' && c <= 'Z' && i + 1 < codes.size()) ? 2 : 1;
        int row = -1;
        if (length == 2) {
            const unsigned char c1 = static_cast<unsigned char>(codes[i + 1]);
            if (c1 < 128)
                row = Code_index.pair[c - 'A'][c1];
        } else if (c < 128) {
            row = Code_index.single[c];
        }
        i += length;
        if (row >= 0 && row == absorbs_ && !pause_) {
            absorbs_ = -1;
            continue;
        }
        absorbs_ = row >= 0 && notation_ != Notation::codes ? Absorbed.after[row] : -1;
        phone(row >= 0 ? Symbols.of[static_cast<int>(notation_)][row] : codes.substr(i - length, length));
    }
}

std::string phones_of(std::string_view codes, Notation notation)
{
    PhoneWriter writer(notation);
    writer.add(codes);
    return writer.text();
}

}  // namespace textalk
