// The rule matcher: speaks a blank-padded upper-case word by the rules.
#pragma once

#include "english/english.h"

void xlate_word(const char *word);
int find_rule(const char *word, int index, const Rule *rules);
int leftmatch(const char *pattern, const char *context);
int rightmatch(const char *pattern, const char *context);
int isvowel(char chr);
int isconsonant(char chr);
