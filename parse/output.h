// The phoneme sink: every phoneme string leaves the translator here.
#pragma once

// Speaks the string on the card, if there is one, and then writes it to
// Out_file, with -v.
void outstring(const char *string);

// Writes one byte to Out_file.
void outchar(int chr);
