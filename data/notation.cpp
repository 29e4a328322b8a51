// The notation table and the phone writer.
#include "data/notation.h"

#include <cstring>

namespace textalk {

namespace {

// ORDER PHONEMES: one row per inventory code, in the inventory's order.
// Traps: y is ARPAbet Y and IPA j; j is ARPAbet JH and IPA d-ezh, never IPA j;
// YU has no ARPAbet symbol of its own and is written Y UW; AX is ARPAbet AX
// (CMUdict writes it AH0). The codes carry no stress, so none is written.
struct Spelling {
    const char *code;
    const char *arpabet;
    const char *ipa;
    const char *xsampa;
};
constexpr Spelling Spellings[] = {
    /* code   ARPAbet  IPA       X-SAMPA */
    {"IY",   "IY",    "i",      "i"},
    {"EY",   "EY",    "eɪ",     "eI"},
    {"AE",   "AE",    "æ",      "{"},
    {"AO",   "AO",    "ɔ",      "O"},
    {"UH",   "UH",    "ʊ",      "U"},
    {"ER",   "ER",    "ɝ",      "3`"},
    {"AH",   "AH",    "ʌ",      "V"},
    {"AW",   "AW",    "aʊ",     "aU"},
    {"IH",   "IH",    "ɪ",      "I"},
    {"EH",   "EH",    "ɛ",      "E"},
    {"AA",   "AA",    "ɑ",      "A"},
    {"OW",   "OW",    "oʊ",     "oU"},
    {"UW",   "UW",    "u",      "u"},
    {"AX",   "AX",    "ə",      "@"},
    {"AY",   "AY",    "aɪ",     "aI"},
    {"OY",   "OY",    "ɔɪ",     "OI"},
    {"YU",   "Y UW",  "ju",     "ju"},
    {"p",    "P",     "p",      "p"},
    {"t",    "T",     "t",      "t"},
    {"k",    "K",     "k",      "k"},
    {"f",    "F",     "f",      "f"},
    {"TH",   "TH",    "θ",      "T"},
    {"s",    "S",     "s",      "s"},
    {"SH",   "SH",    "ʃ",      "S"},
    {"HH",   "HH",    "h",      "h"},
    {"n",    "N",     "n",      "n"},
    {"l",    "L",     "l",      "l"},
    {"y",    "Y",     "j",      "j"},
    {"CH",   "CH",    "tʃ",     "tS"},
    {"WH",   "WH",    "ʍ",      "W"},
    {"b",    "B",     "b",      "b"},
    {"d",    "D",     "d",      "d"},
    {"g",    "G",     "ɡ",      "g"},
    {"v",    "V",     "v",      "v"},
    {"DH",   "DH",    "ð",      "D"},
    {"z",    "Z",     "z",      "z"},
    {"ZH",   "ZH",    "ʒ",      "Z"},
    {"m",    "M",     "m",      "m"},
    {"NG",   "NG",    "ŋ",      "N"},
    {"w",    "W",     "w",      "w"},
    {"r",    "R",     "ɹ",      "r\\"},
    {"j",    "JH",    "dʒ",     "dZ"},
};
static_assert(std::size(Spellings) == 42);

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
        for (int i = 0; i < 42; ++i) {
            const char *c = Spellings[i].code;
            if (c[1])
                pair[c[0] - 'A'][static_cast<int>(c[1])] = static_cast<signed char>(i);
            else
                single[static_cast<int>(c[0])] = static_cast<signed char>(i);
        }
    }
};
constexpr CodeIndex Code_index;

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
    const Spelling &s = Spellings[index];
    switch (notation) {
    case Notation::codes: return s.code;
    case Notation::arpabet: return s.arpabet;
    case Notation::ipa: return s.ipa;
    case Notation::xsampa: return s.xsampa;
    }
    return s.code;
}

void PhoneWriter::phone(std::string_view symbol)
{
    if (started_)
        text_ += pause_ ? Word_separator : std::string_view(" ");
    started_ = true;
    pause_ = false;
    text_ += symbol;
}

void PhoneWriter::add(std::string_view codes)
{
    if (notation_ == Notation::codes) {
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
        phone(row >= 0 ? std::string_view(phone_symbol(row, notation_)) : codes.substr(i, length));
        i += length;
    }
}

std::string phones_of(std::string_view codes, Notation notation)
{
    PhoneWriter writer(notation);
    writer.add(codes);
    return writer.text();
}

}  // namespace textalk
