// Program-wide flags, and the main loop.
#include "parse/chars.h"
#include "parse/scanner.h"
#include "parse/tokens.h"

constinit thread_local int verbose;
constinit thread_local int debug;
constinit thread_local int no_ultra;

void have_token(void)
{
    if (Char == ' ')
        new_char();  // have_special for a blank, which says nothing
    else if (is_digit(Char))
        have_number();
    else if (is_letter(Char) || Char == '\'')
        have_letter();
    else if (Char == '$' && is_digit(Char1))
        have_dollars();
    else
        have_special();
}

void xlate_file(void)
{
    // A window full of newlines reads as if a line had just ended, so the
    // first call fills it from the start of the input.
    Char = Char1 = Char2 = Char3 = '\n';
    new_char();

    while (Char != -1) {
        if (!is_digit(Char) && have_plain_run())
            continue;
        have_token();
    }
}

constinit thread_local TokenObserver *token_observer;
constinit thread_local textalk::Punctuation punctuation_mode = textalk::Punctuation::all;
constinit thread_local const textalk::Lexicon *word_lexicon;

void xlate_observed(TokenObserver &observer)
{
    using textalk::TokenKind;
    // the observer before, back however the loop ends (an allocation may fail)
    struct Attached {
        TokenObserver *outer = token_observer;
        ~Attached() { token_observer = outer; }
    } attached;
    token_observer = &observer;

    Char = Char1 = Char2 = Char3 = '\n';
    new_char();
    while (Char != -1) {
        if (is_white(Char)) {
            if (Char == ' ')
                new_char();
            else
                have_special();
            continue;
        }
        TokenKind kind;
        void (*handler)(void);
        if (is_digit(Char)) {
            kind = TokenKind::number;
            handler = have_number;
        } else if (is_letter(Char) || Char == '\'') {
            kind = TokenKind::word;
            handler = have_letter;
        } else if (Char == '$' && is_digit(Char1)) {
            kind = TokenKind::money;
            handler = have_dollars;
        } else {
            kind = TokenKind::character;
            handler = have_special;
        }
        observer.token_begins(kind);
        handler();
        observer.token_ends();
    }
}
