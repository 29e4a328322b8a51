// The entry points of a fuzz target, as libFuzzer and replay.cpp call them.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Runs the target on one input; aborts on a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Optional: called once before the first input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

// The files in memory that a target's runs read their input from and write
// their output to.
namespace fuzz {

// A file in memory, made once per target; aborts when none can be made.
inline int memory_file(const char *name)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    return fd;
}

// Makes `in` hold the input alone, to be read from its start, and puts
// `out` back at its start for the run's output.
inline void start_run(int in, int out, const std::uint8_t *data, std::size_t size)
{
    if (ftruncate(in, 0) != 0 ||
        (size && pwrite(in, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    lseek(in, 0, SEEK_SET);
    lseek(out, 0, SEEK_SET);
}

// What the run wrote: the bytes of `out` up to its position, so that what a
// longer run left behind them does not matter.
inline std::string run_output(int out)
{
    std::string bytes(static_cast<std::size_t>(lseek(out, 0, SEEK_CUR)), '\0');
    if (!bytes.empty() &&
        pread(out, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return bytes;
}

}  // namespace fuzz
