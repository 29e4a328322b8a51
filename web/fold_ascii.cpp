// The module's folder: no ICU in WebAssembly, so text outside ASCII is
// kept as it stands, as the program does when ICU cannot make its
// transliterator.
#include "data/fold.h"

namespace textalk {

struct Folder::Impl {};

Folder::Folder() = default;
Folder::~Folder() = default;

bool Folder::ready() const { return false; }

void Folder::fold(std::string_view source, Folded &out)
{
    out.keep(source);
}

void Folder::fold(std::string_view source, std::string &out)
{
    out.append(source);
}

bool Folder::is_ascii(std::string_view source)
{
    for (char c : source)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace textalk
