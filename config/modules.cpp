// Finding and opening the program's modules.
#include "config/modules.h"

#include <dlfcn.h>
#include <unistd.h>

const std::string &program_folder()
{
    static const std::string folder = [] {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return std::string();
        const std::string exe(path, static_cast<std::size_t>(n));
        const std::size_t slash = exe.rfind('/');
        return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
    }();
    return folder;
}

void *open_module(const char *file, const char *entry, std::string &why)
{
    if (program_folder().empty()) {
        why = "the program's own folder cannot be read from /proc/self/exe";
        return nullptr;
    }
    const std::string places[] = {program_folder() + TEXTALK_MODULE_RELATIVE + "/" + file,
                                  program_folder() + file};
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
    why = std::string(file) + " is neither in " + program_folder() + TEXTALK_MODULE_RELATIVE + " nor in " +
          program_folder();
    return nullptr;
}
