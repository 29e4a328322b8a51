/* What folds UTF-8 for a Folder (data/fold.h): ICU's transliteration
 * (fold_icu.cpp), which the tests link in and the program and the library
 * load from the module textalk-fold.so when they first fold (fold_loader.cpp),
 * so that ASCII text never loads ICU. Only C types cross (docs/embedding.md). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Changed whenever the struct below changes; a module of another version is refused. */
#define TEXTALK_FOLD_ABI 1

enum { TEXTALK_FOLD_OK = 0, TEXTALK_FOLD_NO_MEMORY = 1, TEXTALK_FOLD_FAILED = 2 };

typedef struct textalk_folding textalk_folding;

/* One piece of the folded text: `n` bytes made of the source bytes
 * [from, to), which stand each for itself when `as_they_stand`. A nonzero
 * return stops the folding and is returned. */
typedef int (*textalk_fold_put)(void *context, const char *bytes, size_t n, uint32_t from, uint32_t to,
                                int as_they_stand);

typedef struct textalk_fold_module {
    unsigned abi;
    textalk_folding *(*make)(void); /* NULL when there is no memory for it */
    void (*free)(textalk_folding *folding);
    /* Zero when ICU cannot make the transliterator. */
    int (*ready)(textalk_folding *folding);
    /* `source` folded, piece by piece, through `put`. */
    int (*fold)(textalk_folding *folding, const char *source, size_t n, textalk_fold_put put, void *context);
} textalk_fold_module;

/* The module's one entry. */
const textalk_fold_module *textalk_fold_entry(void);

#ifdef __cplusplus
}

#include <string>

namespace textalk {
// The folding of this build, linked in or loaded on the first call; nullptr
// when the module cannot be loaded, with the reason in *why when given.
const textalk_fold_module *fold_module(std::string *why = nullptr);
}  // namespace textalk
#endif
