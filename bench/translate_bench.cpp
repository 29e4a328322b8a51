// Translation speed of the main loop with -v, from memory to /dev/null:
// prose with numbers, money and punctuation, and a few awkward inputs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "parse/textalk.h"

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

void translate(benchmark::State &state, const std::string &input)
{
    std::string copy = input;
    Out_file = fopen("/dev/null", "w");
    static char buffer[1 << 17];
    setvbuf(Out_file, buffer, _IOFBF, sizeof buffer);
    no_ultra = 1;
    verbose = 1;
    for (auto _ : state) {
        In_file = fmemopen(copy.data(), copy.size(), "r");
        xlate_file();
        fclose(In_file);
    }
    fclose(Out_file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Prose(benchmark::State &state) { translate(state, corpus(4 << 20, Prose)); }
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
BENCHMARK(BM_LongDigitRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Punctuation)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
