// Terminating signals while the card may sound. They are blocked in every
// thread and taken by one thread with sigwait, which asks the card to stop
// and then ends the process by the same signal with its default action, so
// that the parent sees the usual status.
#include "parse/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "ultra/ultra.h"

namespace {

// The signals that end the program this way.
constexpr int terminating[] = {SIGINT, SIGTERM};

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

void signal_thread()
{
    int sig = 0;
    while (sigwait(&terminating_signals(), &sig) != 0) {
    }
    card_abort_on_signal();
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

sigset_t blocked_before_hold;

}  // namespace

void hold_terminating_signals(void)
{
    pthread_sigmask(SIG_BLOCK, &terminating_signals(), &blocked_before_hold);
}

void watch_terminating_signals(void)
{
    static std::once_flag once;
    if (any_terminating())
        std::call_once(once, [] { std::thread(signal_thread).detach(); });
}

void release_terminating_signals(void)
{
    pthread_sigmask(SIG_SETMASK, &blocked_before_hold, nullptr);
}
