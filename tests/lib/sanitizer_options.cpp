// Options this test program gives AddressSanitizer and LeakSanitizer, read
// before those of the environment, which still override them.
//
// textalk_speak probes the sound device: ALSA loads its plugins with dlopen
// and unloads them again, and what their libraries allocate as they load
// stays to the end of the process. The suppressions for those allocations
// match only full stacks (the fast unwinder stops inside the plugins, which
// keep no frame pointers), so the program asks for the slow unwinder and
// for the suppression file itself, and passes under any runner.

#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char *__lsan_default_options()
{
    return "suppressions=" TEXTALK_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
