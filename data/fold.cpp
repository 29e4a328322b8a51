// A Folder on the folding of the build (data/fold_module.h).
#include <cstring>
#include <new>

#include "config/boundary.h"
#include "data/fold.h"
#include "data/fold_module.h"

namespace textalk {
namespace {

// The pieces of a folding kept with their offsets (a Folded), or only
// appended (a string).
int with_offsets(void *context, const char *bytes, std::size_t n, std::uint32_t from, std::uint32_t to,
                 int as_they_stand)
{
    auto &out = *static_cast<Folded *>(context);
    return guarded(
        [&] {
            out.text.append(bytes, n);
            for (std::uint32_t k = 0; k < n; ++k) {
                out.from.push_back(as_they_stand ? from + k : from);
                out.to.push_back(as_they_stand ? from + k + 1 : to);
            }
        },
        TEXTALK_FOLD_OK, TEXTALK_FOLD_NO_MEMORY, TEXTALK_FOLD_FAILED);
}

int appended(void *context, const char *bytes, std::size_t n, std::uint32_t, std::uint32_t, int)
{
    return guarded([&] { static_cast<std::string *>(context)->append(bytes, n); }, TEXTALK_FOLD_OK,
                   TEXTALK_FOLD_NO_MEMORY, TEXTALK_FOLD_FAILED);
}

// False when the folding failed for a reason other than memory, which is
// thrown as it would have been in the module.
bool folded(int status)
{
    if (status == TEXTALK_FOLD_NO_MEMORY)
        throw std::bad_alloc();
    return status == TEXTALK_FOLD_OK;
}

}  // namespace

struct Folder::Impl {
    const textalk_fold_module *module = nullptr;
    textalk_folding *state = nullptr;
    bool made = false;

    Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;
    ~Impl()
    {
        if (state)
            module->free(state);
    }

    // Made on first use, so that ASCII text never loads the folding.
    textalk_folding *folding()
    {
        if (!made) {
            module = fold_module();
            state = module ? module->make() : nullptr;
            if (module && !state)
                throw std::bad_alloc();
            made = true;
        }
        return state;
    }
};

Folder::Folder() : impl_(std::make_unique<Impl>()) {}

Folder::~Folder() = default;

bool Folder::ready() const
{
    textalk_folding *folding = impl_->folding();
    return folding && impl_->module->ready(folding);
}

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

// With no folding to be had, every byte is kept as it stands, as when ICU
// cannot make the transliterator.
void Folder::fold(std::string_view source, Folded &out)
{
    out.text.clear();
    out.from.clear();
    out.to.clear();
    textalk_folding *folding = impl_->folding();
    if (!folding || !folded(impl_->module->fold(folding, source.data(), source.size(), with_offsets, &out)))
        out.keep(source);
}

void Folder::fold(std::string_view source, std::string &out)
{
    const std::size_t before = out.size();
    textalk_folding *folding = impl_->folding();
    if (!folding || !folded(impl_->module->fold(folding, source.data(), source.size(), appended, &out))) {
        out.resize(before);
        out += source;
    }
}

}  // namespace textalk
