// Runs the built program as a child process, its standard streams in files,
// with a clean environment and a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace faults {

namespace fs = std::filesystem;

std::string slurp(const fs::path &p);
void spit(const fs::path &p, const std::string &bytes);

struct Launch {
    std::vector<std::string> args;       // after the program name
    fs::path stdin_path = "/dev/null";
    fs::path stdout_path;                // default: <dir>/.stdout, read back into Result::out
    // Environment changes over the test's own environment, from which every
    // TEXTALK_* variable and ULTRASND have been removed; nullopt unsets.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::optional<unsigned long> file_size_limit;  // RLIMIT_FSIZE, SIGXFSZ ignored
    std::chrono::seconds timeout{240};
    // Called in the parent while the child runs; it may signal the child.
    std::function<void(pid_t)> while_running;
};

struct Result {
    int status = -1;    // exit status, or -1 when killed by a signal
    int signal = 0;     // the signal that ended it, if any
    bool timed_out = false;
    std::string out;    // standard output, unless redirected elsewhere
    std::string err;    // standard error
};

// Runs the program in `dir` (its current directory).
Result run(const fs::path &program, const fs::path &dir, const Launch &launch);

}  // namespace faults
