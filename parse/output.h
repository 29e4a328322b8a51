// The phoneme sink: every phoneme string leaves the translator here.
#pragma once

#include <cstddef>

// Speaks the string on the card, if there is one, and then writes it to
// Out_file, with -v.
void outstring(const char *string);

// outstring of a string whose length is known (its NUL at string[length]).
void outstring(const char *string, std::size_t length);

// The end of the output buffer, with room for `bytes`, when outstring would
// do nothing but append strings there (-v, no card, nobody listening or
// observing) and that many fit without a write; else null. What is put
// there is the output once out_appended is told where it ends, before any
// other call of the sink.
char *out_room(std::size_t bytes);
void out_appended(const char *end);

// Writes one byte to Out_file.
void outchar(int chr);
