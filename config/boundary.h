// The C side of a module's entry points: nothing thrown leaves a module, a
// status does (ultra/sink_module.h, data/fold_module.h).
#pragma once

#include <new>

// `call()`'s outcome: `ok`, `no_memory` for std::bad_alloc, `failed` for
// anything else thrown.
template <typename Call>
int guarded(Call call, int ok, int no_memory, int failed) noexcept
{
    try {
        call();
        return ok;
    } catch (const std::bad_alloc &) {
        return no_memory;
    } catch (...) {
        return failed;
    }
}
