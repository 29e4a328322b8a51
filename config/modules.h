// The modules of the program and of the library: the parts that need large
// libraries (the audio libraries, ICU) are built as modules of their own,
// opened only when a run or a call needs them. The tests link those parts in.
#pragma once

#include <string>

// The address of `entry` in the module `file` (e.g. "textalk-fold.so"),
// opened on first use: looked for where the module folder is installed
// relative to the program (../lib/textalk beside ../bin) or to the library
// (textalk/ beside it), then beside the program or the library, as in the
// build tree. nullptr when it cannot be had; `why` then tells why.
void *open_module(const char *file, const char *entry, std::string &why);
