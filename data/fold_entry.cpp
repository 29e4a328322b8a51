// The entry of the module textalk-fold.so: ICU's folding behind C functions.
#include "data/fold_module.h"

extern "C" __attribute__((visibility("default"))) const textalk_fold_module *textalk_fold_entry(void)
{
    return textalk::fold_module();
}
