// The entry points of a fuzz target, as libFuzzer and replay.cpp call them.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the target on one input; aborts on a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Optional: called once before the first input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
