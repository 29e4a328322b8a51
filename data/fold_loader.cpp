// The program's folding: the module textalk-fold.so, loaded on first use.
#include "config/modules.h"
#include "data/fold_module.h"

namespace textalk {

const FoldModule *fold_module(std::string *why)
{
    static std::string failure;
    static const FoldModule *const module = [] {
        void *entry = open_module("textalk-fold.so", "textalk_fold_module", failure);
        return entry ? reinterpret_cast<decltype(&textalk_fold_module)>(entry)() : nullptr;
    }();
    if (!module && why)
        *why = failure;
    return module;
}

}  // namespace textalk
