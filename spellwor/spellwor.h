// Character names and spelling.
#pragma once

void say_ascii(int character);      // names Ascii[character & 0x7F]
void spell_word(const char *word);  // names every character but the first and the last
