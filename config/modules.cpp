// Finding and opening the modules, from the running program's folder or,
// in the library, from the library's own.
#include "config/modules.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

#ifdef TEXTALK_SHARED_LIBRARY
constexpr const char *installed = TEXTALK_MODULE_FROM_LIBRARY;
constexpr const char *No_home = "the library's own folder cannot be found";
#else
constexpr const char *installed = TEXTALK_MODULE_RELATIVE;
constexpr const char *No_home = "the program's own folder cannot be read from /proc/self/exe";
#endif

// The folder the modules are looked for from, ending in a slash; empty when
// it cannot be read.
const std::string &home_folder()
{
    static const std::string folder = [] {
        std::string path;
#ifdef TEXTALK_SHARED_LIBRARY
        Dl_info self{};
        if (dladdr(reinterpret_cast<void *>(&open_module), &self) && self.dli_fname)
            path = self.dli_fname;
#else
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0)
            path.assign(exe, static_cast<std::size_t>(n));
#endif
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }();
    return folder;
}

}  // namespace

void *open_module(const char *file, const char *entry, std::string &why)
{
    const std::string &home = home_folder();
    if (home.empty()) {
        why = No_home;
        return nullptr;
    }
    const std::string places[] = {home + installed + "/" + file, home + file};
    why.clear();
    for (const std::string &path : places) {
        // A module that is there but cannot be loaded says why; one that
        // is not there is looked for in the next place.
        if (access(path.c_str(), F_OK) != 0)
            continue;
        // Bound at once, so that a module that cannot work fails here.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *error = dlerror();
            why = error ? error : path + ": cannot be loaded";
            return nullptr;
        }
        if (void *address = dlsym(module, entry))
            return address;
        why = path + ": has no " + entry;
        return nullptr;
    }
    why = std::string(file) + " is neither in " + home + installed + " nor in " + home;
    return nullptr;
}
