// A module's sinks behind the C functions of sink_module.h: the module's
// half of the boundary, shared by textalk-device.so and textalk-wavfile.so.
#pragma once

#include <memory>

#include "config/boundary.h"
#include "ultra/sink.h"
#include "ultra/sink_module.h"

namespace ultra {

// A sink's operations, each over the ultra::Sink it was given as.
extern const textalk_sink_ops exported_sink;

// Keeps what the program gives the module, for sink_host().
void keep_host(const textalk_sink_host *host);

// The clock of the sink being made (next_card_rate() in the module).
extern constinit thread_local unsigned opening_rate;

// Runs `open(status)`, which makes a sink on a card of `rate` frames a
// second or gives nullptr with `status` set, and hands the sink over.
template <typename Open>
int hand_over(unsigned rate, textalk_sink **opened, Open open) noexcept
{
    *opened = nullptr;
    opening_rate = rate;
    int status = TEXTALK_SINK_FAILED;
    const int outcome = guarded(
        [&] {
            if (std::unique_ptr<Sink> sink = open(status)) {
                *opened = reinterpret_cast<textalk_sink *>(sink.release());
                status = TEXTALK_SINK_OK;
            }
        },
        TEXTALK_SINK_OK, TEXTALK_SINK_NO_MEMORY, TEXTALK_SINK_FAILED);
    return outcome != TEXTALK_SINK_OK ? outcome : status;
}

}  // namespace ultra
