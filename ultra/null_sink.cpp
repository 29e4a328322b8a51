// The null sink: a card that renders into nothing, for /dev/null.
#include <limits>

#include "ultra/sink.h"

namespace ultra {
namespace {

class NullSink final : public Sink {
public:
    // as much as the card renders at once
    std::size_t block_frames() const override { return std::numeric_limits<std::size_t>::max(); }
    void write(const std::int16_t *, std::size_t) override {}
    void drain() override {}
    void abort(std::uint64_t) override {}
};

}  // namespace

std::unique_ptr<Sink> open_null_sink()
{
    return std::make_unique<NullSink>();
}

}  // namespace ultra
