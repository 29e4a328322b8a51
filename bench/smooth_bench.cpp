// Smooth speech: how much faster than real time the synthesizer renders a
// sentence of words (the "realtime" counter: seconds of speech per second),
// at each rate it is measured at (the argument, samples per second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "voice/smooth.h"

namespace {

// "the quick brown fox jumps over the lazy dog", word by word, as the
// speaker renders it.
const char *const Words[] = {"DHAX ", "kwIHk ", "brAWn ", "fAAks ", "jAHmps ",
                             "OWvER ", "DHAX ", "lEYzIY ", "dAAg "};

void BM_SmoothSentence(benchmark::State &state)
{
    std::vector<std::vector<int>> words;
    for (const char *w : Words)
        words.push_back(voice::codes_of(w));
    voice::voice_levels(); // computed once per process, not per word
    const voice::Rendering rendering{static_cast<int>(state.range(0))};
    std::vector<std::int16_t> out(4096);
    std::size_t samples = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < words.size(); i++) {
            voice::Melody m{static_cast<int>(i), i + 1 == words.size() ? voice::Close::Stop : voice::Close::None};
            voice::Utterance u(words[i].data(), static_cast<int>(words[i].size()), m, rendering);
            while (std::size_t n = u.render(out.data(), out.size())) {
                samples += n;
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples) / rendering.rate,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmoothSentence)->Arg(9000)->Arg(16000)->Arg(22050);

} // namespace

BENCHMARK_MAIN();
