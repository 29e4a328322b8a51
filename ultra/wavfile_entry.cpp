// The entry of the module textalk-wavfile.so: the module's own WAV sink.
#include "ultra/sink_modules.h"

extern "C" __attribute__((visibility("default"))) const ultra::WavFileModule *textalk_wavfile_module(void)
{
    static constexpr ultra::WavFileModule module{ultra::open_wav_sink};
    return &module;
}
