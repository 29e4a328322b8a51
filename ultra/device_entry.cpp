// The entry of the module textalk-device.so: the module's own device sink.
#include "ultra/sink_modules.h"

extern "C" __attribute__((visibility("default"))) const ultra::DeviceModule *textalk_device_module(void)
{
    static constexpr ultra::DeviceModule module{ultra::open_device_sink, ultra::device_names};
    return &module;
}
