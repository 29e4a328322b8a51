// Arbitrary bytes through the whole text path: the look-ahead reader, the
// handlers, the matcher, the number and character speakers and outstring,
// with -v into memory and no card.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "parse/sink.h"
#include "parse/inventory.h"
#include "parse/textalk.h"

static std::size_t count_newlines(const char *p, std::size_t n)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < n; ++i)
        lines += p[i] == '\n';
    return lines;
}

// The -v output of the text; the caller frees it. Unbuffered, the input is
// read character by character, never several at a time from the buffer.
static char *translate(const std::uint8_t *data, std::size_t size, std::size_t *out_len,
                       bool buffered = true)
{
    static char empty[1];
    void *text = size ? const_cast<std::uint8_t *>(data) : static_cast<void *>(empty);
    FILE *in = fmemopen(text, size, "r");
    if (!in)
        abort();
    if (!buffered)
        setvbuf(in, nullptr, _IONBF, 0);
    char *out_buf = nullptr;
    FILE *out = open_memstream(&out_buf, out_len);
    if (!out)
        abort();

    In_file = in;
    Out_file = out;
    In_error = 0;
    verbose = 1;
    no_ultra = 1;
    xlate_file();
    fclose(out);
    fclose(in);
    return out_buf;
}

static void listen(const char *) {}

// Aborts, saying what made the difference, unless `other` is the output;
// frees `other`.
static void expect_same(const char *out, std::size_t out_len, char *other, std::size_t other_len,
                        const char *what)
{
    if (other_len != out_len || std::memcmp(other, out, out_len) != 0) {
        std::size_t at = 0;
        while (at < out_len && at < other_len && other[at] == out[at])
            ++at;
        fprintf(stderr, "%s changes the output from byte %zu on\n", what, at);
        abort();
    }
    free(other);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::size_t out_len = 0;
    char *out_buf = translate(data, size, &out_len);

    // Words go through a cache of their phoneme strings, which anyone else
    // listening to the sink turns off: with and without it, the same output.
    outstring_recorder = listen;
    std::size_t plain_len = 0;
    char *plain = translate(data, size, &plain_len);
    outstring_recorder = nullptr;
    expect_same(out_buf, out_len, plain, plain_len, "the word cache");

    // Read character by character, the same output again.
    std::size_t slow_len = 0;
    char *slow = translate(data, size, &slow_len, false);
    expect_same(out_buf, out_len, slow, slow_len, "reading words from the input buffer");

    // Every newline of the input reaches the output once, and phoneme
    // strings carry none of their own.
    std::size_t want = count_newlines(reinterpret_cast<const char *>(data), size);
    std::size_t got = count_newlines(out_buf, out_len);
    if (want != got) {
        fprintf(stderr, "newlines: input %zu, output %zu\n", want, got);
        abort();
    }

    // Everything written is a phoneme code of the inventory, a blank or a
    // newline: the card can speak all of it.
    for (std::size_t i = 0; i < out_len;) {
        char c = out_buf[i];
        if (c == ' ' || c == '\n') {
            ++i;
            continue;
        }
        std::size_t len = static_cast<std::size_t>(code_length(out_buf + i));
        bool known = i + len <= out_len && find_phon_index(out_buf + i) >= 0;
        if (!known) {
            fprintf(stderr, "no such phoneme code at output byte %zu: \"%.*s\"\n", i,
                    static_cast<int>(std::min<std::size_t>(len, out_len - i)), out_buf + i);
            abort();
        }
        i += len;
    }
    free(out_buf);
    return 0;
}
