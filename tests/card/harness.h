// Helpers of the card tests: temporary directories, WAV files read back
// with libsndfile, and runs of the textalk program with a chosen
// environment.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"

namespace harness {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "textalk-card-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

struct Wav {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    int format = 0;
    fixture::Samples frames;
};

inline Wav read_wav(const fs::path &path)
{
    Wav w;
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return w;
    w.ok = true;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format;
    w.frames.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    w.frames.resize(static_cast<std::size_t>(sf_read_short(f, w.frames.data(), static_cast<sf_count_t>(w.frames.size()))));
    sf_close(f);
    return w;
}

// Index of the first frame where two streams differ, or -1 when they agree.
inline long first_difference(const fixture::Samples &a, const fixture::Samples &b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

struct Run {
    int status = -1;  // raw wait status
    std::string out, err;
    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

// Environment for a run: the variables the card reads are always set or
// removed explicitly, so that the tester's own environment does not leak in.
using Env = std::map<std::string, std::optional<std::string>>;

// Runs textalk with `args` and `input` on standard input. With `signal_after`
// set, keeps standard input open after the input and sends that signal once
// the program has written `wait_for` on standard output.
inline Run run(const std::vector<std::string> &args, const std::string &input, const Env &env,
               const fs::path &cwd = fs::current_path(), int signal_after = 0,
               const std::string &wait_for = "")
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        for (const char *name : {"TEXTALK_WAV", "TEXTALK_DEVICE", "TEXTALK_VOICE", "TEXTALK_SPEECH", "ULTRASND"})
            unsetenv(name);
        setenv("TEXTALK_DEVICE", "none", 1);
        for (const auto &[name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The test runner may block signals; the program starts as a shell
        // would start it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM})
            signal(sig, SIG_DFL);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        std::string program = TEXTALK_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (std::string &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    bool in_open = true, signalled = false;
    Run r;
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    int open_outputs = 2;
    while (open_outputs > 0) {
        fds[2].fd = in_open && sent < input.size() ? in[1] : -1;
        if (in_open && sent == input.size() && signal_after == 0) {
            close(in[1]);
            in_open = false;
        }
        if (signal_after && !signalled && r.out.find(wait_for) != std::string::npos &&
            sent == input.size()) {
            kill(pid, signal_after);
            signalled = true;
        }
        if (poll(fds, 3, 20000) <= 0) {
            kill(pid, SIGKILL);  // hung: the test fails on the status
            break;
        }
        for (int k = 0; k < 2; ++k)
            if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP))) {
                char buf[65536];
                ssize_t n = read(fds[k].fd, buf, sizeof buf);
                if (n <= 0) {
                    close(fds[k].fd);
                    fds[k].fd = -1;
                    --open_outputs;
                } else {
                    (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            ssize_t n = write(in[1], input.data() + sent, std::min<std::size_t>(input.size() - sent, 65536));
            if (n <= 0)
                sent = input.size();
            else
                sent += static_cast<std::size_t>(n);
        }
    }
    if (in_open)
        close(in[1]);
    for (int k = 0; k < 2; ++k)
        if (fds[k].fd >= 0)
            close(fds[k].fd);
    waitpid(pid, &r.status, 0);
    return r;
}

}  // namespace harness
