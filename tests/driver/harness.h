// Runs the translator's main loop over bytes in memory and records what it
// says: every string handed to outstring, and the bytes of Out_file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/textalk.h"

namespace harness {

inline std::vector<std::string> *recording = nullptr;

inline void record(const char *string) { recording->push_back(string); }

struct Said {
    std::vector<std::string> calls;  // outstring arguments, in order
    std::string out;                 // what reached Out_file
};

// Records the outstring calls made by `speak`, with -v output to memory.
inline Said listen(const std::function<void()> &speak)
{
    Said said;
    char *buf = nullptr;
    std::size_t len = 0;
    FILE *saved_out = Out_file;
    Out_file = open_memstream(&buf, &len);
    no_ultra = 1;
    verbose = 1;
    recording = &said.calls;
    outstring_tap = record;
    speak();
    outstring_tap = nullptr;
    recording = nullptr;
    fclose(Out_file);
    said.out.assign(buf, len);
    std::free(buf);
    Out_file = saved_out;
    return said;
}

// Translates `input` as a whole run of the main loop would.
inline Said translate(std::string_view input)
{
    std::string copy(input);  // fmemopen wants a writable buffer
    FILE *saved_in = In_file;
    In_file = fmemopen(copy.data(), copy.size(), "r");
    In_error = 0;
    Said said = listen([] { xlate_file(); });
    fclose(In_file);
    In_file = saved_in;
    return said;
}

}  // namespace harness
