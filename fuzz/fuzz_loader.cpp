// Arbitrary sample files through the sample bank: each code's file is
// missing, a directory, or a file of any length and content. The software
// card renders into /dev/null, so the loaded samples are also played.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "config/environment.h"
#include "fuzz/fuzz.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "ultra/ultra.h"

static std::string voice_dir;

static std::string sample_path(int index)
{
    return voice_dir + "/" + phoneme_name[index] + Sample_suffix;
}

// The voice folder goes with the process, whatever it holds then.
static void remove_voice_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(voice_dir, ignored);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
    std::string pattern = std::string(base) + "/textalk-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        abort();
    voice_dir = name.data();
    std::atexit(remove_voice_dir);
    setenv("TEXTALK_VOICE", voice_dir.c_str(), 1);
    setenv("TEXTALK_WAV", "/dev/null", 1);
    unsetenv("TEXTALK_DEVICE");
    unsetenv("ULTRASND");
    read_environment();
    if (chdir(voice_dir.c_str()) != 0)
        abort();
    // The loader and the speaker report on standard output; keep the
    // fuzzer's own report on standard error readable.
    if (!freopen("/dev/null", "w", stdout))
        abort();
    return 0;
}

// Lengths around the largest valid sample, and beyond it.
static const std::uint32_t edge_lengths[] = {32765, 32766, 32767, 32768, 65535, 65536, 65537, 100001};

static void write_sample(int index, FuzzedDataProvider &fdp)
{
    std::string path = sample_path(index);
    switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:  // missing
        return;
    case 1:  // a directory where the file should be
        mkdir(path.c_str(), 0755);
        return;
    default: {
        // One file in eight takes a length around the limit, so that a run
        // writes little and the fuzzer stays quick.
        std::uint32_t length = fdp.ConsumeIntegralInRange<int>(0, 7) == 0
                                   ? fdp.PickValueInArray(edge_lengths)
                                   : fdp.ConsumeIntegralInRange<std::uint32_t>(0, 64);
        std::vector<std::uint8_t> pattern =
            fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 16));
        std::vector<std::uint8_t> bytes(length);
        for (std::uint32_t i = 0; i < length && !pattern.empty(); ++i)
            bytes[i] = pattern[i % pattern.size()];
        FILE *f = fopen(path.c_str(), "wb");
        if (!f)
            abort();
        if (length && fwrite(bytes.data(), 1, length, f) != length)
            abort();
        fclose(f);
    }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider fdp(data, size);
    for (int i = 0; i < Phoneme_count; ++i) {
        std::string path = sample_path(i);
        if (unlink(path.c_str()) != 0)
            rmdir(path.c_str());
    }
    for (int i = 0; i < Phoneme_count; ++i)
        write_sample(i, fdp);

    // A fresh run: nothing loaded, card closed.
    std::memset(p_tab, 0, sizeof p_tab);
    no_ultra = 0;
    debug = 0;
    verbose = 0;
    load_phonemes();

    if (!no_ultra) {
        for (const w_table &w : p_tab)
            if (w.end < w.start)
                abort();
        // Speak a few codes, whatever the loader made of their files.
        std::string spoken;
        for (int n = fdp.ConsumeIntegralInRange<int>(0, 4); n > 0; --n)
            spoken += phoneme_name[fdp.ConsumeIntegralInRange<int>(0, Phoneme_count - 1)];
        gus_speak(spoken.c_str());
    }
    UltraClose();
    return 0;
}
