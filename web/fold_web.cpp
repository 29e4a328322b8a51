// The web module's folding: ICU's, looked up in the table made from it at
// build time (fold_table.h), so that the module folds as the program does
// without carrying ICU.
#include <algorithm>

#include "data/fold_module.h"
#include "data/fold_pieces.h"
#include "web/fold_table.h"

namespace textalk {
namespace {

struct TableFolding {
    static bool ready() { return true; }

    static std::string_view form(std::int32_t c)
    {
        using fold_table::Runs;
        const auto *run = std::upper_bound(Runs, Runs + fold_table::Run_count, static_cast<std::uint32_t>(c),
                                           [](std::uint32_t code, const fold_table::Run &r) { return code < r.first; });
        --run;  // c >= 0x80, the first run's first
        return {fold_table::Forms + run->offset, run->length};
    }

    // The code point of well-formed UTF-8 at i (no surrogates, no overlong
    // forms, none past U+10FFFF), else -1 with i past the byte at i.
    static std::int32_t next(const std::uint8_t *s, std::int32_t &i, std::int32_t length)
    {
        const std::uint8_t lead = s[i];
        const int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
        if (more < 0 || lead >= 0xf5 || i + more >= length) {
            ++i;
            return -1;
        }
        std::int32_t c = lead & (0x3f >> more);
        for (int k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) {
                ++i;
                return -1;
            }
            c = c << 6 | (s[i + k] & 0x3f);
        }
        static constexpr std::int32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (c < Least[more] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
            ++i;
            return -1;
        }
        i += more + 1;
        return c;
    }
};

TableFolding folding;

textalk_folding *make() { return reinterpret_cast<textalk_folding *>(&folding); }
void free_folding(textalk_folding *) {}
int ready(textalk_folding *) { return 1; }
int fold(textalk_folding *, const char *source, std::size_t n, textalk_fold_put put, void *context)
{
    return fold_through(folding, source, n, put, context);
}

constexpr textalk_fold_module table_folding{TEXTALK_FOLD_ABI, make, free_folding, ready, fold};

}  // namespace

const textalk_fold_module *fold_module(std::string *) { return &table_folding; }

}  // namespace textalk
