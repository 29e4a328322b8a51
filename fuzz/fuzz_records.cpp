// Arbitrary bytes through the data formats: records (JSON Lines, TSV), a
// lexicon and phone text, read as bytes or folded from UTF-8, in every notation and
// punctuation mode. The first byte of an input chooses the options.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/fuzz.h"
#include "formats/formats.h"
#include "parse/reader.h"
#include "parse/out_buffer.h"
#include "parse/scanner.h"

namespace {

const int In = fuzz::memory_file("fuzz-records-in");
const int Out = fuzz::memory_file("fuzz-records-out");

std::string run(const std::uint8_t *data, std::size_t size, const textalk::DataOptions &options)
{
    fuzz::start_run(In, Out, data, size);
    input_from(In);
    output_to(Out);
    verbose = 1;
    no_ultra = 1;
    textalk::xlate_data(options);
    flush_output();
    return fuzz::run_output(Out);
}

// The length of the valid UTF-8 sequence at out[i], or 0.
std::size_t utf8_at(const std::string &out, std::size_t i)
{
    const auto b = [&](std::size_t k) -> unsigned char {
        return k < out.size() ? static_cast<unsigned char>(out[k]) : 0;
    };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
    return n;
}

// Records as JSON: one object a line, each line valid UTF-8 without raw
// control characters, its strings closed and its brackets balanced.
void check_json(const std::string &out, std::size_t lines)
{
    std::size_t records = 0;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < out.size();) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        const std::size_t n = utf8_at(out, i);
        if (n == 0 || (c < 0x20 && c != '\n') || (c == '\n' && (in_string || depth != 0)))
            abort();
        if (in_string) {
            if (c == '\\')
                i += 1;  // the escaped character
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0)
                abort();
        } else if (c == '\n') {
            ++records;
        }
        i += n;
    }
    if (records != lines || in_string || depth != 0)
        abort();
}

// A lexicon: lines of a word, a tab and phones one blank apart, every word
// valid UTF-8 without white space or control characters, and met once.
void check_lexicon(const std::string &out)
{
    std::set<std::string> words;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos)
            abort();
        const std::string line = out.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string::npos || !words.insert(line.substr(0, tab)).second)
            abort();
        for (std::size_t i = 0; i < tab;) {
            const std::size_t n = utf8_at(line, i);
            if (n == 0 || static_cast<unsigned char>(line[i]) <= ' ')
                abort();
            i += n;
        }
        const std::string phones = line.substr(tab + 1);
        if (phones.empty() || phones.front() == ' ' || phones.back() == ' ' ||
            phones.find("  ") != std::string::npos || phones.find_first_of("\t\r|") != std::string::npos)
            abort();
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    ++data;
    --size;
    textalk::DataOptions options;
    options.format = static_cast<textalk::Format>(choice % 3);
    options.notation = static_cast<textalk::Notation>(choice / 3 % 4);
    options.utf8 = choice / 12 % 2;
    options.punctuation = static_cast<textalk::Punctuation>(choice / 24 % 3);
    if (choice >= 216)
        options.format = textalk::Format::lexicon;
    const std::string out = run(data, size, options);

    const std::size_t newlines = static_cast<std::size_t>(std::count(data, data + size, '\n'));
    const std::size_t lines = newlines + (size > 0 && data[size - 1] != '\n');
    if (options.format == textalk::Format::jsonl)
        check_json(out, lines);
    else if (options.format == textalk::Format::lexicon)
        check_lexicon(out);
    else if (options.format == textalk::Format::text &&
             static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) != newlines)
        abort();

    // ASCII folded is ASCII as it stands
    if (options.utf8 && std::all_of(data, data + size, [](std::uint8_t b) { return b < 0x80; })) {
        textalk::DataOptions bytes = options;
        bytes.utf8 = false;
        if (run(data, size, bytes) != out)
            abort();
    }
    return 0;
}
