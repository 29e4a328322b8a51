// What the program gives the sinks that need the audio libraries, linked in
// or in their modules (sink_module.h).
#include "config/environment.h"
#include "ultra/sink.h"
#include "ultra/sink_module.h"

namespace ultra {
namespace {

int stopping_now() { return stopping.load() ? 1 : 0; }
const char *card_log() { return nonempty(environment().textalk_card_log); }
std::uint64_t wav_most() { return wav_data_most; }

constexpr textalk_sink_host Program_host{stopping_now, card_log, wav_most};

}  // namespace

const textalk_sink_host &sink_host() { return Program_host; }

}  // namespace ultra
