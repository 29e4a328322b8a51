// Punctuation modes: which characters are named, which are a pause and which
// say nothing.
#pragma once

#include <optional>
#include <string_view>

namespace textalk {

// all: every character is named. some: the symbols that carry meaning are
// still named, the rest of the punctuation is as in none. none: sentence
// and clause marks are a pause, other punctuation says nothing. Letters,
// digits, white space, control characters and bytes above 127 are not
// punctuation and are read alike in every mode.
enum class Punctuation { all, some, none };

// The mode a TEXTALK_PUNCTUATION value names ("all", "some", "none").
std::optional<Punctuation> punctuation_named(std::string_view name);

enum class Said { name, pause, nothing };

// What becomes of `character` (a byte 0..255) in `mode`.
Said punctuation_said(int character, Punctuation mode);

}  // namespace textalk
