// The entry of the module textalk-fold.so: the module's own folding.
#include "data/fold_module.h"

extern "C" __attribute__((visibility("default"))) const textalk::FoldModule *textalk_fold_module(void)
{
    return textalk::fold_module();
}
