// The password typed on the terminal, as getpass() reads it, with the echo
// given back however the reading ends.

#include "cli/TerminalPassword.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/util/Descriptor.h"
#include "core/util/SecureWipe.h"

namespace {

// What the handlers need; set only while the echo is off.
int g_terminal = -1;
// The settings as found. They are global because a handler is given nothing but the signal number.
struct termios g_typed {};
// The same settings without echo, kept so that the handler can hide the typing again after a stop.
struct termios g_hidden {};

// Signals that would end or stop the program with the echo still off. g_previous[i] belongs to
// kRestoring[i], so both are walked by one index.
constexpr int kRestoring[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
struct sigaction g_previous[sizeof kRestoring / sizeof kRestoring[0]];

/// Safe in a signal handler too.
void WriteText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Any other error gives up quietly, since a signal handler has nobody to report to.
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Declared ahead because GiveEchoBack and Install refer to each other.
void Install(int signal, struct sigaction* previous);

// Restores the terminal, then lets the signal do what it would have done without this handler.
// After a stop the program comes back here and hides the echo again; for the other signals the
// earlier disposition is put back and the signal raised anew. Only calls allowed in a signal
// handler may be added.
void GiveEchoBack(int signal) {
    // The handler can run between a failed call and the reading of its errno, so the value is put
    // back at the end.
    const int saved = errno;
    ::tcsetattr(g_terminal, TCSANOW, &g_typed);
    if (signal == SIGTSTP) {
        // Stopped with the echo on, as the shell expects; hidden again on SIGCONT.
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        ::sigaction(SIGTSTP, &stop, nullptr);
        // SIGTSTP is blocked while its own handler runs, so the raise only leaves it pending.
        // Unblocking it delivers it and the program stops there; once continued, it is blocked
        // again before the handler goes back in.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGTSTP);
        ::raise(SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::sigprocmask(SIG_BLOCK, &only, nullptr);
        // Null, because g_previous must keep the disposition from before the reading, not the
        // default set above.
        Install(SIGTSTP, nullptr);
        ::tcsetattr(g_terminal, TCSANOW, &g_hidden);
    } else {
        WriteText(g_terminal, "\n");
        // The disposition the program had, taken when the handler returns.
        for (std::size_t i = 0; i < sizeof kRestoring / sizeof kRestoring[0]; ++i) {
            if (kRestoring[i] == signal) {
                ::sigaction(signal, &g_previous[i], nullptr);
            }
        }
        ::raise(signal);
    }
    errno = saved;
}

void Install(int signal, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = GiveEchoBack;
    // A read cut short by a stop resumes after SIGCONT.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, previous);
}

/// The echo off for the length of its scope, and the handlers that give it back.
class HiddenEcho {
public:
    // The order matters: the settings and the descriptor are stored before a handler can need
    // them, and the handlers are in place before the echo goes off. If the settings cannot be
    // read, g_terminal stays -1 and the destructor does nothing.
    explicit HiddenEcho(int fd) {
        if (::tcgetattr(fd, &g_typed) != 0) {
            return;
        }
        g_hidden = g_typed;
        // ECHONL goes too, as it would echo the line end even without ECHO. Line editing and the
        // interrupt key are left on.
        g_hidden.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        g_terminal = fd;
        for (std::size_t i = 0; i < sizeof kRestoring / sizeof kRestoring[0]; ++i) {
            Install(kRestoring[i], &g_previous[i]);
            // An ignored signal (nohup's SIGHUP) stays ignored and ends nothing.
            if (g_previous[i].sa_handler == SIG_IGN) {
                ::sigaction(kRestoring[i], &g_previous[i], nullptr);
            }
        }
        // TCSAFLUSH also drops what was typed before the echo went off.
        m_hidden = ::tcsetattr(fd, TCSAFLUSH, &g_hidden) == 0;
    }
    // Undoes the constructor in reverse: the echo first, while the handlers still guard it, and
    // g_terminal last, since they use it. The flush drops unread input, such as the rest of a line
    // that was too long.
    ~HiddenEcho() {
        if (g_terminal < 0) {
            return;
        }
        ::tcsetattr(g_terminal, TCSAFLUSH, &g_typed);
        for (std::size_t i = 0; i < sizeof kRestoring / sizeof kRestoring[0]; ++i) {
            ::sigaction(kRestoring[i], &g_previous[i], nullptr);
        }
        g_terminal = -1;
    }
    HiddenEcho(const HiddenEcho&) = delete;
    HiddenEcho& operator=(const HiddenEcho&) = delete;

    bool Hidden() const { return m_hidden; }

private:
    bool m_hidden = false;
};

}  // namespace

TerminalPassword ReadPasswordFromTerminal(const char* prompt, std::size_t maxBytes) {
    TerminalPassword result;
    if (::isatty(STDIN_FILENO) == 0) {
        return result;
    }
    // Declared outside the block below, so it outlives HiddenEcho, whose destructor still uses the
    // descriptor.
    const Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    const int in = tty.Get() >= 0 ? tty.Get() : STDIN_FILENO;
    const int out = tty.Get() >= 0 ? tty.Get() : STDERR_FILENO;
    {
        const HiddenEcho hidden(in);
        if (!hidden.Hidden()) {
            result.outcome = TerminalPassword::Outcome::kFailed;
            result.error =
                std::string("cannot turn the terminal's echo off: ") + std::strerror(errno);
            return result;
        }
        WriteText(out, prompt);
        result.outcome = TerminalPassword::Outcome::kRead;
        char c = 0;
        for (;;) {
            // One byte at a time, so no larger buffer ever holds the password.
            const ssize_t n = ::read(in, &c, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result.outcome = TerminalPassword::Outcome::kFailed;
                result.error = std::string("cannot read the terminal: ") + std::strerror(errno);
                break;
            }
            // End of input closes the line as a line end does, so it can give an empty password
            // with kRead.
            if (n == 0 || c == '\n') {
                break;
            }
            // Tested before appending, so a line of exactly maxBytes passes: with 4, "abcd" is
            // read and "abcde" fails at the "e".
            if (result.line.size() == maxBytes) {
                result.outcome = TerminalPassword::Outcome::kTooLong;
                break;
            }
            AppendWiping(result.line, std::string_view(&c, 1));
        }
        SecureWipe(&c, sizeof c);
    }
    // The line end typed was not echoed.
    WriteText(out, "\n");
    // A partly read password is not handed to the caller.
    if (result.outcome != TerminalPassword::Outcome::kRead) {
        SecureWipe(result.line);
    }
    return result;
}
