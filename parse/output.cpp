// The phoneme sink: every phoneme string leaves the translator here.
#include "parse/textalk.h"

void (*outstring_tap)(const char *string) = nullptr;

void outstring(const char *string)
{
    if (outstring_tap)
        outstring_tap(string);
    if (!no_ultra)
        gus_speak(string);
    if (verbose) {
        for (const char *p = string; *p; ++p)
            outchar(static_cast<unsigned char>(*p));
        // While the card speaks, each string shows as it is heard.
        if (!no_ultra && *string)
            fflush(Out_file);
    }
}

void outchar(int chr)
{
    putc_unlocked(chr, Out_file);
}
