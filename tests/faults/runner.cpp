/*
 * Runs one program to its end under a deadline and reports how it ended and what it wrote. The
 * environment and argument arrays are built before the fork, so that the child has only system
 * calls left to make. Standard output goes to a file, which is read back after the child has
 * ended, while a thread drains standard error during the run. If the pipe or the fork fails, the
 * caller gets a Result whose status is still -1.
 */
#include "runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace faults {

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

static std::vector<std::string> child_environment(const Launch &launch)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        // rfind from position 0 can match only at the start, so this tests a prefix: TEXTALK_WAV=x
        // is dropped, MY_TEXTALK_=x is kept.
        if (entry.rfind("TEXTALK_", 0) == 0 || entry.rfind("ULTRASND=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    for (const auto &[name, value] : launch.env) {
        // Erasing first leaves one entry per name, the last value given; the "=" keeps a change to
        // PATH from removing PATHEXT.
        std::erase_if(env, [&](const std::string &e) { return e.rfind(name + "=", 0) == 0; });
        if (value)
            env.push_back(name + "=" + *value);
    }
    return env;
}

Result run(const fs::path &program, const fs::path &dir, const Launch &launch)
{
    const fs::path out_path = launch.stdout_path.empty() ? dir / ".stdout" : launch.stdout_path;
    std::vector<std::string> env = child_environment(launch);
    // The pointers lead into the strings of env, which must stay unchanged until execve has used
    // them.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Standard error through a pipe, so that a file size limit leaves the
    // messages whole.
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0)
        return Result{};
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int in = open(launch.stdin_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err_pipe[1], 2);
        // As a shell starts a job: default actions, nothing blocked, even
        // when the tests themselves run with SIGINT ignored.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // An ignored signal stays ignored across execve, so a write past the limit fails with
        // EFBIG instead of killing the program.
        if (launch.file_size_limit) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held this end open, the reader would never see the end of the pipe.
    close(err_pipe[1]);
    Result r;
    std::thread err_reader([&r, fd = err_pipe[0]] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                r.err.append(buf, static_cast<std::size_t>(n));
        close(fd);
    });
    if (pid < 0) {
        err_reader.join();
        return r;
    }
    // This runs before the deadline is set, so the time it takes is not counted against the
    // timeout.
    if (launch.while_running)
        launch.while_running(pid);

    const auto deadline = std::chrono::steady_clock::now() + launch.timeout;
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            // The killed child is still reaped, so a timeout also reports SIGKILL as the signal.
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    err_reader.join();
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    if (launch.stdout_path.empty())
        r.out = slurp(out_path);
    return r;
}

}  // namespace faults
