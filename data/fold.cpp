// Folding UTF-8 to ASCII through ICU.
#include "data/fold.h"

#include <cstring>
#include <unordered_map>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace textalk {

struct Folder::Impl {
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
            ascii = " ";  // no ASCII form: a blank, so that words do not run together
        return known.emplace(c, std::move(ascii)).first->second;
    }
};

Folder::Folder() : impl_(std::make_unique<Impl>()) {}

Folder::~Folder() = default;

bool Folder::ready() const { return impl_->make(); }

bool Folder::is_ascii(std::string_view source)
{
    // eight bytes at a time: any with its high bit set?
    std::size_t i = 0;
    for (; i + 8 <= source.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, source.data() + i, 8);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; i < source.size(); ++i)
        if (static_cast<unsigned char>(source[i]) >= 0x80)
            return false;
    return true;
}

void Folder::fold(std::string_view source, Folded &out)
{
    out.text.clear();
    out.from.clear();
    out.to.clear();
    const auto *s = reinterpret_cast<const std::uint8_t *>(source.data());
    const auto length = static_cast<std::int32_t>(source.size());
    auto put = [&](std::string_view bytes, std::int32_t from, std::int32_t to) {
        for (const char b : bytes) {
            out.text += b;
            out.from.push_back(static_cast<std::uint32_t>(from));
            out.to.push_back(static_cast<std::uint32_t>(to));
        }
    };
    for (std::int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            put(std::string_view(source.data() + i, 1), i, i + 1);
            ++i;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0 || !ready()) {
            // not valid UTF-8: each byte of it reads as in bytes mode
            for (std::int32_t b = start; b < i; ++b)
                put(std::string_view(source.data() + b, 1), b, b + 1);
            continue;
        }
        put(impl_->folding(c), start, i);
    }
}

}  // namespace textalk
