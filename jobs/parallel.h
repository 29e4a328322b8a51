// A large input file translated on many threads at once (TEXTALK_JOBS),
// written out as one run writes it.
#pragma once

#include "formats/formats.h"

// The most threads TEXTALK_JOBS may ask for.
inline constexpr int Jobs_most = 64;

// TEXTALK_JOBS: 1 when it is unset or empty, 0 when it holds anything but a
// whole number from 1 to Jobs_most.
int jobs_from_environment(void);

// Translates In_file into Out_file on `jobs` threads, when that writes what
// the serial main loop writes: the input is a regular file with something
// in it, no card is open, no -d, and the output is no terminal. The input
// is cut at line ends into chunks, each translated into memory by a
// worker, and the chunks' output is written in their order as soon as each
// is done. A worker short of memory stops and leaves its chunk to the
// program's thread; *workers_stopped counts them. A read error is left
// in In_error and a write error with the output, as the serial loop leaves
// them. False, with nothing read or written, when the serial loop must run
// instead.
bool translate_in_parallel(int jobs, const textalk::DataOptions &data, int *workers_stopped);
