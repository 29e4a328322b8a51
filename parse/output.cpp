// The phoneme sink: every phoneme string leaves the translator here.
#include <cstring>

#include "parse/sink.h"
#include "parse/speaker.h"
#include "parse/textalk.h"
#include "parse/tokens.h"

void (*outstring_tap)(const char *string) = nullptr;
void (*outstring_recorder)(const char *string) = nullptr;

void outstring(const char *string)
{
    if (outstring_tap)
        outstring_tap(string);
    if (outstring_recorder)
        outstring_recorder(string);
    if (!no_ultra)
        gus_speak(string);
    if (token_observer) [[unlikely]] {
        token_observer->said(string);  // the observer writes, if anyone does
        return;
    }
    if (!verbose)
        return;
    if (no_ultra) {
        outtext(string, std::strlen(string));  // outchar of each, in one piece
        return;
    }
    for (const char *p = string; *p; ++p)
        outchar(static_cast<unsigned char>(*p));
    // While the card speaks, each string shows as it is heard.
    if (*string)
        fflush(Out_file);
}

void outchar(int chr)
{
    if (token_observer) [[unlikely]] {
        token_observer->wrote(chr);
        return;
    }
    putc_unlocked(chr, Out_file);
    // With a card, a line end shows once its line has been heard, rather than
    // waiting in the buffer for the next line (or being lost to a signal).
    if (chr == '\n' && !no_ultra)
        fflush(Out_file);
}

void outstrings(const char *text, std::size_t bytes, const unsigned char *lengths, int count)
{
    if (plain_sink()) {
        // nothing to speak and nobody listening: only the text, if asked for
        if (verbose)
            outtext(text, bytes);
        return;
    }
    char string[256];
    for (int i = 0; i < count; ++i) {
        std::memcpy(string, text, lengths[i]);
        string[lengths[i]] = '\0';
        outstring(string);
        text += lengths[i];
    }
}
