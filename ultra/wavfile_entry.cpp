// The entry of the module textalk-wavfile.so: the WAV sink behind C functions.
#include <cstdio>
#include <string>

#include "ultra/sink_export.h"

namespace {

// Once open_wav_sink is reached, `fd` is no longer the caller's: it is closed there on failure, or
// later by the sink.
int open(int fd, const char *name, unsigned rate, textalk_sink **opened, char *why, std::size_t why_size)
{
    std::string reason;
    const int status = ultra::hand_over(rate, opened, [&](int &failure) {
        failure = TEXTALK_SINK_FAILED;
        return ultra::open_wav_sink(fd, name, reason);
    });
    // A long reason is cut to why_size - 1 characters; on success `why` stays untouched.
    if (status != TEXTALK_SINK_OK && why && why_size > 0)
        std::snprintf(why, why_size, "%s", reason.c_str());
    return status;
}

constexpr textalk_wavfile_module module{TEXTALK_SINK_ABI, &ultra::exported_sink, open};

}  // namespace

extern "C" __attribute__((visibility("default"))) const textalk_wavfile_module *
textalk_wavfile_entry(const textalk_sink_host *host)
{
    // Kept before the table is returned, so before the caller can reach `open` through it.
    ultra::keep_host(host);
    return &module;
}
