// Folding UTF-8 to ASCII through ICU: the folding the library and the
// tests link in, and the module textalk-fold.so that the program loads.
#include "data/fold_icu.h"

#include <memory>
#include <unordered_map>

#include "data/fold_module.h"
#include "data/fold_pieces.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace textalk {

std::string ascii_form(const icu::Transliterator &latin_ascii, UChar32 c)
{
    icu::UnicodeString u(c);
    latin_ascii.transliterate(u);
    std::string utf8, ascii;
    u.toUTF8String(utf8);
    for (const char b : utf8)
        if (static_cast<unsigned char>(b) < 0x80)
            ascii += (b == '\n' || b == '\r') ? ' ' : b;  // lines stay lines
    if (ascii.empty() && u_charType(c) != U_NON_SPACING_MARK && u_charType(c) != U_ENCLOSING_MARK)
        ascii.assign(1, ' ');  // no ASCII form: a blank, so that words do not run together
    return ascii;
}

namespace {

struct IcuFolding {
    // made when the first character outside ASCII is met: it takes ICU
    // some time to build, which ASCII text need not wait for
    std::unique_ptr<icu::Transliterator> latin_ascii;
    bool tried = false;

    bool ready()
    {
        if (!tried) {
            tried = true;
            UErrorCode status = U_ZERO_ERROR;
            latin_ascii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                latin_ascii.reset();
        }
        return latin_ascii != nullptr;
    }

    std::unordered_map<UChar32, std::string> known;  // folding of each character seen

    const std::string &form(UChar32 c)
    {
        auto found = known.find(c);
        if (found != known.end())
            return found->second;
        return known.emplace(c, ascii_form(*latin_ascii, c)).first->second;
    }

    static UChar32 next(const std::uint8_t *s, std::int32_t &i, std::int32_t length)
    {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        return c;
    }
};

IcuFolding &of(textalk_folding *folding) { return *reinterpret_cast<IcuFolding *>(folding); }

textalk_folding *make()
{
    try {
        return reinterpret_cast<textalk_folding *>(new IcuFolding);
    } catch (...) {
        return nullptr;
    }
}

void free_folding(textalk_folding *folding) { delete &of(folding); }

int ready(textalk_folding *folding)
{
    try {
        return of(folding).ready() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int fold(textalk_folding *folding, const char *source, std::size_t n, textalk_fold_put put, void *context)
{
    return fold_through(of(folding), source, n, put, context);
}

constexpr textalk_fold_module icu_folding{TEXTALK_FOLD_ABI, make, free_folding, ready, fold};

}  // namespace

const textalk_fold_module *fold_module(std::string *) { return &icu_folding; }

}  // namespace textalk
