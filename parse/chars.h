// Character classes of the text scanner. Plain ASCII, independent of the
// locale: bytes 128..255 and the end-of-input value -1 belong to no class.
#pragma once

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// blank, tab, newline, vertical tab, form feed, carriage return
constexpr bool is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// makeupper, for the scanner's own loops
constexpr int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// ---- eight bytes at a time --------------------------------------------------
// Eight bytes in one integer, the first in the low byte, whatever the
// machine's byte order. In each result, a byte's high bit is set where the
// test holds for that byte, and every other bit is clear.
#include <bit>
#include <cstdint>
#include <cstring>

namespace eight {

constexpr std::uint64_t Ones = 0x0101010101010101u;
constexpr std::uint64_t Highs = 0x8080808080808080u;
constexpr std::uint64_t Lows = 0x7F7F7F7F7F7F7F7Fu;

// The bytes of x in the other order (for a machine that keeps the first
// byte of an integer in its high byte).
constexpr std::uint64_t reversed(std::uint64_t x)
{
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i, x >>= 8)
        r = r << 8 | (x & 0xFF);
    return r;
}

inline std::uint64_t load(const unsigned char *p)
{
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big)
        x = reversed(x);
    return x;
}

inline void store(char *p, std::uint64_t x)
{
    if constexpr (std::endian::native == std::endian::big)
        x = reversed(x);
    std::memcpy(p, &x, sizeof x);
}

// bytes equal to c
constexpr std::uint64_t equal(std::uint64_t x, unsigned char c)
{
    const std::uint64_t y = x ^ (Ones * c);
    return ~(((y & Lows) + Lows) | y) & Highs;
}

// letters of either case
constexpr std::uint64_t letters(std::uint64_t x)
{
    const std::uint64_t lower = (x | Ones * 0x20) & Lows;  // no carry out of a byte below
    const std::uint64_t from_a = lower + Ones * (0x80 - 'a');
    const std::uint64_t past_z = lower + Ones * (0x80 - 'z' - 1);
    return from_a & ~past_z & ~x & Highs;
}

// x with the letters among `letter` (a result of letters) upper-cased
constexpr std::uint64_t upper(std::uint64_t x, std::uint64_t letter)
{
    return x & ~((letter >> 2) & x & Ones * 0x20);
}

// The index of the first byte whose high bit is set in `m`, 8 when none is.
constexpr int first(std::uint64_t m)
{
    return m ? std::countr_zero(m) / 8 : 8;
}

// x with only its first `count` bytes kept, count 0 to 8.
constexpr std::uint64_t first_bytes(std::uint64_t x, int count)
{
    return count >= 8 ? x : x & ((std::uint64_t{1} << (8 * count)) - 1);
}

// Whether the `count` bytes at p hold a newline.
inline bool any_newline(const unsigned char *p, std::size_t count)
{
    if (count >= 8) {
        std::uint64_t found = equal(load(p + count - 8), '\n');
        for (std::size_t i = 0; i + 8 <= count; i += 8)
            found |= equal(load(p + i), '\n');
        return found != 0;
    }
    if (count >= 4) {
        // the first four and the last four, which may overlap
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + count - 4, 4);
        return equal(std::uint64_t{head} << 32 | tail, '\n') != 0;
    }
    bool found = false;
    for (std::size_t i = 0; i < count; ++i)
        found |= p[i] == '\n';
    return found;
}

}  // namespace eight
