#include "core/util/PrivateProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

pid_t g_started = 0;

// What a sender means for the program. The terminal's signals go to the
// whole process group, the fork's too, so only those sent by a process are
// passed on: the terminal's would otherwise arrive twice.
constexpr int kPassedOn[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGTERM, SIGUSR1, SIGUSR2,
                             SIGALRM, SIGCONT, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU};

bool IsStop(int signal) {
    return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

/// Delivers `signal` to this process with its current disposition, as if it
/// had not been blocked.
void Take(int signal) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
}

[[noreturn]] void EndAs(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(signal, &fallback, nullptr);
        Take(signal);
        ::_exit(128 + signal);  // not fatal here after all
    }
    ::_exit(WEXITSTATUS(status));
}

[[noreturn]] void WaitFor(pid_t worker, const sigset_t& waited) {
    // What came before the fork existed was meant for it, from wherever.
    bool beforeFork = true;
    for (;;) {
        siginfo_t info{};
        int signal = 0;
        if (beforeFork) {
            const timespec noWait{};
            signal = ::sigtimedwait(&waited, &info, &noWait);
            if (signal < 0 && errno == EAGAIN) {
                beforeFork = false;
                continue;
            }
        } else {
            signal = ::sigwaitinfo(&waited, &info);
        }
        if (signal < 0) {
            continue;
        }
        if (signal == SIGCHLD) {
            int status = 0;
            if (::waitpid(worker, &status, WNOHANG) == worker) {
                EndAs(status);
            }
            continue;
        }
        if (beforeFork || info.si_code != SI_KERNEL) {
            ::kill(worker, signal);
        }
        if (IsStop(signal)) {
            // Stopped with it, so that the shell sees the job stop.
            Take(signal);
        }
    }
}

}  // namespace

Status ContinueInPrivateProcess() {
    // A fork has the memory flags of its parent, and new pages: undumpable
    // from its first instant.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (const int signal : kPassedOn) {
        sigaddset(&waited, signal);
    }
    sigset_t original;
    ::sigprocmask(SIG_BLOCK, &waited, &original);
    // A starter that ignores SIGCHLD would have the fork reaped unseen.
    struct sigaction reaped {};
    reaped.sa_handler = SIG_DFL;
    struct sigaction inherited {};
    ::sigaction(SIGCHLD, &reaped, &inherited);

    const pid_t started = ::getpid();
    const pid_t worker = ::fork();
    if (worker < 0) {
        const int error = errno;
        ::sigaction(SIGCHLD, &inherited, nullptr);
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        return Status::Failure(std::string("cannot start: ") + std::strerror(error));
    }
    if (worker == 0) {
        // Killed with the started process, as the program was before.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (::getppid() != started) {
            ::raise(SIGKILL);
        }
        g_started = started;
        ::sigaction(SIGCHLD, &inherited, nullptr);
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        return Status::Ok();
    }
    // The fork holds the descriptors: a pipe it closes is closed.
    ::close_range(0, ~0U, 0);
    WaitFor(worker, waited);
}

pid_t StartedProcess() {
    return g_started != 0 ? g_started : ::getpid();
}
