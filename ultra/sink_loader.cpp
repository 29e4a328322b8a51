// The program's audio sinks: each opened from its module on first use. A
// module that cannot be loaded is as an audio system that cannot start:
// no sound device (so no card, or, for a device asked for by name, none of
// that name), and a WAV file that cannot be made.
#include <unistd.h>

#include <string>

#include "config/modules.h"
#include "ultra/sink_modules.h"

namespace ultra {
namespace {

// A module's entry, or nullptr with the reason kept in `why`.
template <typename Module>
const Module *load(const char *file, const char *entry, std::string &why)
{
    void *address = open_module(file, entry, why);
    return address ? reinterpret_cast<const Module *(*)(void)>(address)() : nullptr;
}

const DeviceModule *device_module()
{
    static std::string why;
    static const DeviceModule *const module = load<DeviceModule>("textalk-device.so", "textalk_device_module", why);
    return module;
}

const WavFileModule *wav_file_module(std::string &why)
{
    static std::string failure;
    static const WavFileModule *const module =
        load<WavFileModule>("textalk-wavfile.so", "textalk_wavfile_module", failure);
    why = failure;
    return module;
}

}  // namespace

std::unique_ptr<Sink> open_device_sink(const char *name_part, bool *not_found)
{
    if (const DeviceModule *module = device_module())
        return module->open(name_part, not_found);
    if (not_found)
        *not_found = name_part && *name_part;
    return nullptr;
}

std::vector<std::string> device_names()
{
    const DeviceModule *module = device_module();
    return module ? module->names() : std::vector<std::string>();
}

std::unique_ptr<Sink> open_wav_sink(int fd, const char *name, std::string &why)
{
    if (const WavFileModule *module = wav_file_module(why))
        return module->open(fd, name, why);
    close(fd);
    return nullptr;
}

}  // namespace ultra
