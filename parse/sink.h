// Inside the command driver: more ways into the phoneme sink.
#pragma once

#include <cstddef>

// When set, called with every string handed to outstring, after the test
// seam. The word cache uses it to learn what the rules say for a word.
extern void (*outstring_recorder)(const char *string);

// Says `count` strings again, with the same effect as one outstring call
// for each: `text` holds them one after the other, `bytes` long in all, and
// `lengths` the length of each.
void outstrings(const char *text, std::size_t bytes, const unsigned char *lengths, int count);
