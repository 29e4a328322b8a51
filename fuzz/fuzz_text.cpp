// Arbitrary bytes through the whole text path: the look-ahead reader, the
// handlers, the matcher, the number and character speakers and outstring,
// with -v into memory and no card.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz.h"
#include "phonemes/inventory.h"
#include "parse/out_buffer.h"
#include "parse/scanner.h"
#include "parse/word_cache.h"

// The checks of this file are no code under test: they are left out of the
// coverage feedback, which would otherwise trace every comparison they make
// (clang's; the replay of the corpus in an ordinary build has none).
#if defined(__clang__)
#define UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define UNTRACED
#endif

namespace {

// The input and the output of every run: files in memory, made once.
const int In = fuzz::memory_file("fuzz-text-in");
const int Out = fuzz::memory_file("fuzz-text-out");

// The -v output of the text, read with read(2) calls of at most
// `read_size` bytes each.
std::string translate(const std::uint8_t *data, std::size_t size, std::size_t read_size)
{
    fuzz::start_run(In, Out, data, size);
    input_from(In, read_size);
    output_to(Out);
    verbose = 1;
    no_ultra = 1;
    xlate_file();
    flush_output();
    return fuzz::run_output(Out);
}

// Aborts, saying what made the difference, unless `other` is the output.
UNTRACED void expect_same(const std::string &out, const std::string &other, const char *what)
{
    if (other == out)
        return;
    const auto at = std::mismatch(out.begin(), out.end(), other.begin(), other.end()).first;
    fprintf(stderr, "%s changes the output from byte %zu on\n", what,
            static_cast<std::size_t>(at - out.begin()));
    abort();
}

// Which byte pairs start with a code of the inventory: a one-character code
// whatever follows it, or a two-character code.
struct Codes {
    bool one[256] = {};
    bool two[256][256] = {};
    Codes()
    {
        for (const char *code : phoneme_name) {
            const auto first = static_cast<unsigned char>(code[0]);
            if (code[1])
                two[first][static_cast<unsigned char>(code[1])] = true;
            else
                one[first] = true;
        }
    }
};

const Codes Known;

// A cheap digest of the input, so that the same input always takes the
// same checks.
UNTRACED std::uint32_t digest(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

UNTRACED std::size_t newlines(const void *bytes, std::size_t size)
{
    std::size_t count = 0;
    const char *p = static_cast<const char *>(bytes);
    const char *const end = p + size;
    while ((p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

// Every newline of the input reaches the output once, and phoneme strings
// carry none of their own; everything written is a phoneme code of the
// inventory, a blank or a newline, so the card can speak all of it.
UNTRACED void check_output(const std::uint8_t *data, std::size_t size, const std::string &out)
{
    const std::size_t want = newlines(data, size);
    const std::size_t got = newlines(out.data(), out.size());
    if (want != got) {
        fprintf(stderr, "newlines: input %zu, output %zu\n", want, got);
        abort();
    }

    for (std::size_t i = 0; i < out.size();) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == ' ' || c == '\n' || Known.one[c]) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z' && i + 1 < out.size() &&
            Known.two[c][static_cast<unsigned char>(out[i + 1])]) {
            i += 2;
            continue;
        }
        fprintf(stderr, "no such phoneme code at output byte %zu: \"%.*s\"\n", i,
                static_cast<int>(std::min<std::size_t>(2, out.size() - i)), out.data() + i);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string out = translate(data, size, Input_room);

    // One input in sixteen each: said with the word cache off, and read a
    // few bytes at a time; either way, the same output.
    const std::uint32_t h = digest(data, size);
    if (h % 16 == 0) {
        use_word_cache(false);
        const std::string plain = translate(data, size, Input_room);
        use_word_cache(true);
        expect_same(out, plain, "the word cache");
    } else if (h % 16 == 1) {
        expect_same(out, translate(data, size, 1 + h / 16 % 7), "reading a few bytes at a time");
    }

    check_output(data, size, out);
    return 0;
}
