// quorell-cli against a watcher of the same user that opens its memory
// while the loader runs, before main() can make the process undumpable, and
// reads through that descriptor once the passwords exist; and the started
// process as scripts and shells see it: its exit status, its signals, its
// stops.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "support/EarlyWatcher.h"
#include "support/TestSupport.h"

namespace {

using testsupport::EarlyRead;
using testsupport::EarlyWatcher;
using testsupport::HeldProgram;
using testsupport::Lines;
using testsupport::TempDir;

/// The passwords of a record whose names and thumbprints hold no comma:
/// each line's third field, unquoted.
std::vector<std::string> RecordedPasswords(const std::string& record) {
    std::vector<std::string> passwords;
    const std::vector<std::string> lines = Lines(record);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string field = lines[i].substr(lines[i].find(',', lines[i].find(',') + 1) + 1);
        if (field.size() >= 2 && field.front() == '"') {
            field = field.substr(1, field.size() - 2);
            for (std::size_t at = field.find("\"\""); at != std::string::npos;
                 at = field.find("\"\"", at + 1)) {
                field.erase(at, 1);
            }
        }
        passwords.push_back(field);
    }
    return passwords;
}

struct EarlyCase {
    const char* name;
    std::vector<std::string> argv;  // "DIR" stands for a folder the program may write
    std::string input;
    std::function<void(const TempDir& dir)> setup;
    /// The secrets, from its output and the folder once it has ended.
    std::function<std::vector<std::string>(const std::string& output, const TempDir& dir)> secrets;
    bool readable;  // the witness: an ordinary program's memory is read
};

void PrintTo(const EarlyCase& c, std::ostream* os) {
    *os << c.name;
}

class CliPrivateProcess : public testing::TestWithParam<EarlyCase> {};

TEST_P(CliPrivateProcess, MemoryOpenedBeforeMainShowsNoSecret) {
    const EarlyCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    if (c.setup) {
        c.setup(dir);
    }
    std::vector<std::string> argv;
    for (const std::string& a : c.argv) {
        argv.push_back(a.rfind("DIR", 0) == 0 ? dir.Path().string() + a.substr(3) : a);
    }
    HeldProgram program(argv);
    ASSERT_TRUE(program.Started()) << program.Failure();
    EarlyWatcher watcher(program.Pid());
    ASSERT_TRUE(watcher.Opened()) << "the watcher could not open the program before main()";
    program.Write(c.input);
    program.CloseInput();
    program.Continue();
    // Its output fills the pipe: it waits there with the secrets made.
    ASSERT_TRUE(program.WaitForOutput(60));
    const EarlyRead read = watcher.Read();
    const std::string output = program.Finish();
    ASSERT_TRUE(WIFEXITED(program.WaitStatus()) && WEXITSTATUS(program.WaitStatus()) == 0)
        << "wait status " << program.WaitStatus();
    const std::vector<std::string> secrets = c.secrets(output, dir);
    ASSERT_GE(secrets.size(), 20u);
    for (const std::string& secret : secrets) {
        ASSERT_GE(secret.size(), 20u) << "too short to stand for itself";
    }
    // The descriptor still reads a live process: what it reads is no secret.
    EXPECT_GT(read.memory.size(), 0u);
    const int found = testsupport::CountFound(read.memory, secrets);
    if (c.readable) {
        EXPECT_GT(found, 0) << "the watcher does not read what it opened";
    } else {
        EXPECT_EQ(found, 0) << found << " of " << secrets.size()
                            << " secrets read through a descriptor opened before main()";
        EXPECT_EQ(read.children, 1) << "the work is done by a process of its own";
        EXPECT_EQ(read.childrenOpened, 0) << "the process doing the work was opened";
    }
}

std::string WitnessInput() {
    std::string input;
    for (int i = 0; i < 400; ++i) {
        input += "witness-line-" + std::to_string(10000 + i) + "-Kp2Wm9Rt4YbQxZv7\n";
    }
    return input;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CliPrivateProcess,
    testing::Values(
        EarlyCase{"AnOrdinaryProgram",
                  {"/bin/cat"},
                  WitnessInput(),
                  nullptr,
                  [](const std::string& output, const TempDir&) { return Lines(output); },
                  true},
        EarlyCase{"Generate",
                  {QUORELL_CLI, "generate", "--count", "2000", "--length", "40"},
                  "",
                  nullptr,
                  [](const std::string& output, const TempDir&) { return Lines(output); },
                  false},
        EarlyCase{"Sheet",
                  {QUORELL_CLI, "sheet", "--length", "24", "--record", "DIR/rec.csv", "DIR/dev.csv",
                   "-o", "-"},
                  "",
                  [](const TempDir& dir) {
                      std::string manifest = "name,certificate,password\n";
                      for (int i = 0; i < 40; ++i) {
                          manifest += "door-" + std::to_string(i) +
                                      "," QUORELL_FIXTURES_DIR "/crypto/rsa-cert.pem,\n";
                      }
                      testsupport::WriteFile(dir.File("dev.csv"), manifest);
                  },
                  [](const std::string&, const TempDir& dir) {
                      return RecordedPasswords(testsupport::ReadFile(dir.File("rec.csv")));
                  },
                  false}),
    [](const testing::TestParamInfo<EarlyCase>& info) { return info.param.name; });

