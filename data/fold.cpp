// A Folder on the folding of the build (data/fold_module.h).
#include <cstring>

#include "data/fold.h"
#include "data/fold_module.h"

namespace textalk {

struct Folder::Impl {
    const FoldModule *module = fold_module();
    void *state = module ? module->make() : nullptr;

    Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;
    ~Impl()
    {
        if (state)
            module->free(state);
    }
};

Folder::Folder() : impl_(std::make_unique<Impl>()) {}

Folder::~Folder() = default;

bool Folder::ready() const { return impl_->state && impl_->module->ready(impl_->state); }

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
    if (impl_->state) {
        impl_->module->fold(impl_->state, source, out);
        return;
    }
    out.keep(source);
}

void Folder::fold(std::string_view source, std::string &out)
{
    if (impl_->state)
        impl_->module->append(impl_->state, source, out);
    else
        out += source;
}

}  // namespace textalk
