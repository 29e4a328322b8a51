// What folds UTF-8 for a Folder (data/fold.h): ICU's transliteration
// (fold_icu.cpp), which the library and the tests link in (textalk_fold)
// and the program loads from the module textalk-fold.so when it first
// needs it (fold_loader.cpp), so that a run of ASCII text never loads ICU.
#pragma once

#include <string>
#include <string_view>

#include "data/fold.h"

namespace textalk {

// A folder's operations on a state of its own, made by `make`.
struct FoldModule {
    void *(*make)();
    void (*free)(void *state);
    // False when ICU cannot make the transliterator.
    bool (*ready)(void *state);
    void (*fold)(void *state, std::string_view source, Folded &out);
    void (*append)(void *state, std::string_view source, std::string &out);
};

// The folding of this build, linked in or loaded on the first call; nullptr
// when the module cannot be loaded, with the reason in *why when given.
const FoldModule *fold_module(std::string *why = nullptr);

}  // namespace textalk

// The module's one entry: its folding.
extern "C" const textalk::FoldModule *textalk_fold_module(void);
