// Seeing the text token by token: which handler said which phoneme strings,
// and which input bytes it took. Also the translator's data options: the
// punctuation mode and the lexicon.
#pragma once

#include <cstddef>

#include "data/punctuation.h"
#include "data/records.h"
#include "parse/per_thread.h"

namespace textalk {
class Lexicon;
}

// Told of every token of the text while xlate_observed runs, and given
// everything the translator would write: while an observer is attached,
// outstring and outchar write nothing to Out_file (the card still speaks).
class TokenObserver {
public:
    virtual ~TokenObserver() = default;
    // A handler is about to take a token; Char is its first character.
    virtual void token_begins(textalk::TokenKind kind) = 0;
    // What a token turned out to be, once its handler knows (an
    // abbreviation is read as a word until its full stop is seen).
    virtual void token_is(textalk::TokenKind kind) = 0;
    // The handler has returned; Char is the first character it did not take.
    virtual void token_ends() = 0;
    // every string handed to outstring, and its length; the strings of a
    // word from the word cache may come joined in one call
    virtual void said(const char *string, std::size_t length) = 0;
    virtual void wrote(int character) = 0;      // every character handed to outchar
};

// The observer of the run, while xlate_observed runs; else null.
HOT_TLS extern constinit thread_local TokenObserver *token_observer;

// xlate_file, telling `observer` of every token. White space is no token.
void xlate_observed(TokenObserver &observer);

// The number of input bytes before Char, counted from the start of In_file.
std::size_t window_offset(void);

// The punctuation mode (all by default), and the lexicon of whole words
// said before the rules are asked (none by default). Settled before the
// first character is read.
HOT_TLS extern constinit thread_local textalk::Punctuation punctuation_mode;
HOT_TLS extern constinit thread_local const textalk::Lexicon *word_lexicon;
