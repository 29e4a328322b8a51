// The module's half of the sinks' boundary (sink_export.h), and what its
// sinks take from the program: what the program gave the module.
#include "ultra/sink_export.h"

namespace ultra {
namespace {

// Null until keep_host has run, and sink_host() dereferences it unchecked, so the host must be
// kept before a sink asks for it.
const textalk_sink_host *given_host;
std::mutex making;
unsigned making_rate = card_rate;

// Valid only for a handle cast from a Sink pointer, as hand_over does; one cast straight from a
// derived class might point elsewhere.
Sink &of(textalk_sink *sink) { return *reinterpret_cast<Sink *>(sink); }
const Sink &of(const textalk_sink *sink) { return *reinterpret_cast<const Sink *>(sink); }

// No exception may cross the C boundary, so a status goes back instead; ModuleSink turns NO_MEMORY
// into bad_alloc again.
template <typename Call>
int status_of(Call call) noexcept
{
    return guarded(call, TEXTALK_SINK_OK, TEXTALK_SINK_NO_MEMORY, TEXTALK_SINK_FAILED);
}

}  // namespace

std::unique_lock<std::mutex> making_at(unsigned rate)
{
    std::unique_lock<std::mutex> held(making);
    making_rate = rate;
    // The lock leaves with the caller, keeping the rate fixed until Sink's constructor has copied
    // it into rate_.
    return held;
}

unsigned next_card_rate() { return making_rate; }

const textalk_sink_host &sink_host() { return *given_host; }

void keep_host(const textalk_sink_host *host) { given_host = host; }

// Entries are matched by position: record, pace, settle and drain share one signature, so swapping
// them would still compile.
const textalk_sink_ops exported_sink{
    [](const textalk_sink *s) { return of(s).block_frames(); },
    [](textalk_sink *s, const std::int16_t *frames, std::size_t n) { return status_of([&] { of(s).write(frames, n); }); },
    [](const textalk_sink *s) { return of(s).piece_ready() ? 1 : 0; },
    [](textalk_sink *s) { return status_of([&] { of(s).record(); }); },
    [](const textalk_sink *s) { return of(s).realtime() ? 1 : 0; },
    [](textalk_sink *s) { return status_of([&] { of(s).pace(); }); },
    [](textalk_sink *s) { return status_of([&] { of(s).settle(); }); },
    [](textalk_sink *s) { return status_of([&] { of(s).drain(); }); },
    [](textalk_sink *s, std::uint64_t drop) { return status_of([&] { of(s).abort(drop); }); },
    [](const textalk_sink *s) { return of(s).failed() ? 1 : 0; },
    [](textalk_sink *s) { static_cast<void>(status_of([&] { delete &of(s); })); },
};

}  // namespace ultra
