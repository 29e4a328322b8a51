// The program's own shared modules: the parts that need large libraries
// (the audio libraries, ICU) are built as modules of their own, which the
// program opens only in a run that needs them. The library and the tests
// link those parts in instead.
#pragma once

#include <string>

// The folder of the running program, ending in a slash; empty when the
// program's own path cannot be read.
const std::string &program_folder();

// The address of `entry` in the module `file` (e.g. "textalk-fold.so"),
// opened on first use: looked for where the module folder is installed
// relative to the program (../lib/textalk beside ../bin), then beside the
// program, as in the build tree. nullptr when it cannot be had; `why` then
// tells why.
void *open_module(const char *file, const char *entry, std::string &why);
