// A pronunciation lexicon in CMUdict format, mapped to the 42 codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textalk {

// A malformed line: its number (from 1) and what is wrong with it.
struct LexiconError {
    std::size_t line = 0;
    const char *what = "";
};

// Entries `WORD  PH ON ES`: the word, one or more blanks or tabs, then
// ARPAbet phones separated by blanks, vowels with an optional stress digit
// 0, 1 or 2. `WORD(2)` and the like are alternates, which are skipped: a
// word is said with its first pronunciation. Lines starting with ";;;" are
// comments, and so is anything from a " #" on; empty lines are skipped;
// a carriage return before the newline is ignored.
//
// The phones become codes with the stress dropped: AH0 (an unstressed AH)
// is AX, every other phone is the code of the same sound (JH is j, Y is y,
// HH is HH, consonants in lower case where the code is one letter). The
// word is kept upper-cased; a word that holds anything but letters and
// apostrophes can never be read from a text and is not kept.
class Lexicon {
public:
    // Reads `text`. False on the first malformed line, with *error set; the
    // lexicon is then empty.
    bool parse(std::string_view text, LexiconError *error);

    // The phoneme string of an upper-case word (no blanks around it): its
    // codes and one blank, as the rules end a word; or null.
    const char *find(std::string_view word) const;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    std::uint32_t *slot_of(std::string_view word);
    std::size_t hash(std::string_view word) const;

    // Each entry is the word, a NUL, its phoneme string, a NUL; the table
    // holds the offset of each entry + 1, 0 for a free slot.
    std::string arena_;
    std::vector<std::uint32_t> table_;
    std::size_t count_ = 0;
};

}  // namespace textalk
