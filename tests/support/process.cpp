/*
 * Starts a program with fork and execve, serves its standard streams from threads, and gathers
 * what it wrote and how it ended into a Result. run prepares the argument and environment arrays
 * before the fork, because start may not allocate between fork and exec. While the child runs, the
 * caller's hook sees it through Child, which reads the output so far from state shared with a
 * reader thread under a mutex. The child is reaped first, then the threads are joined, and only
 * then is the output moved into the Result.
 */
#include "process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>


extern char **environ;

namespace support {

const fs::path textalk_program = TEXTALK_BINARY;

// The filesystem calls throw on failure, and copy_file also when the target exists, so each layout
// needs a `bin` without an earlier copy. Leaving a name out of `modules` gives an installation
// that lacks that module.
fs::path install_program(const fs::path &bin, const std::vector<std::string> &modules)
{
    const fs::path program = bin / textalk_program.filename();
    const fs::path module_folder = bin / TEXTALK_MODULE_RELATIVE;
    fs::create_directories(module_folder);
    fs::copy_file(textalk_program, program);
    for (const std::string &module : modules)
        fs::copy_file(textalk_program.parent_path() / module, module_folder / module);
    return program;
}

// `lock` guards `out`, which a reader thread extends while Child::out copies it. The object lives
// on run's stack, so a Child must not be kept after the hook returns.
struct Child::Shared {
    mutable std::mutex lock;
    std::string out;
};

// The leading :: picks the system call; a plain kill would find this member.
void Child::kill(int sig) const { ::kill(pid_, sig); }

std::string Child::out() const
{
    std::lock_guard<std::mutex> hold(shared_.lock);
    return shared_.out;
}

namespace {

std::vector<std::string> child_environment(const Env &changes)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("TEXTALK_") || entry.starts_with("ULTRASND="))
            continue;
        env.push_back(entry);
    }
    // Added before the changes are applied, so that a test can replace or remove it like any other
    // variable.
    env.push_back("TEXTALK_DEVICE=none");
    for (const auto &change : changes) {
        // The "=" keeps a change to TEXTALK_WAV from also removing a longer name such as
        // TEXTALK_WAVE. Erasing before adding leaves one entry a name, and the last change to a
        // name wins.
        const std::string prefix = change.first + "=";
        std::erase_if(env, [&prefix](const std::string &e) { return e.starts_with(prefix); });
        if (change.second)
            env.push_back(prefix + *change.second);
    }
    return env;
}

