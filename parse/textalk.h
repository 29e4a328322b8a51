// The program-wide state of textalk and the functions that share it: the
// look-ahead window, the flags, the streams, the token handlers and the
// phoneme sink. The speaker and the sample bank are in parse/speaker.h.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- look-ahead window (reader.cpp) --------------------------------------
// Each slot holds an input byte 0..255, or -1 for the end of input. Behind a
// newline every slot holds a newline until that newline has been consumed.
extern std::int16_t Char, Char1, Char2, Char3;

int new_char(void);
int makeupper(int character);

// errno of a read error on In_file, which ends the input like its end does;
// 0 while there has been none.
extern int In_error;

// ---- flags and streams (driver.cpp, set by main) ----------------------------------------
extern int verbose;   // -v: write every phoneme string to Out_file
extern int debug;     // -d: play every phoneme sample once after loading
extern int no_ultra;  // set by load_phonemes when no card could be opened
extern FILE *In_file;
extern FILE *Out_file;

void xlate_file(void);

// ---- token handlers -------------------------------------------------------
// Each is entered with Char on the character that selected it and returns
// with Char on the first character it did not consume.
void have_letter(void);
void have_special(void);
void abbrev(const char *buff);
void have_number(void);
void have_dollars(void);

// ---- phoneme sink (output.cpp) -------------------------------------------
void outstring(const char *string);
void outchar(int chr);

// Test seam: when set, called with every string handed to outstring, before
// anything else happens to it (empty strings included).
extern void (*outstring_tap)(const char *string);
