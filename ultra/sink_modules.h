// The sinks that need the audio libraries, as modules of their own: the
// sound device's (device_sink.cpp, PortAudio and libsoxr) in
// textalk-device.so, the WAV file's (wav_sink.cpp, libsndfile) in
// textalk-wavfile.so. The library and the tests link both in
// (textalk_audio); the program opens a module when it first opens its sink
// (sink_loader.cpp), so that a run with no card, or one that records into
// /dev/null or a pipe, loads no audio library. A module takes from the
// program only what ultra/module_host.list names.
#pragma once

#include "ultra/sink.h"

namespace ultra {

struct DeviceModule {
    decltype(&open_device_sink) open;
    decltype(&device_names) names;
};

struct WavFileModule {
    decltype(&open_wav_sink) open;
};

}  // namespace ultra

// The modules' entries.
extern "C" const ultra::DeviceModule *textalk_device_module(void);
extern "C" const ultra::WavFileModule *textalk_wavfile_module(void);
