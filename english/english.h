// The letter-to-sound rule table: 27 ordered lists, punctuation then A to Z.
#pragma once

struct Rule {
    const char *left;    // left context pattern, read from the match outwards
    const char *match;   // text matched at the current position
    const char *right;   // right context pattern
    const char *output;  // phoneme string spoken for the match
};

extern const char Anything[];  // ""  any context
extern const char Nothing[];   // " " the word boundary
extern const char Silent[];    // ""  nothing spoken
extern const char Pause[];     // " " a pause

// ORDER RULES: entry 0 is punct_rules, entries 1 to 26 are A_rules to Z_rules.
// Each list ends with an entry whose match is a null pointer.
extern const Rule *const Rules[27];
