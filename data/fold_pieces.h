// A line folded one character at a time, for a folding that knows each
// character's ASCII form: ICU's (fold_icu.cpp) and the web module's table
// made from it (web/fold_web.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/boundary.h"
#include "data/fold_module.h"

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

// `source` folded through a fold module's `put` (data/fold_module.h).
template <typename Folding>
int fold_through(Folding &folding, const char *source, std::size_t n, textalk_fold_put put, void *context) noexcept
{
    int stopped = 0;
    const int status = guarded(
        [&] {
            fold_pieces(folding, std::string_view(source, n),
                        [&](std::string_view bytes, std::int32_t from, std::int32_t to, bool as_they_stand) {
                            if (!stopped)
                                stopped = put(context, bytes.data(), bytes.size(), static_cast<std::uint32_t>(from),
                                              static_cast<std::uint32_t>(to), as_they_stand);
                        });
        },
        TEXTALK_FOLD_OK, TEXTALK_FOLD_NO_MEMORY, TEXTALK_FOLD_FAILED);
    return stopped ? stopped : status;
}

}  // namespace textalk
