#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

/// A shell command left running beside the test in a process group of its
/// own: it and whatever it starts are killed and reaped when this object
/// goes, so no test leaves a program behind for the next one.
class BackgroundProgram {
public:
    /// Runs `command` with `sh -c`, standard input from /dev/null.
    explicit BackgroundProgram(const std::string& command);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    /// Whether the shell has ended; ExitCode() then says how.
    bool Ended();
    /// The shell's exit code, or -1 when a signal ended it or it runs still.
    int ExitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_exitCode = -1;
};

}  // namespace testsupport
