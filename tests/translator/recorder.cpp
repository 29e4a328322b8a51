/*
 * Collects the strings the translator hands to outstring through a listener that lives from SetUp
 * to TearDown and appends to one list shared by the file, which take() empties; written() removes
 * that listener for one call, to catch raw output bytes instead.
 */
#include "recorder.h"

#include <memory>

#include "parse/out_buffer.h"
#include "parse/scanner.h"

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

std::string Recorder::written(const std::function<void()> &speak)
{
    listening.reset();
    const int saved_out = Out_file;
    std::string bytes;
    output_through(
        [](void *context, const char *data, std::size_t size) -> ssize_t {
            static_cast<std::string *>(context)->append(data, size);
            return static_cast<ssize_t>(size);
        },
        &bytes);
    verbose = 1;
    speak();
    // Bytes still held in the buffer must reach the sink before the output is switched back.
    flush_output();
    verbose = 0;
    output_to(saved_out);
    listening = std::make_unique<Record>();
    return bytes;
}

Strings Recorder::take()
{
    Strings taken;
    taken.swap(recorded);
    return taken;
}
