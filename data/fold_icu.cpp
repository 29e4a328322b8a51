// Folding UTF-8 to ASCII through ICU: the folding the library and the
// tests link in, and the module textalk-fold.so that the program loads.
#include <memory>
#include <unordered_map>

#include "data/fold_module.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace textalk {
namespace {

struct IcuFolding {
    // made when the first character outside ASCII is met: it takes ICU
    // some time to build, which ASCII text need not wait for
    std::unique_ptr<icu::Transliterator> latin_ascii;
    bool tried = false;

    bool make()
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

    const std::string &folding(UChar32 c)
    {
        auto found = known.find(c);
        if (found != known.end())
            return found->second;
        icu::UnicodeString u(c);
        latin_ascii->transliterate(u);
        std::string utf8, ascii;
        u.toUTF8String(utf8);
        for (const char b : utf8)
            if (static_cast<unsigned char>(b) < 0x80)
                ascii += (b == '\n' || b == '\r') ? ' ' : b;  // lines stay lines
        if (ascii.empty() && u_charType(c) != U_NON_SPACING_MARK &&
            u_charType(c) != U_ENCLOSING_MARK)
            ascii.assign(1, ' ');  // no ASCII form: a blank, so that words do not run together
        return known.emplace(c, std::move(ascii)).first->second;
    }
};

// Folds `source`, handing each piece of folded text to put(bytes, from, to)
// with the source bytes [from, to) it came from.
template <typename Put>
void fold_pieces(IcuFolding &impl, std::string_view source, Put put)
{
    const auto *s = reinterpret_cast<const std::uint8_t *>(source.data());
    const auto length = static_cast<std::int32_t>(source.size());
    for (std::int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            // a run of ASCII as it stands
            std::int32_t end = i + 1;
            while (end < length && s[end] < 0x80)
                ++end;
            put(source.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i)), i, end, true);
            i = end;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0 || !impl.make()) {
            // not valid UTF-8: each byte of it reads as in bytes mode
            put(source.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)), start, i, true);
            continue;
        }
        put(impl.folding(c), start, i, false);
    }
}

IcuFolding &of(void *state) { return *static_cast<IcuFolding *>(state); }

void *make() { return new IcuFolding; }

void free_folding(void *state) { delete &of(state); }

bool ready(void *state) { return of(state).make(); }

void fold(void *state, std::string_view source, Folded &out)
{
    out.text.clear();
    out.from.clear();
    out.to.clear();
    fold_pieces(of(state), source,
                [&](std::string_view bytes, std::int32_t from, std::int32_t to, bool one_by_one) {
                    for (std::size_t k = 0; k < bytes.size(); ++k) {
                        out.text += bytes[k];
                        // bytes kept as they stand stand each for themselves
                        const auto f = static_cast<std::uint32_t>(one_by_one ? from + static_cast<std::int32_t>(k) : from);
                        out.from.push_back(f);
                        out.to.push_back(one_by_one ? f + 1 : static_cast<std::uint32_t>(to));
                    }
                });
}

void append(void *state, std::string_view source, std::string &out)
{
    fold_pieces(of(state), source, [&](std::string_view bytes, std::int32_t, std::int32_t, bool) { out += bytes; });
}

constexpr FoldModule icu_folding{make, free_folding, ready, fold, append};

}  // namespace

const FoldModule *fold_module(std::string *) { return &icu_folding; }

}  // namespace textalk
