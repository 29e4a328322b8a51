// Runs the built program as a child process, as a shell would start it:
// standard streams from and into files or pipes, a clean environment, an
// optional file size limit, a time limit, and a hook that runs while the
// child does (to feed it slowly, or to signal it at the right moment).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

namespace fs = std::filesystem;

// The program under test.
extern const fs::path textalk_program;
// Its modules (config/modules.h), beside it in the build tree.
inline const std::vector<std::string> module_files = {"textalk-device.so", "textalk-wavfile.so",
                                                      "textalk-fold.so"};
// Lays the program out as installed: copied into the folder `bin`, with the
// modules named (all of them by default) in the folder it looks for them in
// from there. Returns the copy.
fs::path install_program(const fs::path &bin, const std::vector<std::string> &modules = module_files);

// Environment changes; nullopt removes the variable.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Child;

struct Launch {
    std::vector<std::string> args;  // after the program's name
    fs::path cwd;                   // empty: the test's own current directory

    // Standard input: a file, else `input` through a pipe, closed once it is
    // written unless `keep_stdin_open` (then only when the child has ended).
    std::optional<fs::path> stdin_file;
    std::string input;
    bool keep_stdin_open = false;
    // Standard output: a file, else read back into Result::out.
    std::optional<fs::path> stdout_file;
    bool stdout_append = false;     // the file opened as `>>` opens it, else as `>`
    bool stdout_keep = false;       // opened as `1<>` opens it: read and write, nothing emptied
    // Starts the program with that stream closed.
    bool close_stdin = false;
    bool close_stdout = false;

    // Changes over the test's own environment, from which every TEXTALK_*
    // variable and ULTRASND have been removed and in which TEXTALK_DEVICE is
    // "none", so that no run reaches a sound device unless it asks to.
    Env env;
    std::optional<unsigned long> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
    std::optional<unsigned long> address_space_limit;  // RLIMIT_AS, in bytes
    // Started by root: without the power to read or search what its mode
    // forbids (the child keeps root's other powers). The child ends with
    // status 125 if that cannot be done.
    bool obey_file_modes = false;
    std::chrono::seconds timeout{240};  // then the child is killed

    // Runs in the test while the child runs; the child is waited for when it
    // returns.
    std::function<void(Child &)> while_running;
};

struct Result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    bool timed_out = false;
    std::string out;  // standard output, unless it went to a file
    std::string err;  // standard error

    bool exited(int code) const { return signal == 0 && status == code; }
    bool killed_by(int sig) const { return signal == sig; }
};

// A running child, as `while_running` sees it.
class Child {
public:
    pid_t pid() const { return pid_; }
    void kill(int sig) const;
    std::string out() const;  // what standard output has given so far

private:
    friend Result run(const fs::path &, const Launch &);
    struct Shared;
    Child(pid_t pid, Shared &shared) : pid_(pid), shared_(shared) {}
    pid_t pid_;
    Shared &shared_;
};

Result run(const fs::path &program, const Launch &launch);
inline Result run(const Launch &launch) { return run(textalk_program, launch); }
// The common case: `args`, `input` on standard input, `env`, run in `cwd`
// (empty: the test's own current directory).
Result run(const std::vector<std::string> &args, const std::string &input, const Env &env = {},
           const fs::path &cwd = {});

// Polls `ready` until it holds or `limit` has passed; says whether it held.
bool wait_until(const std::function<bool()> &ready, std::chrono::milliseconds limit);

}  // namespace support
