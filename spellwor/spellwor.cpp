#include "spellwor/spellwor.h"
void say_ascii(int) {}
void spell_word(const char *) {}
