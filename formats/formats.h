// The data formats of the command driver: phone notations, records, UTF-8
// input, punctuation modes and a lexicon, each chosen by an environment
// variable. With none of them set the program runs as it always has.
#pragma once

#include <cstddef>
#include <string>

#include "data/notation.h"
#include "data/punctuation.h"

namespace textalk {

enum class Format { text, jsonl, tsv, lexicon };

struct DataOptions {
    Notation notation = Notation::codes;              // TEXTALK_PHONEMES
    Format format = Format::text;                     // TEXTALK_FORMAT
    bool utf8 = false;                                // TEXTALK_INPUT=utf8
    Punctuation punctuation = Punctuation::all;       // TEXTALK_PUNCTUATION
    std::string lexicon;                              // TEXTALK_LEXICON: a file, or empty

    // True when the plain main loop does it all: text in bytes, codes out.
    bool plain() const
    {
        return notation == Notation::codes && format == Format::text && !utf8;
    }
    bool records() const { return format != Format::text; }
};

// Reads the variables (an empty value counts as unset). False, with the
// message to print, when one holds a value that means nothing.
bool data_options_from_environment(DataOptions &options, std::string &message);

// Loads the lexicon named by the options, if any, for the rest of the run.
// False, with the message to print, when it cannot be read or a line of it
// is malformed.
bool load_lexicon(const DataOptions &options, std::string &message);

// The main loop for everything but the plain case: reads In_file to its
// end and writes Out_file as the options ask. Records number the lines
// read from `first_line` on.
void xlate_data(const DataOptions &options, std::size_t first_line = 1);

}  // namespace textalk
