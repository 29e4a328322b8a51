// The audio sinks of the program and of the library: each opened from its
// module on first use (sink_module.h). A module that cannot be loaded is as
// an audio system that cannot start: no sound device (so no card, or, for a
// device asked for by name, none of that name), and a WAV file that cannot
// be made.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "config/boundary.h"
#include "config/modules.h"
#include "ultra/sink.h"
#include "ultra/sink_module.h"

namespace ultra {
namespace {

// A module's entry, given what the program gives its sinks; nullptr with
// the reason kept in `why`.
template <typename Module>
const Module *load(const char *file, const char *entry, std::string &why)
{
    void *address = open_module(file, entry, why);
    if (!address)
        return nullptr;
    const auto *module = reinterpret_cast<const Module *(*)(const textalk_sink_host *)>(address)(&sink_host());
    if (!module || module->abi != TEXTALK_SINK_ABI) {
        why = std::string(file) + ": made for another version of textalk";
        return nullptr;
    }
    return module;
}

const textalk_device_module *device_module()
{
    static std::string why;
    static const auto *const module = load<textalk_device_module>("textalk-device.so", "textalk_device_entry", why);
    return module;
}

const textalk_wavfile_module *wav_file_module(std::string &why)
{
    static std::string failure;
    static const auto *const module =
        load<textalk_wavfile_module>("textalk-wavfile.so", "textalk_wavfile_entry", failure);
    why = failure;
    return module;
}

// What the sink itself would have thrown is thrown again.
int checked(int status)
{
    if (status == TEXTALK_SINK_NO_MEMORY)
        throw std::bad_alloc();
    return status;
}

// A module's sink as the card sees it; anything else that went wrong in the
// module shows as failed().
class ModuleSink final : public Sink {
public:
    ModuleSink(const textalk_sink_ops &ops, textalk_sink *sink) : ops_(ops), sink_(sink) {}
    ~ModuleSink() override { ops_.free(sink_); }
    ModuleSink(const ModuleSink &) = delete;
    ModuleSink &operator=(const ModuleSink &) = delete;

    std::size_t block_frames() const override { return ops_.block_frames(sink_); }
    void write(const std::int16_t *frames, std::size_t n) override { note(ops_.write(sink_, frames, n)); }
    bool piece_ready() const override { return ops_.piece_ready(sink_) != 0; }
    void record() override { note(ops_.record(sink_)); }
    bool realtime() const override { return ops_.realtime(sink_) != 0; }
    void pace() override { note(ops_.pace(sink_)); }
    void settle() override { note(ops_.settle(sink_)); }
    void drain() override { note(ops_.drain(sink_)); }
    void abort(std::uint64_t drop) override { note(ops_.abort(sink_, drop)); }
    bool failed() const override { return broken_.load() || ops_.failed(sink_) != 0; }

private:
    // (pace and settle run beside an abort on the signal thread)
    void note(int status)
    {
        if (checked(status) != TEXTALK_SINK_OK)
            broken_.store(true);
    }

    const textalk_sink_ops &ops_;
    textalk_sink *sink_;
    std::atomic<bool> broken_{false};
};

std::unique_ptr<Sink> adopt(const textalk_sink_ops &ops, textalk_sink *opened)
{
    try {
        return std::make_unique<ModuleSink>(ops, opened);
    } catch (...) {
        ops.free(opened);
        throw;
    }
}

}  // namespace

std::unique_ptr<Sink> open_device_sink(const char *name_part, bool *not_found)
{
    if (not_found)
        *not_found = false;
    const textalk_device_module *module = device_module();
    if (!module) {
        if (not_found)
            *not_found = name_part && *name_part;
        return nullptr;
    }
    textalk_sink *opened = nullptr;
    const int status = checked(module->open(name_part, next_card_rate(), &opened));
    if (not_found)
        *not_found = status == TEXTALK_SINK_NOT_FOUND;
    return opened ? adopt(*module->sink, opened) : nullptr;
}

std::vector<std::string> device_names()
{
    std::vector<std::string> names;
    if (const textalk_device_module *module = device_module()) {
        const auto keep = [](void *context, const char *name) {
            return guarded([&] { static_cast<std::vector<std::string> *>(context)->emplace_back(name); },
                           TEXTALK_SINK_OK, TEXTALK_SINK_NO_MEMORY, TEXTALK_SINK_FAILED);
        };
        checked(module->names(keep, &names));
    }
    return names;
}

std::unique_ptr<Sink> open_wav_sink(int fd, const char *name, std::string &why)
{
    const textalk_wavfile_module *module = wav_file_module(why);
    if (!module) {
        close(fd);
        return nullptr;
    }
    char reason[1024] = "";
    textalk_sink *opened = nullptr;
    if (module->open(fd, name, next_card_rate(), &opened, reason, sizeof reason) == TEXTALK_SINK_NO_MEMORY &&
        !*reason)
        std::strcpy(reason, std::strerror(ENOMEM));
    if (!opened) {
        why = reason;
        return nullptr;
    }
    return adopt(*module->sink, opened);
}

}  // namespace ultra
