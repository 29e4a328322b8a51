// Speed of the rule matcher alone: word buffers through xlate_word, with
// the phoneme sink doing nothing (no card, no -v), or with -v into an
// output buffer whose bytes are thrown away. Words of ordinary prose, and
// random words of 3 to 12 letters as bench/corpus.sh makes them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "match/match.h"
#include "parse/out_buffer.h"
#include "parse/scanner.h"

namespace {

const char Prose[] =
    "When we speak of free software we are referring to freedom not price Our General Public "
    "Licenses are designed to make sure that you have the freedom to distribute copies of free "
    "software and charge for them if you wish that you receive source code or can get it if you "
    "want it that you can change the software or use pieces of it in new free programs and that "
    "you know you can do these things To protect your rights we need to prevent others from "
    "denying you these rights or asking you to surrender the rights Therefore you have certain "
    "responsibilities if you distribute copies of the software or if you modify it "
    "responsibilities to respect the freedom of others It's the author's wish that nobody's "
    "rights shall be abridged though the committee's throughput thoroughly surprised everyone";

// The word buffers of a text, upper-cased and blank-padded, one after the
// other in a single block.
struct Words {
    std::string block;
    std::vector<std::size_t> starts;
    std::size_t letters = 0;
};

Words words_of(const char *p)
{
    Words words;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        words.starts.push_back(words.block.size());
        words.block += ' ';
        for (; *p && *p != ' '; ++p, ++words.letters)
            words.block += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
        words.block += ' ';
        words.block += '\0';
    }
    return words;
}

// Random lower-case words of 3 to 12 letters, the same every time.
std::string random_text(int count)
{
    std::mt19937 random(20261218);
    std::string text;
    for (int i = 0; i < count; ++i) {
        const auto length = 3 + random() % 10;
        for (unsigned k = 0; k < length; ++k)
            text += static_cast<char>('a' + random() % 26);
        text += ' ';
    }
    return text;
}

void run(benchmark::State &state, const Words &words, bool to_buffer)
{
    no_ultra = 1;
    verbose = to_buffer ? 1 : 0;
    if (to_buffer)
        output_through([](void *, const char *, std::size_t size) { return static_cast<ssize_t>(size); },
                       nullptr);
    for (auto _ : state) {
        for (std::size_t start : words.starts)
            xlate_word(words.block.data() + start);
        benchmark::ClobberMemory();
    }
    // Bytes of prose: each word and the blank after it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(words.letters + words.starts.size()));
    state.counters["words"] = benchmark::Counter(
        static_cast<double>(state.iterations() * words.starts.size()), benchmark::Counter::kIsRate);
    if (to_buffer) {
        flush_output();
        output_to(1);
        verbose = 0;
    }
}

void BM_XlateWord(benchmark::State &state)
{
    run(state, words_of(Prose), false);
}

void BM_XlateWordVerbose(benchmark::State &state)
{
    run(state, words_of(Prose), true);
}

void BM_XlateRandomWordVerbose(benchmark::State &state)
{
    static const std::string text = random_text(10000);
    run(state, words_of(text.c_str()), true);
}

}  // namespace

BENCHMARK(BM_XlateWord);
BENCHMARK(BM_XlateWordVerbose);
BENCHMARK(BM_XlateRandomWordVerbose);
BENCHMARK_MAIN();
