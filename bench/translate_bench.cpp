// Translation speed of the main loop with -v, from memory to /dev/null:
// prose with numbers, money and punctuation, and a few awkward inputs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "parse/out_buffer.h"
#include "parse/scanner.h"

namespace {

const char Prose[] =
    "When we speak of free software, we are referring to freedom, not price. On the 21st of\n"
    "June 1999, Dr. Smith paid $3.50 for 2 copies, about 42 people were there at 10am, and\n"
    "the well-known x-ray cost $1,250.00 in all; the 3rd, 4th and 11th copies weighed 2.5kg.\n"
    "Mrs. Jones said: \"It's 50% of the U.S. market (see 4.2), #17 on the list.\"\n";

std::string corpus(std::size_t bytes, const char *text)
{
    std::string s;
    while (s.size() < bytes)
        s += text;
    return s;
}

// A file in memory holding the input.
int memory_file(const std::string &bytes)
{
    const int fd = memfd_create("translate-bench", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return fd;
}

void translate(benchmark::State &state, const std::string &input)
{
    const int in = memory_file(input);
    const int out = open("/dev/null", O_WRONLY);
    output_to(out);
    no_ultra = 1;
    verbose = 1;
    for (auto _ : state) {
        lseek(in, 0, SEEK_SET);
        input_from(in);
        xlate_file();
        flush_output();
    }
    close(in);
    close(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Prose(benchmark::State &state) { translate(state, corpus(4 << 20, Prose)); }
// Random words of 3 to 12 letters, none twice: every word a miss of the
// word cache, so that the rules say all of them.
std::string no_repeat_words(std::size_t bytes)
{
    std::string s;
    std::uint32_t seed = 20261218;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; s.size() < bytes; ++i) {
        // a counter in the last letters keeps every word apart
        const int n = 3 + static_cast<int>(next() % 10);
        for (int k = 0; k < n - 3; ++k)
            s += static_cast<char>('a' + next() % 26);
        for (int v = i, k = 0; k < 3; ++k, v /= 26)
            s += static_cast<char>('a' + v % 26);
        s += i % 10 == 9 ? '\n' : ' ';
    }
    return s;
}

void BM_Prose_NoRepeatWords(benchmark::State &state) { translate(state, no_repeat_words(4 << 20)); }
void BM_LongDigitRun(benchmark::State &state)
{
    translate(state, std::string(4 << 20, '9'));
}
void BM_LongWord(benchmark::State &state) { translate(state, std::string(4 << 20, 'a')); }
void BM_Punctuation(benchmark::State &state)
{
    translate(state, corpus(4 << 20, "!@#%^&*()_+=[]{};:<>?/|~`\n"));
}

}  // namespace

BENCHMARK(BM_Prose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prose_NoRepeatWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongDigitRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Punctuation)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
