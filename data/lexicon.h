// A pronunciation lexicon in CMUdict format, mapped to the 42 codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // The most text a lexicon is made from (Debian's CMUdict is 3.3 MB).
    static constexpr std::size_t Largest = std::size_t{256} << 20;

    // Reads `text`. False on the first malformed line (or a text over
    // Largest), with *error set; the lexicon is then empty.
    bool parse(std::string_view text, LexiconError *error);

    // The phoneme string of an upper-case word (no blanks around it): its
    // codes and one blank, as the rules end a word; or null.
    const char *find(std::string_view word) const;

    std::size_t size() const { return count_; }
    // Different for every parse in the process, so that what was learned
    // from one lexicon is never taken for another's.
    std::uint64_t serial() const { return serial_; }
    bool empty() const { return count_ == 0; }

private:
    void clear();

    // One block: each entry is the word, a NUL, its phoneme string, a NUL,
    // in the order of the file. The table, built over the block once it is
    // read, holds each entry's offset + 1 (0 for a free slot) and the high
    // half of its word's hash.
    struct Slot {
        std::uint32_t entry;
        std::uint32_t tag;
    };
    std::unique_ptr<char[]> block_;
    std::vector<Slot> table_;
    std::size_t count_ = 0;
    std::uint64_t serial_ = 0;
};

// Reads the whole of what `name` opens, whatever it is (a file, a pipe, a
// FIFO, which waits for its writer as any reader does, a device) into
// `text`: 0, or the errno of what failed; EFBIG past Lexicon::Largest.
int read_lexicon_file(const char *name, std::string &text);

}  // namespace textalk
