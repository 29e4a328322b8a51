// A module's sinks behind the C functions of sink_module.h: the module's
// half of the boundary, shared by textalk-device.so and textalk-wavfile.so.
#pragma once

#include <memory>
#include <mutex>

#include "config/boundary.h"
#include "ultra/sink.h"
#include "ultra/sink_module.h"

namespace ultra {

// A sink's operations, each over the ultra::Sink it was given as.
extern const textalk_sink_ops exported_sink;

// Keeps what the program gives the module, for sink_host().
void keep_host(const textalk_sink_host *host);

// Held while a sink is made on a card of `rate` frames a second, which is
// next_card_rate() in the module meanwhile (no thread-local state: a module
// opened with dlopen would have it in dynamic TLS).
std::unique_lock<std::mutex> making_at(unsigned rate);

// Runs `open(status)`, which makes a sink on a card of `rate` frames a
// second or gives nullptr with `status` set, and hands the sink over.
template <typename Open>
int hand_over(unsigned rate, textalk_sink **opened, Open open) noexcept
{
    *opened = nullptr;
    int status = TEXTALK_SINK_FAILED;
    const int outcome = guarded(
        [&] {
            const std::unique_lock<std::mutex> making = making_at(rate);
            if (std::unique_ptr<Sink> sink = open(status)) {
                *opened = reinterpret_cast<textalk_sink *>(sink.release());
                status = TEXTALK_SINK_OK;
            }
        },
        TEXTALK_SINK_OK, TEXTALK_SINK_NO_MEMORY, TEXTALK_SINK_FAILED);
    return outcome != TEXTALK_SINK_OK ? outcome : status;
}

}  // namespace ultra
