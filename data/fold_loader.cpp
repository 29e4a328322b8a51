// The folding of the program and of the library: the module textalk-fold.so,
// loaded on first use.
#include "config/modules.h"
#include "data/fold_module.h"

namespace textalk {

const textalk_fold_module *fold_module(std::string *why)
{
    static std::string failure;
    static const textalk_fold_module *const module = []() -> const textalk_fold_module * {
        void *entry = open_module("textalk-fold.so", "textalk_fold_entry", failure);
        if (!entry)
            return nullptr;
        const textalk_fold_module *found = reinterpret_cast<decltype(&textalk_fold_entry)>(entry)();
        if (found && found->abi == TEXTALK_FOLD_ABI)
            return found;
        failure = "textalk-fold.so: made for another version of textalk";
        return nullptr;
    }();
    if (!module && why)
        *why = failure;
    return module;
}

}  // namespace textalk