// The pointers lead into `strings` itself, which must outlive them and stay unchanged. The null
// pointer at the end is how execve finds the end of the array.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Reads `fd` to its end into `into`, under `lock` when one is given.
void drain(int fd, std::string &into, std::mutex *lock)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (lock) {
            // Held for the append alone. Held across read, it would block Child::out for as long
            // as the child is silent.
            std::lock_guard<std::mutex> hold(*lock);
            into.append(buf, static_cast<std::size_t>(n));
        } else {
            into.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void start(const Launch &launch, const char *cwd, int in, int out, int err, char *const argv[],
                        char *const envp[])
{
    // Setup failures have statuses of their own: 126 for the folder or a stream that did not open,
    // 125 for the powers, 127 for the exec.
    if (*cwd && chdir(cwd) != 0)
        _exit(126);
    if (in < 0 || out < 0)
        _exit(126);
    // Copies made by dup2 lose the close-on-exec flag, so 0, 1 and 2 outlive execve while the
    // descriptors they came from close by themselves.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (launch.close_stdin)
        close(0);
    if (launch.close_stdout)
        close(1);
    // Default actions and nothing blocked, even when the tests themselves
    // run with signals ignored or blocked.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Has to follow the loop above, which would set SIGXFSZ back to its default and let the signal
    // end the program.
    if (launch.file_size_limit) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.address_space_limit) {
        const rlimit limit{*launch.address_space_limit, *launch.address_space_limit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (launch.obey_file_modes && geteuid() == 0) {
        // Dropped from the bounding set, the powers are not given back when
        // root executes the program.
        if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
            prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
            _exit(125);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

Result run(const fs::path &program, const Launch &launch)
{
    std::vector<std::string> env = child_environment(launch.env);
    std::vector<char *> envp = pointers(env);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::vector<char *> argv = pointers(args);
    const std::string cwd = launch.cwd.string();

    Result r;
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    int in = -1, out = -1;
    if (launch.stdin_file) {
        in = open(launch.stdin_file->c_str(), O_RDONLY | O_CLOEXEC);
    } else if (pipe2(in_pipe, O_CLOEXEC) == 0) {
        in = in_pipe[0];
    }
    if (launch.stdout_file) {
        // `stdout_keep` wins over `stdout_append`. O_CREAT applies in all three cases, so a
        // missing file is made.
        const int how = launch.stdout_keep ? O_RDWR : O_WRONLY | (launch.stdout_append ? O_APPEND : O_TRUNC);
        out = open(launch.stdout_file->c_str(), how | O_CREAT | O_CLOEXEC, 0644);
    } else if (pipe2(out_pipe, O_CLOEXEC) == 0) {
        out = out_pipe[1];
    }
    // Standard error through a pipe, so that a file size limit leaves the
    // messages whole.
    if (pipe2(err_pipe, O_CLOEXEC) != 0)
        return r;

    const pid_t pid = fork();
    if (pid == 0)
        start(launch, cwd.c_str(), in, out, err_pipe[1], argv.data(), envp.data());

    // The parent keeps only its ends of the pipes.
    for (int fd : {in, out, err_pipe[1]})
        if (fd >= 0)
            close(fd);
    if (pid < 0) {
        for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]})
            if (fd >= 0)
                close(fd);
        return r;
    }

    Child::Shared shared;
    // The readers start before any input is written. If nobody emptied the pipes, a child with
    // much output would block on a full one, stop reading its input, and both sides would wait.
    // Standard error needs no lock, as it is looked at only after the join.
    std::thread err_reader(drain, err_pipe[0], std::ref(r.err), nullptr);
    std::thread out_reader;
    if (out_pipe[0] >= 0)
        out_reader = std::thread(drain, out_pipe[0], std::ref(shared.out), &shared.lock);
    std::thread writer;
    if (in_pipe[1] >= 0) {
        // Writes to a child that has gone fail with EPIPE instead of ending the test.
        signal(SIGPIPE, SIG_IGN);
        // `input` is held by reference, which works because the thread is joined before run
        // returns. Empty input closes the pipe at once, so the child meets end of file.
        writer = std::thread([fd = in_pipe[1], &input = launch.input, keep = launch.keep_stdin_open] {
            for (std::size_t sent = 0; sent < input.size();) {
                const ssize_t n = write(fd, input.data() + sent, input.size() - sent);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            if (!keep)
                close(fd);
        });
    }

    Child child(pid, shared);
    if (launch.while_running)
        launch.while_running(child);

    // Counted from the return of the hook, so the time spent in it is not part of the limit.
    const auto deadline = std::chrono::steady_clock::now() + launch.timeout;
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.timed_out = true;
            ::kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // With the child gone and the parent's copy of the read end closed, a write still blocked on a
    // full pipe fails, so the join can finish.
    if (writer.joinable()) {
        writer.join();
        if (launch.keep_stdin_open)
            close(in_pipe[1]);
    }
    // A reader ends when the last write end is closed, so after the joins the output is complete
    // and can be moved without the lock.
    err_reader.join();
    if (out_reader.joinable())
        out_reader.join();
    r.out = std::move(shared.out);
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    return r;
}

Result run(const std::vector<std::string> &args, const std::string &input, const Env &env, const fs::path &cwd)
{
    Launch launch;
    launch.args = args;
    launch.input = input;
    launch.env = env;
    launch.cwd = cwd;
    return run(launch);
}

bool wait_until(const std::function<bool()> &ready, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // zero.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace support
