// The web module's folding table, made at build time from ICU's Latin-ASCII
// transliterator (web/fold_table_gen.cpp): every code point from U+0080 on
// in runs that fold alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textalk::fold_table {

struct Run {
    std::uint32_t first;   // the run's first code point
    std::uint16_t offset;  // its ASCII form: Forms[offset, offset + length)
    std::uint16_t length;
};

extern const char Forms[];
extern const Run Runs[];  // by first code point, the first at U+0080
extern const std::size_t Run_count;

}  // namespace textalk::fold_table
