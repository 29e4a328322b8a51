// Terminating signals while the card may sound. They are blocked in every
// thread and taken by one thread with sigwait, which asks the card to stop
// and then ends the process by the same signal with its default action, so
// that the parent sees the usual status.
//
// SIGPIPE is the one that comes to the thread whose write found the pipe's
// reader gone, not to the process; a blocked one would stay with that
// thread. So the program's own thread takes SIGPIPE with a handler that
// hands it on to the signal thread.
#include "speech/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "ultra/ultra.h"

namespace {

// The signals that end the program this way.
constexpr int terminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// A signal that the program was started with ignored (a background job of a
// shell, nohup) stays ignored.
const sigset_t &terminating_signals()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : terminating) {
            struct sigaction now;
            if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
                sigaddset(&s, sig);
        }
        return s;
    }();
    return set;
}

bool any_terminating()
{
    for (int sig : terminating)
        if (sigismember(&terminating_signals(), sig))
            return true;
    return false;
}

// Ends the process by `sig` with its default action.
[[noreturn]] void end_by(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void signal_thread()
{
    int sig = 0;
    while (sigwait(&terminating_signals(), &sig) != 0) {
    }
    card_abort_on_signal();
    end_by(sig);
}

sigset_t blocked_before_hold;
bool held = false;
pthread_t watcher;

void pass_sigpipe_on(int)
{
    int saved = errno;
    pthread_kill(watcher, SIGPIPE);
    errno = saved;
}

}  // namespace

void hold_terminating_signals(void)
{
    if (held)
        return;
    pthread_sigmask(SIG_BLOCK, &terminating_signals(), &blocked_before_hold);
    held = true;
}

int watch_terminating_signals(void)
{
    static bool watching = false;
    if (watching || !any_terminating())
        return 0;
    try {
        std::thread thread(signal_thread);
        watcher = thread.native_handle();
        thread.detach();
    } catch (const std::system_error &e) {
        return e.code().value() ? e.code().value() : EAGAIN;
    } catch (const std::bad_alloc &) {
        return ENOMEM;  // not even the thread's own state could be made
    }
    watching = true;
    if (sigismember(&terminating_signals(), SIGPIPE)) {
        struct sigaction pass {};
        pass.sa_handler = pass_sigpipe_on;
        sigemptyset(&pass.sa_mask);
        sigaction(SIGPIPE, &pass, nullptr);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    }
    return 0;
}

void release_terminating_signals(void)
{
    if (!held)
        return;
    pthread_sigmask(SIG_SETMASK, &blocked_before_hold, nullptr);
    held = false;
}
