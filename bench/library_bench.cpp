// The library's calls: one line of text per call (what a program that
// translates line by line pays), a block of prose on 1 to 8 threads at
// once, and the rendering of a line.
//   build/bench/library_bench [--benchmark_filter=...]
// TEXTALK_VOICE names the voice for the rendering (default: build/voice).
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "textalk.h"

namespace {

const char Line[] = "Dr. Smith paid $3.50 for the 21st book on Main St.\n";

std::string prose(std::size_t bytes)
{
    static const char *const lines[] = {
        "The quick brown fox jumps over the lazy dog, and 42 cats watch.\n",
        "It costs $12.99 (or 1,299 cents), said Mr. Jones on the 3rd of May.\n",
        "Speech synthesis from text: letters to sounds, by rules, one word at a time.\n",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += lines[i % 3];
    return text;
}

int count(void *user, const char *, size_t n)
{
    *static_cast<std::size_t *>(user) += n;
    return 0;
}

int count_samples(void *user, const int16_t *, size_t n)
{
    *static_cast<std::size_t *>(user) += n;
    return 0;
}

struct Handle {
    textalk_handle *t = nullptr;
    Handle()
    {
        textalk_new(&t);
        const char *voice = std::getenv("TEXTALK_VOICE");
        textalk_set(t, "voice", voice && *voice ? voice : "build/voice");
    }
    ~Handle() { textalk_free(t); }
};

void BM_TranslateLine(benchmark::State &state)
{
    Handle h;
    std::size_t out = 0;
    for (auto _ : state)
        textalk_translate(h.t, Line, sizeof Line - 1, count, &out);
    benchmark::DoNotOptimize(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof Line - 1)));
}
BENCHMARK(BM_TranslateLine);

// Each thread with a handle of its own over 1 MB of prose.
void BM_TranslateProse(benchmark::State &state)
{
    static const std::string text = prose(1 << 20);
    Handle h;
    std::size_t out = 0;
    for (auto _ : state)
        textalk_translate(h.t, text.data(), text.size(), count, &out);
    benchmark::DoNotOptimize(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TranslateProse)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RenderLine(benchmark::State &state)
{
    Handle h;
    std::size_t samples = 0;
    for (auto _ : state)
        textalk_render(h.t, Line, sizeof Line - 1, count_samples, &samples);
    benchmark::DoNotOptimize(samples);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof Line - 1)));
}
BENCHMARK(BM_RenderLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
