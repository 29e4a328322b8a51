// The phone writer. The spelling of each code in each notation is a table
// beside the inventory (phonemes/inventory.h).
#include "data/notation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
        for (int i = 0; i < Phoneme_count; ++i) {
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
    std::string_view of[4][Phoneme_count];
    constexpr SymbolTable() : of()
    {
        for (int i = 0; i < Phoneme_count; ++i) {
            of[static_cast<int>(Notation::codes)][i] = phoneme_name[i];
            of[static_cast<int>(Notation::arpabet)][i] = Phone_spelling[i].arpabet;
            of[static_cast<int>(Notation::ipa)][i] = Phone_spelling[i].ipa;
            of[static_cast<int>(Notation::xsampa)][i] = Phone_spelling[i].xsampa;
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
    for (int i = 0; i < Phoneme_count; ++i) {
        const char *name = phoneme_name[i];
        if (name[0] == code[0] && name[1] == code[1])
            return i;
    }
    return -1;
}

// The row each code absorbs right after it, by row; -1 for none.
struct AbsorbedTable {
    signed char after[Phoneme_count];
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
    const PhoneSpelling &s = Phone_spelling[index];
    switch (notation) {
    case Notation::codes: return phoneme_name[index];
    case Notation::arpabet: return s.arpabet;
    case Notation::ipa: return s.ipa;
    case Notation::xsampa: return s.xsampa;
    }
    return phoneme_name[index];
}

namespace {

// Bytes a phone text may take per byte of codes: a separator and the
// longest spelling, and room for a copy of fixed size at the end.
constexpr std::size_t Most_per_byte = Word_separator.size() + 4;
constexpr std::size_t Copy_room = 8;

// Each spelling padded with NULs to one copy of fixed size.
struct Spelled {
    char bytes[Copy_room] = {};
    unsigned char length = 0;
};
struct SpelledTable {
    Spelled of[4][Phoneme_count];
    constexpr SpelledTable() : of()
    {
        for (int n = 0; n < 4; ++n)
            for (int i = 0; i < Phoneme_count; ++i) {
                const std::string_view symbol = Symbols.of[n][i];
                Spelled &s = of[n][i];
                for (std::size_t k = 0; k < symbol.size(); ++k)
                    s.bytes[k] = symbol[k];
                s.length = static_cast<unsigned char>(symbol.size());
            }
    }
};
constexpr SpelledTable Spellings;
static_assert([] {
    for (const auto &notation : Spellings.of)
        for (const Spelled &s : notation)
            if (s.length + Word_separator.size() > Most_per_byte)
                return false;
    return true;
}());

// The row of the code that starts with byte c, by c and the byte after it
// (0 when there is none or it is outside ASCII); -1 for none. The second
// byte counts only for an upper-case first one.
struct CodeRows {
    signed char of[128][128];
    bool two[256];  // the code that starts with this byte has two
    constexpr CodeRows() : of(), two()
    {
        for (int c = 0; c < 128; ++c) {
            const bool upper = c >= 'A' && c <= 'Z';
            two[c] = upper;
            for (int c1 = 0; c1 < 128; ++c1)
                of[c][c1] = upper ? (c1 == 0 ? -1 : Code_index.pair[c - 'A'][c1]) : Code_index.single[c];
        }
    }
};
constexpr CodeRows Code_rows;

// What comes before a phone: nothing at the start of a line, one blank
// within a word, the separator after a pause.
constexpr char Before[3][4] = {{}, {' '}, {' ', '|', ' '}};
constexpr unsigned char Before_length[3] = {0, 1, 3};
static_assert(Word_separator == std::string_view(Before[2], 3));

// The steps of the writer's fast loop: a phone (row 0..41), a blank, a
// newline; each written without a branch on what it is, from its row.
constexpr int Blank_row = Phoneme_count;
constexpr int Newline_row = Phoneme_count + 1;
constexpr signed char Keeps_absorbed = -2;  // a blank leaves the absorbed code as it is

struct alignas(16) Step {
    char bytes[Copy_room];
    unsigned char length;
    unsigned char before[3];  // bytes written before it, by state
    unsigned char next[3];    // the state after it, by state
    signed char absorbs;      // the code the next one may be, to be dropped; or Keeps_absorbed
};
static_assert(sizeof(Step) == 16);

// By layout, notation, then row: the phones, then the blank and the newline.
struct StepTable {
    Step of[2][4][Phoneme_count + 2];
    constexpr StepTable() : of()
    {
        for (int layout = 0; layout < 2; ++layout)
            for (int n = 0; n < 4; ++n) {
                for (int i = 0; i < Phoneme_count; ++i) {
                    Step &s = of[layout][n][i];
                    for (std::size_t k = 0; k < Copy_room; ++k)
                        s.bytes[k] = Spellings.of[n][i].bytes[k];
                    s.length = Spellings.of[n][i].length;
                    for (int state = 0; state < 3; ++state) {
                        s.before[state] = Before_length[state];
                        s.next[state] = 1;
                    }
                    s.absorbs = n == static_cast<int>(Notation::codes) ? -1 : Absorbed.after[i];
                }
                const unsigned char pause = layout == static_cast<int>(PhoneLayout::words) ? 2 : 1;
                of[layout][n][Blank_row] = {{}, 0, {}, {0, pause, pause}, Keeps_absorbed};
                of[layout][n][Newline_row] = {{'\n'}, 1, {}, {}, -1};
            }
    }
};
constexpr StepTable Steps;

// The row of the step that starts with two bytes, by the first and the
// second, as Code_rows (any byte outside ASCII as a NUL), with rows for the
// blank and the newline.
struct StepRows {
    signed char of[256][256];
    constexpr StepRows() : of()
    {
        for (int c = 0; c < 256; ++c)
            for (int c1 = 0; c1 < 256; ++c1)
                of[c][c1] = c == ' '    ? static_cast<signed char>(Blank_row)
                            : c == '\n' ? static_cast<signed char>(Newline_row)
                                        : Code_rows.of[c < 128 ? c : 0][c1 < 128 ? c1 : 0];
    }
};
constexpr StepRows Step_rows;

}  // namespace

char *PhoneWriter::spell(std::string_view codes, char *out, bool lines)
{
    const Spelled *const spelled = Spellings.of[static_cast<int>(notation_)];
    const Step *const steps = Steps.of[static_cast<int>(layout_)][static_cast<int>(notation_)];
    const auto *const p = reinterpret_cast<const unsigned char *>(codes.data());
    const std::size_t n = codes.size();
    // 0: no phone on this line yet; 1: a phone, no pause since; 2: a pause
    // since the last phone
    int state = started_ ? (pause_ ? 2 : 1) : 0;
    int absorbs = absorbs_;
    // laid out phone by phone, a pause is one blank like any other
    const int pause = layout_ == PhoneLayout::words ? 2 : 1;
    // One code, blank or newline at i, whatever it is.
    auto step = [&](std::size_t i) -> std::size_t {
        const unsigned char c = p[i];
        if (c == ' ') {
            state = state ? pause : 0;
            return 1;
        }
        if (c == '\n' && lines) [[unlikely]] {
            *out++ = '\n';
            state = 0;
            absorbs = -1;
            return 1;
        }
        // the first character alone decides the length of a code
        const bool two = Code_rows.two[c] && i + 1 < n;
        const unsigned char c1 = two ? p[i + 1] : 0;
        const int row = Code_rows.of[c < 128 ? c : 0][c1 < 128 ? c1 : 0];
        const std::size_t length = two ? 2 : 1;
        // a code the last phone's spelling already holds, right after it
        if (row >= 0 && row == absorbs && state == 1) {
            absorbs = -1;
            return length;
        }
        absorbs = row >= 0 && notation_ != Notation::codes ? Absorbed.after[row] : -1;
        std::memcpy(out, Before[state], sizeof Before[state]);
        out += Before_length[state];
        state = 1;
        if (row >= 0) [[likely]] {
            std::memcpy(out, spelled[row].bytes, Copy_room);
            out += spelled[row].length;
        } else {
            std::memcpy(out, p + i, length);  // a code the inventory does not know
            out += length;
        }
        return length;
    };
    // The phones, blanks and newlines of the inventory without a branch on
    // which they are; the rest (and the last byte) step by step.
    const unsigned rows = lines ? Newline_row + 1 : Newline_row;
    std::size_t i = 0;
    while (i + 1 < n) {
        const unsigned c = p[i], c1 = p[i + 1];
        const int row = Step_rows.of[c][c1];
        if (static_cast<unsigned>(row) >= rows || (row == absorbs && state == 1)) [[unlikely]] {
            i += step(i);
            continue;
        }
        // all of the row read before any byte is written
        const Step &s = steps[row];
        std::uint64_t bytes;
        std::memcpy(&bytes, s.bytes, sizeof bytes);
        const std::size_t before = s.before[state], length = s.length;
        absorbs = s.absorbs == Keeps_absorbed ? absorbs : s.absorbs;
        std::memcpy(out, Before[state], sizeof Before[state]);
        state = s.next[state];
        out += before;
        std::memcpy(out, &bytes, sizeof bytes);
        out += length;
        i += c - 'A' < 26u ? 2 : 1;
    }
    if (i < n)
        i += step(i);
    started_ = state != 0;
    pause_ = state == 2;
    absorbs_ = absorbs;
    return out;
}

char *PhoneWriter::room(std::size_t bytes)
{
    // grown, never cleared: the bytes past the text are written before read
    if (text_.size() - length_ < bytes)
        text_.resize(std::max(length_ + bytes, 2 * text_.size()));
    return text_.data() + length_;
}

// Codes as they are, or spelled.
void PhoneWriter::write(std::string_view codes, bool lines)
{
    if (notation_ == Notation::codes && layout_ == PhoneLayout::words) {
        std::memcpy(room(codes.size()), codes.data(), codes.size());
        length_ += codes.size();
        return;
    }
    char *const end = spell(codes, room(codes.size() * Most_per_byte + Copy_room), lines);
    length_ = static_cast<std::size_t>(end - text_.data());
}

void PhoneWriter::add(std::string_view codes)
{
    write(codes, false);
}

void PhoneWriter::add_lines(std::string_view text)
{
    write(text, true);
}

std::string phones_of(std::string_view codes, Notation notation)
{
    PhoneWriter writer(notation);
    writer.add(codes);
    return std::string(writer.text());
}

}  // namespace textalk
