// Runs the real program as a user starts it and closes its window the way
// the window manager's close box and Alt-F4 do: with WM_DELETE_WINDOW.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/EarlyWatcher.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using testsupport::ExecStrings;
using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// The program started with extra environment and arguments, its output
/// going to a file; killed at the end if it is still running.
class Program {
public:
    /// `launcher`, when given, runs the program (setpriv, to start it as
    /// another user).
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outputFile, const std::vector<std::string>& launcher = {}) {
        const ExecStrings envp(testsupport::EnvironmentWith(env));
        std::vector<std::string> argStrings = launcher;
        argStrings.push_back(QUORELL_EXECUTABLE);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        const ExecStrings argv(std::move(argStrings));

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        m_started =
            posix_spawn(&m_pid, argv.Data()[0], &actions, nullptr, argv.Data(), envp.Data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Program() {
        if (m_started && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_started; }
    pid_t Pid() const { return m_pid; }

    bool Running() {
        if (m_reaped) {
            return false;
        }
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
            m_reaped = true;
        }
        return !m_reaped;
    }

    /// Waits for the program to end; its wait status, or -1 on timeout.
    int WaitForExit(double seconds) {
        const auto deadline = After(seconds);
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        while (Running()) {
            if (RemainingMs(deadline) == 0) {
                break;
            }
            if (fd >= 0) {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, RemainingMs(deadline));
            } else {
                usleep(10000);  // no pidfd: nothing to wait on but time
            }
        }
        if (fd >= 0) {
            close(fd);
        }
        return m_reaped ? m_status : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_started = false;
    bool m_reaped = false;
    int m_status = 0;
};

/// A connection of the test's own to the X server.
class XConnection {
public:
    XConnection() : m_display(XOpenDisplay(nullptr)) {}
    ~XConnection() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    Display* Get() const { return m_display; }

    /// The top-level window titled "Quorell" that belongs to `pid`, waiting
    /// for it to be mapped; 0 when it does not come.
    template <typename Started>
    Window WaitForWindow(Started& program, double seconds) {
        const Window root = DefaultRootWindow(m_display);
        XSelectInput(m_display, root, SubstructureNotifyMask);
        const auto deadline = After(seconds);
        for (;;) {
            if (const Window w = Find(program.Pid())) {
                return w;
            }
            if (!program.Running() || RemainingMs(deadline) == 0) {
                return 0;
            }
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            poll(&p, 1, std::min(RemainingMs(deadline), 200));
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
            }
        }
    }

    /// What the window manager sends for the close box and Alt-F4.
    void RequestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    /// Under a window manager the window is a child of the manager's frame,
    /// so the search goes down from the root.
    Window Find(pid_t pid, Window under = 0, int depth = 0) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        if (XQueryTree(m_display, under != 0 ? under : DefaultRootWindow(m_display), &root, &parent,
                       &children, &count)) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                if (PidOf(children[i], pidAtom) == pid && IsMappedQuorell(children[i])) {
                    found = children[i];
                } else if (depth < 3) {
                    found = Find(pid, children[i], depth + 1);
                }
            }
            XFree(children);
        }
        return found;
    }

    long PidOf(Window window, Atom pidAtom) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            if (items == 1) {
                pid = *reinterpret_cast<long*>(data);
            }
            XFree(data);
        }
        return pid;
    }

    bool IsMappedQuorell(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) ||
            attributes.map_state != IsViewable) {
            return false;
        }
        char* name = nullptr;
        const bool match = XFetchName(m_display, window, &name) && name != nullptr &&
                           std::strcmp(name, "Quorell") == 0;
        if (name != nullptr) {
            XFree(name);
        }
        return match;
    }

    Display* m_display;
};

struct StartCase {
    const char* name;
    std::vector<std::string> args;
};

class ProgramRun : public testing::TestWithParam<StartCase> {};

