/*
 * Holds a program by its pipes while a second process watches its memory. HeldProgram forks and
 * execs the program, as the ordinary user when the test is root, and can leave it stopped until
 * Continue(). EarlyWatcher forks a process that opens the target's /proc files at once, reports
 * over one pipe whether that worked, and sleeps until Read() sends a byte over another. Its answer
 * is two counts of children followed by raw memory, in which CountFound() looks for secrets.
 */
#include "support/EarlyWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/TestSupport.h"

namespace testsupport {

namespace {

/// As root, becomes the ordinary user; in a child just forked.
bool BecomeOrdinary() {
    // The groups go before the user id: once setuid() has given up root, the other two calls would
    // be refused.
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kOrdinaryUser) == 0 &&
                                ::setuid(kOrdinaryUser) == 0);
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// On a pipe this returns only at an error or when every write end is closed, so the caller must
// have closed its own copy.
std::string ReadAll(int fd) {
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (proc != nullptr) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        const int fd = ::open(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), O_RDONLY);
        if (fd < 0) {
            continue;
        }
        const std::string stat = ReadAll(fd);
        ::close(fd);
        // pid (name) state ppid ...; the name may hold anything but ends at the last ')'.
        const std::size_t end = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        // From "42 (a) b) S 7" the scan starts after the second ')' and reads state S and parent
        // 7.
        if (end != std::string::npos &&
            std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            children.push_back(std::atoi(entry->d_name));
        }
    }
    if (proc != nullptr) {
        ::closedir(proc);
    }
    return children;
}

namespace {

/// The watcher's side: opened early, read when told.
[[noreturn]] void Watch(pid_t target, int command, int answer) {
    const std::string proc = "/proc/" + std::to_string(target);
    // Linux checks the right to read a process's memory when the file is opened, and ties the
    // descriptor to the memory image of that moment. So the target must have done its exec by now.
    const int maps = ::open((proc + "/maps").c_str(), O_RDONLY);
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY);
    const char opened = maps >= 0 && mem >= 0 ? 1 : 0;
    WriteAll(answer, &opened, 1);
    char go = 0;
    // Blocks until Read() sends its byte; if the test closes the pipe instead, read() gives 0 and
    // the watcher ends.
    if (!opened || ::read(command, &go, 1) != 1) {
        ::_exit(1);
    }
    int counts[2] = {0, 0};
    for (const pid_t child : ChildrenOf(target)) {
        ++counts[0];
        const int fd = ::open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_RDONLY);
        if (fd >= 0) {
            ++counts[1];
            ::close(fd);
        }
    }
    // Sent first and at a fixed size, so that Read() can cut them off the memory that follows.
    WriteAll(answer, reinterpret_cast<const char*>(counts), sizeof counts);
    std::istringstream lines(ReadAll(maps));
    std::vector<char> buffer(1 << 20);
    for (std::string line; std::getline(lines, line);) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        // Writable pages hold what the program made; the sanitizer's
        // shadow, terabytes of it, is left out by its size.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3 || perms[0] != 'r' ||
            perms[1] != 'w' || end - start > (256ul << 20)) {
            continue;
        }
        for (unsigned long at = start; at < end; at += buffer.size()) {
            const std::size_t want = std::min<unsigned long>(buffer.size(), end - at);
            const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0) {
                break;
            }
            WriteAll(answer, buffer.data(), static_cast<std::size_t>(got));
        }
    }
    ::_exit(0);
}

}  // namespace

