#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

/// The user a test runs programs as when it runs as root, who reads any process.
constexpr uid_t kOrdinaryUser = 12345;

struct HeldStart {
    /// Stopped in its own image before main(), as a watcher racing the
    /// loader finds it.
    bool stopBeforeMain = true;
    /// In a process group of its own, as a shell's job.
    bool ownGroup = false;
    std::vector<std::string> env;
};

/// A program whose standard input and output the test holds. The output
/// pipe holds one page, so a program writing more waits there with what it
/// writes in its memory. As root, the program runs as kOrdinaryUser.
/// Killed, if still there, when the object goes.
class HeldProgram {
public:
    HeldProgram(const std::vector<std::string>& argv, const HeldStart& how = {});
    ~HeldProgram();
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    /// Whether it started (and reached its stop when asked to); else why not.
    bool Started() const { return m_failure.empty(); }
    std::string Failure() const { return m_failure; }
    pid_t Pid() const { return m_pid; }
    /// Lets it run on from its stop.
    void Continue();
    void Write(const std::string& bytes);
    void CloseInput();
    /// Waits up to `seconds` for its first output.
    bool WaitForOutput(double seconds);
    /// Reads the rest of its output and waits for it to end; its output.
    std::string Finish();
    /// Whether it has not ended yet.
    bool Running();
    /// Its wait status once Finish() or WaitForChange() has seen it end.
    int WaitStatus() const { return m_status; }
    /// Waits for it to end or stop; false if it did neither in `seconds`.
    bool WaitForChange(double seconds);

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_reaped = false;
    int m_status = -1;
    std::string m_failure;
};

/// The pids whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent);

/// What a watcher read through the descriptors it opened early.
struct EarlyRead {
    /// Every writable mapping of the process it opened, as the descriptors
    /// show them now, one after the other.
    std::string memory;
    /// The target's children, and how many of them it could open as well.
    int children = 0;
    int childrenOpened = 0;
};

/// Another process of the same user (kOrdinaryUser when the test is root)
/// that opens /proc/PID/maps and /proc/PID/mem of `target` at once, and
/// reads through them only when asked, as a memory scraper does.
class EarlyWatcher {
public:
    explicit EarlyWatcher(pid_t target);
    ~EarlyWatcher();
    EarlyWatcher(const EarlyWatcher&) = delete;
    EarlyWatcher& operator=(const EarlyWatcher&) = delete;

    /// Whether both files opened.
    bool Opened() const { return m_opened; }
    /// Reads through the descriptors, then ends the watcher.
    EarlyRead Read();

private:
    pid_t m_pid = -1;
    int m_command = -1;
    int m_answer = -1;
    bool m_opened = false;
};

/// How many of `secrets` occur in `memory`.
int CountFound(const std::string& memory, const std::vector<std::string>& secrets);

}  // namespace testsupport
