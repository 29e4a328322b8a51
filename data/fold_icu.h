// One character's ASCII form by ICU's Latin-ASCII transliteration: what
// the program's folding does with it, and what the web module's table is
// made of.
#pragma once

#include <string>

#include <unicode/translit.h>

namespace textalk {

// The ASCII bytes of c's transliteration, a line break as a blank; with
// none, a blank, or nothing for a combining mark (its letter has been
// folded already).
std::string ascii_form(const icu::Transliterator &latin_ascii, UChar32 c);

}  // namespace textalk
