// Runs the translator's main loop over bytes in memory and records what it
// says: every string handed to outstring, and the bytes written to Out_file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/out_buffer.h"
#include "parse/scanner.h"
#include "parse/word_cache.h"

namespace harness {

// A file in memory holding `bytes`, open at its start.
inline int memory_file(std::string_view bytes = {})
{
    const int fd = memfd_create("textalk-test", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Everything a memory file holds.
inline std::string contents(int fd)
{
    std::string text;
    char chunk[1 << 16];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// Every string handed to outstring while it lives, in order.
struct Tap : OutstringListener {
    std::vector<std::string> calls;
    void heard(const char *string, std::size_t length) override { calls.emplace_back(string, length); }
};

struct Said {
    std::vector<std::string> calls;  // outstring arguments, in order
    std::string out;                 // what reached Out_file
};

// Records the outstring calls made by `speak`, with -v output to memory.
inline Said listen(const std::function<void()> &speak)
{
    Said said;
    const int saved_out = Out_file;
    const int out = memory_file();
    output_to(out);
    no_ultra = 1;
    verbose = 1;
    {
        Tap tap;
        speak();
        said.calls = std::move(tap.calls);
    }
    flush_output();
    said.out = contents(out);
    close(out);
    output_to(saved_out);
    return said;
}

// Translates `input` as a whole run of the main loop would.
inline Said translate(std::string_view input)
{
    const int in = memory_file(input);
    input_from(in);
    Said said = listen([] { xlate_file(); });
    close(in);
    return said;
}

// The -v output of `input` through the main loop with nobody listening,
// with the word cache on or off.
inline std::string translate_quietly(std::string_view input, bool cached)
{
    const int in = memory_file(input);
    input_from(in);
    const int out = memory_file();
    output_to(out);
    no_ultra = 1;
    verbose = 1;
    use_word_cache(cached);
    xlate_file();
    use_word_cache(true);
    flush_output();
    std::string said = contents(out);
    close(in);
    close(out);
    return said;
}

}  // namespace harness
