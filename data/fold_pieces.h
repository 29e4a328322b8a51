// A line folded one character at a time, for a folding that knows each
// character's ASCII form: ICU's (fold_icu.cpp) and the web module's table
// made from it (web/fold_table.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/fold.h"

namespace textalk {

// Hands each piece of `source` folded to put(bytes, from, to, one_by_one),
// with the source bytes [from, to) it came from: runs of ASCII and bytes
// that are not valid UTF-8 as they stand (one_by_one), every other
// character as folding.form(c). folding.next(s, i, length) reads the code
// point at i and moves i past it, negative for bytes that are not valid
// UTF-8; folding.ready() is false when there is no folding to be had.
template <typename Folding, typename Put>
void fold_pieces(Folding &folding, std::string_view source, Put put)
{
    const auto *s = reinterpret_cast<const std::uint8_t *>(source.data());
    const auto length = static_cast<std::int32_t>(source.size());
    const auto piece = [&](std::int32_t from, std::int32_t to) {
        return source.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };
    for (std::int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            std::int32_t end = i + 1;
            while (end < length && s[end] < 0x80)
                ++end;
            put(piece(i, end), i, end, true);
            i = end;
            continue;
        }
        const std::int32_t start = i;
        const std::int32_t c = folding.next(s, i, length);
        if (c < 0 || !folding.ready())
            put(piece(start, i), start, i, true);  // each byte reads as in bytes mode
        else
            put(folding.form(c), start, i, false);
    }
}

// `source` folded into `out` (cleared first), with its offsets.
template <typename Folding>
void fold_into(Folding &folding, std::string_view source, Folded &out)
{
    out.text.clear();
    out.from.clear();
    out.to.clear();
    fold_pieces(folding, source, [&](std::string_view bytes, std::int32_t from, std::int32_t to, bool one_by_one) {
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            out.text += bytes[k];
            // bytes kept as they stand stand each for themselves
            const auto f = static_cast<std::uint32_t>(one_by_one ? from + static_cast<std::int32_t>(k) : from);
            out.from.push_back(f);
            out.to.push_back(one_by_one ? f + 1 : static_cast<std::uint32_t>(to));
        }
    });
}

// `source` folded onto the end of `out`.
template <typename Folding>
void append_folded(Folding &folding, std::string_view source, std::string &out)
{
    fold_pieces(folding, source, [&](std::string_view bytes, std::int32_t, std::int32_t, bool) { out += bytes; });
}

}  // namespace textalk