HeldProgram::HeldProgram(const std::vector<std::string>& argv, const HeldStart& how) {
    std::vector<std::string> strings = how.env;
    if (how.stopBeforeMain) {
        strings.push_back("LD_PRELOAD=" QUORELL_STOP_BEFORE_MAIN);
        // The sanitizer's runtime wants to be loaded first; the module is not
        // instrumented and asks nothing of it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Options already set are kept: "a=1" becomes "a=1:verify_asan_link_order=0", while unset
        // or empty gives no leading colon.
        strings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          (asan != nullptr && *asan != '\0' ? ":" : "") +
                          "verify_asan_link_order=0");
    }
    // Both arrays are built before fork(), since the child of a threaded process should not
    // allocate memory before its exec. execve() searches no PATH, so argv[0] must be a path.
    const ExecStrings envp(EnvironmentWith(strings));
    const ExecStrings argp(argv);

    int in[2], out[2];
    // Close-on-exec keeps the test's ends out of the program, while the copies dup2() makes stay
    // open. Otherwise the program would hold the write end of its own input and never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        m_failure = "no pipes";
        return;
    }
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    m_pid = ::fork();
    if (m_pid == 0) {
        if (how.ownGroup) {
            ::setpgid(0, 0);
        }
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (BecomeOrdinary()) {
            ::execve(argp.Data()[0], argp.Data(), envp.Data());
        }
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_input = in[1];
    m_output = out[0];
    if (m_pid < 0) {
        m_failure = "not started";
        return;
    }
    if (how.ownGroup) {
        ::setpgid(m_pid, m_pid);  // settled before the test signals the group
    }
    // WUNTRACED lets waitpid() return for a stop as well as an end. When no stop is asked for, a
    // failed exec shows only later, as exit code 127.
    if (how.stopBeforeMain) {
        if (::waitpid(m_pid, &m_status, WUNTRACED) != m_pid) {
            m_failure = "not started";
        } else if (!WIFSTOPPED(m_status)) {
            m_reaped = true;
            m_failure = "ended before main() with wait status " + std::to_string(m_status);
        }
    }
}

HeldProgram::~HeldProgram() {
    CloseInput();
    if (m_output >= 0) {
        ::close(m_output);
    }
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void HeldProgram::Continue() {
    ::kill(m_pid, SIGCONT);
}

void HeldProgram::Write(const std::string& bytes) {
    WriteAll(m_input, bytes.data(), bytes.size());
}

void HeldProgram::CloseInput() {
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
}

bool HeldProgram::WaitForOutput(double seconds) {
    pollfd p{m_output, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
}

// Drains the pipe before waiting: a program blocked on its full page could otherwise never end.
// The input is left open, so a program that reads to its end needs CloseInput() first.
std::string HeldProgram::Finish() {
    const std::string output = ReadAll(m_output);
    if (!m_reaped) {
        ::waitpid(m_pid, &m_status, 0);
        m_reaped = true;
    }
    return output;
}

bool HeldProgram::Running() {
    if (!m_reaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
        m_reaped = true;
    }
    return !m_reaped;
}

bool HeldProgram::WaitForChange(double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // Held back, a SIGCHLD that comes between the look and the wait waits.
    sigset_t child, before;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &child, &before);
    bool changed = false;
    for (;;) {
        // Looks before it sleeps, so a change already made is seen even with no time left. A
        // SIGCHLD from another child only brings on another look.
        if (::waitpid(m_pid, &m_status, WNOHANG | WUNTRACED) == m_pid) {
            m_reaped = !WIFSTOPPED(m_status);
            changed = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                            static_cast<long>(left.count() % 1000000000)};
        ::sigtimedwait(&child, nullptr, &wait);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return changed;
}

EarlyWatcher::EarlyWatcher(pid_t target) {
    int command[2], answer[2];
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) {
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(command[1]);
        ::close(answer[0]);
        if (!BecomeOrdinary()) {
            ::_exit(2);
        }
        Watch(target, command[0], answer[1]);
    }
    ::close(command[0]);
    ::close(answer[1]);
    m_command = command[1];
    m_answer = answer[0];
    char opened = 0;
    // Waits for the watcher's report, so the target can be let go next. If the watcher ended
    // early, read() finds the pipe at its end, gives 0, and Opened() stays false.
    m_opened = m_pid > 0 && ::read(m_answer, &opened, 1) == 1 && opened == 1;
}

EarlyWatcher::~EarlyWatcher() {
    ::close(m_command);
    ::close(m_answer);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// Call it once, and only when Opened(): the watcher ends after its answer, and a write to a pipe
// without readers raises SIGPIPE.
EarlyRead EarlyWatcher::Read() {
    EarlyRead read;
    const char go = 1;
    WriteAll(m_command, &go, 1);
    std::string all = ReadAll(m_answer);
    int counts[2] = {0, 0};
    if (all.size() >= sizeof counts) {
        std::memcpy(counts, all.data(), sizeof counts);
        read.memory = all.substr(sizeof counts);
    }
    read.children = counts[0];
    read.childrenOpened = counts[1];
    return read;
}

int CountFound(const std::string& memory, const std::vector<std::string>& secrets) {
    int found = 0;
    for (const std::string& secret : secrets) {
        // Counts secrets, not places: "abcabc" with {"abc", "", "x"} gives 1. An empty string
        // would be found in any memory, so it is skipped.
        found += !secret.empty() && memory.find(secret) != std::string::npos ? 1 : 0;
    }
    return found;
}

}  // namespace testsupport
