#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

namespace testsupport {

/// A fresh directory under the system's temporary folder, removed with its
/// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    /// A folder `name` in this one that anyone may write and that has the
    /// sticky bit, as /tmp has; this one is opened to everyone's reading
    /// so another user can reach it. Empty when either cannot be made so.
    std::string StickyFolder(const std::string& name) const;

private:
    boost::filesystem::path m_path;
};

struct CommandResult {
    int exitCode = -1;
    std::string out;  // standard output, byte for byte
};

/// Runs a shell command; standard input is fed from `input`, standard error
/// is left to the test log.
CommandResult Run(const std::string& command, const std::string& input = std::string());

/// Waits until process `pid` runs the program named `name` (as its
/// /proc/PID/comm shows it, the first 15 bytes), past whatever exec'd it.
bool WaitUntilItRuns(pid_t pid, const std::string& name, double seconds);

/// Quotes a string for the shell.
std::string Quote(const std::string& s);

std::string ReadFile(const std::string& path);
/// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text);
/// What is wrong with a tool's standard error `text`: it must be empty for
/// an empty `part`, else one line holding `part`. Empty when it is right.
std::string CheckOneLine(const std::string& text, const std::string& part);
void WriteFile(const std::string& path, const std::string& bytes);

/// Sets an environment variable (or unsets it, for nullptr) for one scope,
/// restoring it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

/// This process's environment with each of `overrides` ("NAME=value") in
/// place of the variable it names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

/// Strings as the null-ended array of pointers exec and posix_spawn take,
/// valid while the object lives.
class ExecStrings {
public:
    explicit ExecStrings(std::vector<std::string> strings);
    ExecStrings(const ExecStrings&) = delete;
    ExecStrings& operator=(const ExecStrings&) = delete;

    char* const* Data() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

/// The system's reason for refusing a new file in `dir` (/proc/self, say),
/// asked as a whole-file write asks: for an unnamed file first, then a named
/// one where unnamed files are not supported. Empty when it is allowed.
std::string CreateRefusal(const std::string& dir);

/// Whether `write` returns within seconds while nothing reads the pipe at
/// `pipe`. When it does not, a reader is opened there so that it can end.
bool ReturnsWithoutAReader(const std::string& pipe, const std::function<void()>& write);

/// True when a program is on PATH.
bool HaveProgram(const std::string& name);

}  // namespace testsupport
