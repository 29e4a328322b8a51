// The rule matcher: speaks a blank-padded upper-case word by the rules.
#pragma once

#include <cstddef>

#include "english/english.h"

void xlate_word(const char *word);

// The longest output of a word that xlate_word_to puts in one place, by its
// length.
constexpr std::size_t xlate_room(std::size_t length) { return 8 * length; }

// xlate_word of a word buffer of `length` bytes (its blanks, not its NUL),
// when nothing but the output buffer hears it: its text goes to `to`, which
// has room for xlate_room(length) bytes, and the end of the text is given.
// Null, with nothing done, for a buffer it does not take (too short, or
// longer than a stretch) or when the rules cannot be said that way.
char *xlate_word_to(const char *word, std::size_t length, char *to);
int find_rule(const char *word, int index, const Rule *rules);
int leftmatch(const char *pattern, const char *context);
int rightmatch(const char *pattern, const char *context);
int isvowel(char chr);
int isconsonant(char chr);
