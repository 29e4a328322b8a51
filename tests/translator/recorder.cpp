#include "recorder.h"

#include <memory>

#include "parse/sink.h"
#include "parse/textalk.h"

namespace {

Strings recorded;

struct Record : OutstringListener {
    void heard(const char *string, std::size_t length) override { recorded.emplace_back(string, length); }
};

std::unique_ptr<Record> listening;

}  // namespace

void Recorder::SetUp()
{
    no_ultra = 1;
    verbose = 0;
    recorded.clear();
    listening = std::make_unique<Record>();
}

void Recorder::TearDown()
{
    listening.reset();
}

Strings Recorder::take()
{
    Strings taken;
    taken.swap(recorded);
    return taken;
}