/// Whether `pid` ends within `seconds`, whoever's child it is.
bool Ends(pid_t pid, double seconds) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return errno == ESRCH;
    }
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
    ::close(fd);
    return ended;
}

/// The state letter of `pid` in /proc (R, S, T, Z...).
char StateOf(pid_t pid) {
    const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

/// The state of `pid` once it is `wanted`, or the last one seen after
/// `seconds`: a forwarded signal reaches the work a moment after the program.
char StateOnceItIs(pid_t pid, char wanted, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char state = StateOf(pid);
    while (state != wanted && std::chrono::steady_clock::now() < end) {
        ::usleep(10000);
        state = StateOf(pid);
    }
    return state;
}

struct SignalCase {
    const char* name;
    int signal;
    bool toGroup;  // kill(-pgid), as `kill -- -PGID` or a session's end sends it
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class CliStartedProcess : public testing::TestWithParam<SignalCase> {};

/// quorell-cli generate, its work waiting on a full pipe; the pid of the work.
pid_t WaitingWork(HeldProgram& program) {
    EXPECT_TRUE(program.Started()) << program.Failure();
    EXPECT_TRUE(program.WaitForOutput(60));
    const std::vector<pid_t> children = testsupport::ChildrenOf(program.Pid());
    return children.size() == 1 ? children.front() : program.Pid();
}

TEST_P(CliStartedProcess, EndsByTheSignalItIsSent) {
    const SignalCase& c = GetParam();
    HeldProgram program({QUORELL_CLI, "generate", "--count", "5000"}, {false, true, {}});
    const pid_t work = WaitingWork(program);
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, work, 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::kill(c.toGroup ? -program.Pid() : program.Pid(), c.signal), 0);
    ASSERT_TRUE(program.WaitForChange(30)) << "still running";
    EXPECT_TRUE(WIFSIGNALED(program.WaitStatus()) && WTERMSIG(program.WaitStatus()) == c.signal)
        << "wait status " << program.WaitStatus();
    EXPECT_FALSE(WCOREDUMP(program.WaitStatus()));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 30000), 1) << "the work outlives the program";
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliStartedProcess,
    testing::Values(SignalCase{"Term", SIGTERM, false}, SignalCase{"Interrupt", SIGINT, false},
                    SignalCase{"HangUp", SIGHUP, false}, SignalCase{"Quit", SIGQUIT, false},
                    SignalCase{"User1", SIGUSR1, false}, SignalCase{"Kill", SIGKILL, false},
                    SignalCase{"TermToTheGroup", SIGTERM, true},
                    SignalCase{"InterruptToTheGroup", SIGINT, true}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// Ctrl+Z: the shell sees its job stop, and fg or bg goes on with the work.
TEST(CliStartedProcessJob, StopsAndGoesOnAsAJob) {
    for (const bool toGroup : {false, true}) {
        SCOPED_TRACE(toGroup ? "sent to the group" : "sent to the program");
        HeldProgram program({QUORELL_CLI, "generate", "--count", "5000"}, {false, true, {}});
        const pid_t work = WaitingWork(program);
        ASSERT_EQ(::kill(toGroup ? -program.Pid() : program.Pid(), SIGTSTP), 0);
        ASSERT_TRUE(program.WaitForChange(30)) << "not stopped";
        EXPECT_TRUE(WIFSTOPPED(program.WaitStatus()) && WSTOPSIG(program.WaitStatus()) == SIGTSTP)
            << "wait status " << program.WaitStatus();
        EXPECT_EQ(StateOnceItIs(work, 'T', 30), 'T');
        ASSERT_EQ(::kill(toGroup ? -program.Pid() : program.Pid(), SIGCONT), 0);
        const std::string output = program.Finish();
        EXPECT_EQ(Lines(output).size(), 5000u);
        EXPECT_TRUE(WIFEXITED(program.WaitStatus()) && WEXITSTATUS(program.WaitStatus()) == 0)
            << "wait status " << program.WaitStatus();
        EXPECT_TRUE(Ends(work, 30));
    }
}

// What scripts test: the exit status and what reaches each stream.
TEST(CliStartedProcessJob, ExitStatusAndStreamsAreTheWork) {
    struct Case {
        std::string command;
        int exitCode;
        std::string out;
    };
    const std::string cli = testsupport::Quote(QUORELL_CLI);
    for (const Case& c :
         std::vector<Case>{{cli + " generate --count 3 --length 12 | wc -l", 0, "3\n"},
                           {cli + " nonsense 2>&1 >/dev/null | head -c 34", 0,
                            "quorell-cli: unknown command 'nons"},
                           {cli + " nonsense 2>/dev/null", 2, ""},
                           {"echo pw | " + cli + " png -o /proc/nowhere.png 2>/dev/null", 1, ""},
                           {cli + " generate --count 3000 --length 64 | head -c 1 >/dev/null; echo "
                                  "${PIPESTATUS[0]}",
                            0, "141\n"}}) {
        const testsupport::CommandResult r =
            testsupport::Run("bash -c " + testsupport::Quote(c.command));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
    }
}

}  // namespace
