// The entry of the module textalk-device.so: the device sink behind C functions.
#include <string>

#include "ultra/sink_export.h"

namespace {

int open(const char *name_part, unsigned rate, textalk_sink **opened)
{
    return ultra::hand_over(rate, opened, [name_part](int &status) {
        bool not_found = false;
        std::unique_ptr<ultra::Sink> sink = ultra::open_device_sink(name_part, &not_found);
        // `not_found` is set only for a non-empty `name_part`, so a default output that cannot be
        // opened gives TEXTALK_SINK_NO_DEVICE.
        status = not_found ? TEXTALK_SINK_NOT_FOUND : TEXTALK_SINK_NO_DEVICE;
        return sink;
    });
}

int names(int (*each)(void *context, const char *name), void *context)
{
    int stopped = 0;
    const int status = guarded(
        [&] {
            // Each `name` lives only as long as this loop, so `each` must copy what it keeps.
            for (const std::string &name : ultra::device_names())
                if ((stopped = each(context, name.c_str())) != 0)
                    return;
        },
        TEXTALK_SINK_OK, TEXTALK_SINK_NO_MEMORY, TEXTALK_SINK_FAILED);
    // If `each` returns 7 for the second name, the third is not visited and 7 is returned in place
    // of `status`.
    return stopped ? stopped : status;
}

constexpr textalk_device_module module{TEXTALK_SINK_ABI, &ultra::exported_sink, open, names};

}  // namespace

extern "C" __attribute__((visibility("default"))) const textalk_device_module *
textalk_device_entry(const textalk_sink_host *host)
{
    // Comes before the caller gets any function to call, since the device sink consults
    // `sink_host()` while it runs.
    ultra::keep_host(host);
    return &module;
}
