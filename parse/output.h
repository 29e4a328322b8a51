// The phoneme sink: every phoneme string leaves the translator here.
#pragma once

#include <cstddef>

// Speaks the string on the card, if there is one, and then writes it to
// Out_file, with -v.
void outstring(const char *string);

// outstring of a string whose length is known (its NUL at string[length]).
void outstring(const char *string, std::size_t length);

// Writes one byte to Out_file.
void outchar(int chr);
