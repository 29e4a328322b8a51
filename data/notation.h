// Phone notations: the 42 codes written as ARPAbet, IPA or X-SAMPA, and the
// plain text form of a run of phoneme strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textalk {

enum class Notation { codes, arpabet, ipa, xsampa };

// How a run of phoneme strings is laid out: words apart (Word_separator at
// every pause), or every phone one blank from the next, the codes too.
enum class PhoneLayout { words, phones };

// The notation a TEXTALK_PHONEMES value names ("codes", "arpabet", "ipa",
// "xsampa"), or nothing.
std::optional<Notation> notation_named(std::string_view name);

// The spelling of inventory code `index` (0..41, the inventory's order):
// one phone, or for YU in ARPAbet two ("Y UW"), separated by a blank.
const char *phone_symbol(int index, Notation notation);

// Between the words of a line in the plain text form. No phone of any
// notation holds a '|' or a blank, so the line splits back unambiguously:
// first at every Word_separator, then each word at every blank.
inline constexpr std::string_view Word_separator = " | ";

// Collects phoneme strings as they are said and writes them in a notation.
// In codes the strings are kept exactly as said. In the other notations
// each code becomes its phones, the phones of a word are separated by one
// blank and words by Word_separator; the blanks of the strings (pauses)
// end words, and no separator stands at the start or the end or twice in a
// row. A code the inventory does not know is kept as it stands. The w the
// rules write after YU is spelled by YU already (Y UW, ju) and is dropped.
class PhoneWriter {
public:
    explicit PhoneWriter(Notation notation, PhoneLayout layout = PhoneLayout::words)
        : notation_(notation), layout_(layout) {}

    void add(std::string_view codes);   // one phoneme string: codes and blanks
    // Phoneme strings one after the other and newlines: each newline is
    // kept and starts a new line. Every string said is whole codes, so the
    // strings may come joined.
    void add_lines(std::string_view text);
    std::string_view text() const { return {text_.data(), length_}; }
    // The text written since the last take, which is cleared; what follows
    // still continues the same line.
    std::string take()
    {
        std::string taken(text());
        length_ = 0;
        return taken;
    }
    // Forgets the text written so far (keeping its room); what follows
    // still continues the same line.
    void forget_text() { length_ = 0; }
    // Starts a new line: nothing written so far.
    void clear()
    {
        length_ = 0;
        started_ = pause_ = false;
        absorbs_ = -1;
    }

private:
    // Writes the phones of `codes` from `out` on and gives their end; with
    // `lines`, a newline is kept and starts a new line.
    char *spell(std::string_view codes, char *out, bool lines);
    void write(std::string_view codes, bool lines);
    // Room for `bytes` after the text.
    char *room(std::size_t bytes);

    Notation notation_;
    PhoneLayout layout_;
    std::string text_;        // the text, then room
    std::size_t length_ = 0;  // of the text
    bool started_ = false;  // a phone has been written on this line
    bool pause_ = false;    // a pause since the last phone written
    int absorbs_ = -1;      // the code that the last phone's spelling already holds
};

// `codes` (one or more phoneme strings) in `notation`, as PhoneWriter does.
std::string phones_of(std::string_view codes, Notation notation);

}  // namespace textalk
