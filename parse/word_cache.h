// The word cache: the phoneme strings the rules said for words said lately,
// said again without the rules.
#pragma once

// xlate_word of a word buffer of `length` bytes (its blanks included, its
// NUL not), with the same effect on the sink: the same strings, one
// outstring call each, or their text in one piece when nobody but Out_file
// is there to hear them one by one.
void say_word(const char *buff, int length);

// Turns the cache on (as it starts) or off; off, every word goes to the
// rules. Tests and the fuzzer compare the two.
void use_word_cache(bool on);