TEST_P(ProgramRun, ClosingTheWindowEndsTheProgramCleanly) {
    testsupport::TempDir dir;
    const std::string configHome = dir.File("fresh/config");
    const std::string output = dir.File("output.txt");
    XConnection x;
    ASSERT_NE(x.Get(), nullptr) << "no display";

    Program program(GetParam().args, {"XDG_CONFIG_HOME=" + configHome, "HOME=" + dir.File("home")},
                    output);
    ASSERT_TRUE(program.Started());
    const Window window = x.WaitForWindow(program, 30);
    ASSERT_NE(window, 0u) << testsupport::ReadFile(output);

    // The first start has made the per-user settings file and its folder.
    struct stat st {};
    EXPECT_EQ(stat((configHome + "/Quorell.conf").c_str(), &st), 0);
    EXPECT_EQ(stat(configHome.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    x.RequestClose(window);
    const int status = program.WaitForExit(30);
    ASSERT_NE(status, -1) << "still running after the close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    const std::string log = testsupport::ReadFile(output);
    // Nor any complaint of the toolkit's: a start with or without a window
    // manager is a clean one.
    for (const char* report :
         {"AddressSanitizer", "LeakSanitizer", "runtime error", "-WARNING **", "-CRITICAL **"}) {
        EXPECT_EQ(log.find(report), std::string::npos) << log;
    }
}

// Root reads any process; the check runs as an ordinary user, the program
// and its peers alike.
constexpr uid_t kPeerUser = 12345;

/// Runs `command` as the peer user when this test runs as root.
std::vector<std::string> AsPeer(std::vector<std::string> command) {
    if (geteuid() != 0) {
        return command;
    }
    const std::string id = std::to_string(kPeerUser);
    std::vector<std::string> line = {"/usr/bin/setpriv", "--reuid", id,
                                     "--regid",          id,        "--clear-groups"};
    line.insert(line.end(), command.begin(), command.end());
    return line;
}

/// Whether another process of the same user can read the memory-backed
/// /proc files of `pid`, as a debugger or a memory scraper would.
bool ReadableByPeer(pid_t pid) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kPeerUser) != 0 || setuid(kPeerUser) != 0)) {
            _exit(2);
        }
        const std::string path = "/proc/" + std::to_string(pid) + "/environ";
        const int fd = open(path.c_str(), O_RDONLY);
        char byte = 0;
        _exit(fd >= 0 && read(fd, &byte, 1) == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "cannot become the peer user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The environment of a window run as the peer user (when the test is root),
/// with the display's cookie and folders of its own in `dir`.
std::vector<std::string> PeerEnvironment(const testsupport::TempDir& dir) {
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.File("config"),
                                    "HOME=" + dir.File("home")};
    if (geteuid() == 0) {
        EXPECT_EQ(chown(dir.Path().c_str(), kPeerUser, kPeerUser), 0);
        if (const char* cookie = std::getenv("XAUTHORITY")) {
            const std::string copy = dir.File("Xauthority");
            testsupport::WriteFile(copy, testsupport::ReadFile(cookie));
            EXPECT_EQ(chown(copy.c_str(), kPeerUser, kPeerUser), 0);
            env.push_back("XAUTHORITY=" + copy);
        }
    }
    return env;
}

TEST(ProgramMemory, OtherProcessesOfTheUserCannotReadTheWindow) {
    testsupport::TempDir dir;
    XConnection x;
    ASSERT_NE(x.Get(), nullptr) << "no display";
    Program program({}, PeerEnvironment(dir), dir.File("output.txt"), AsPeer({}));
    ASSERT_TRUE(program.Started());
    ASSERT_NE(x.WaitForWindow(program, 30), 0u) << testsupport::ReadFile(dir.File("output.txt"));

    // The witness: an ordinary program of the same user is readable, so a
    // refusal below is the window's own doing.
    pid_t ordinary = -1;
    const ExecStrings sleepArgs(AsPeer({"/bin/sleep", "60"}));
    ASSERT_EQ(
        posix_spawn(&ordinary, sleepArgs.Data()[0], nullptr, nullptr, sleepArgs.Data(), environ),
        0);
    EXPECT_TRUE(testsupport::WaitUntilItRuns(ordinary, "sleep", 30)) << "past setpriv's exec";
    const bool ordinaryReadable = ReadableByPeer(ordinary);
    kill(ordinary, SIGKILL);
    waitpid(ordinary, nullptr, 0);
    EXPECT_TRUE(ordinaryReadable);
    EXPECT_FALSE(ReadableByPeer(program.Pid()));
}

// A watcher that opens the memory of the started window while the loader
// runs, before main() makes it undumpable: what it opened is not the process
// that shows the window and holds what is typed, which it cannot open.
TEST(ProgramMemory, MemoryOpenedBeforeMainIsNotTheWindows) {
    static_assert(kPeerUser == testsupport::kOrdinaryUser);
    testsupport::TempDir dir;
    XConnection x;
    ASSERT_NE(x.Get(), nullptr) << "no display";
    testsupport::HeldProgram program({QUORELL_EXECUTABLE}, {true, false, PeerEnvironment(dir)});
    ASSERT_TRUE(program.Started()) << program.Failure();
    testsupport::EarlyWatcher watcher(program.Pid());
    ASSERT_TRUE(watcher.Opened()) << "the watcher could not open the window before main()";
    program.Continue();
    ASSERT_NE(x.WaitForWindow(program, 30), 0u);
    const testsupport::EarlyRead read = watcher.Read();
    EXPECT_GT(read.memory.size(), 0u) << "the descriptor reads a live process";
    EXPECT_EQ(read.children, 1) << "the window is shown by a process of its own";
    EXPECT_EQ(read.childrenOpened, 0) << "the window's process was opened";
}

INSTANTIATE_TEST_SUITE_P(Arguments, ProgramRun,
                         testing::Values(StartCase{"None", {}},
                                         // Arguments are ignored, not parsed.
                                         StartCase{"Ignored", {"--no-such-option", "file.png"}}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return info.param.name;
                         });

}  // namespace
