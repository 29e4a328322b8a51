// Diphone speech: the checks of the whole database (what the program's
// start-up adds), and how much faster than real time a sentence is spoken
// (the "realtime" counter: seconds of speech per second).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "voice/diphone.h"

namespace {

using namespace voice::diphone;

void BM_DiphoneChecks(benchmark::State &state)
{
    const int fd = open(Default_path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        state.SkipWithError("no diphone database");
        return;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void *p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    for (auto _ : state) {
        Database db;
        std::string error;
        benchmark::DoNotOptimize(Database::parse(static_cast<const unsigned char *>(p), size, db, error));
    }
    munmap(p, size);
}
BENCHMARK(BM_DiphoneChecks)->Unit(benchmark::kMillisecond);

void BM_DiphoneSentence(benchmark::State &state)
{
    std::string error;
    const Database *db = shared_database(Default_path, error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto s = speak(*db, "DHAX kwIHk brAWn fAAks jAHmps OWvER DHAX lEYzIY dAAg ");
        samples += s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(samples) / Speech_rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiphoneSentence);

} // namespace

BENCHMARK_MAIN();
