#include "match/match.h"
void xlate_word(const char *) {}
int find_rule(const char *, int index, const Rule *) { return index + 1; }
int leftmatch(const char *, const char *) { return 0; }
int rightmatch(const char *, const char *) { return 0; }
int isvowel(char) { return 0; }
int isconsonant(char) { return 0; }
