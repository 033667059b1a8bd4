/*
 * Gives tests scratch folders, shell commands, environment changes and checks that explain a
 * failure. Run() puts its input into a TempDir, has the shell read and write files there under
 * names from Quote(), and takes the output back through ReadFile(). EnvironmentWith() and
 * ExecStrings follow each other to make an array for exec. CreateRefusal() and CheckOneLine()
 * return the reason for a failure, and an empty string when there is none.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace fs = boost::filesystem;

namespace testsupport {

TempDir::TempDir()
    : m_path(fs::temp_directory_path() / fs::unique_path("quorell-test-%%%%-%%%%-%%%%")) {
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    // A destructor must not throw, so the error is taken here and dropped.
    boost::system::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::StickyFolder(const std::string& name) const {
    const std::string folder = File(name);
    boost::system::error_code ec;
    fs::create_directory(folder, ec);
    // chmod() is not cut by the umask as a creation mode is. 0755 lets other users reach the
    // folder; 01777 lets them create files there but remove only their own.
    if (ec || ::chmod(m_path.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 01777) != 0) {
        return std::string();
    }
    return folder;
}

bool WaitUntilItRuns(pid_t pid, const std::string& name, double seconds) {
    const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    // Linux keeps only 15 bytes of a program's name: "verylongprogramname" shows as
    // "verylongprogram". Before its exec a forked child still shows its parent's name, so the loop
    // waits for the exec as well.
    const std::string wanted = name.substr(0, 15) + "\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ReadFile(comm) != wanted) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            // Ends the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

CommandResult Run(const std::string& command, const std::string& input) {
    TempDir dir;
    const std::string inPath = dir.File("stdin");
    const std::string outPath = dir.File("stdout");
    WriteFile(inPath, input);
    // The brackets make the redirections hold for all of a command such as "a; b", not just its
    // last part.
    const std::string full = "(" + command + ") <" + Quote(inPath) + " >" + Quote(outPath);
    const int status = std::system(full.c_str());
    CommandResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(outPath);
    return r;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    m_old = old != nullptr ? old : "";
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_had) {
        setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> strings = overrides;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const std::string& extra : overrides) {
            // The '=' is compared as well, so an override of PATHX does not displace PATH.
            overridden |= extra.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!overridden) {
            strings.push_back(entry);
        }
    }
    return strings;
}

ExecStrings::ExecStrings(std::vector<std::string> strings) : m_strings(std::move(strings)) {
    for (std::string& s : m_strings) {
        // Taken after the move, as the pointers lead into m_strings, which must not change from
        // here on.
        m_pointers.push_back(s.data());
    }
    m_pointers.push_back(nullptr);
}

bool HaveProgram(const std::string& name) {
    return Run("command -v " + Quote(name) + " >/dev/null 2>&1").exitCode == 0;
}

std::string CreateRefusal(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // These errors can mean that O_TMPFILE is not supported rather than that the folder refuses,
    // so a named file is tried; others, such as EACCES, are the answer.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = dir + "/.refusal-XXXXXX";
        fd = ::mkstemp(name.data());
        if (fd >= 0) {
            ::unlink(name.c_str());
        }
    }
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    return std::string();
}

std::string CheckOneLine(const std::string& text, const std::string& part) {
    if (part.empty()) {
        return text.empty() ? std::string() : "unexpected: " + text;
    }
    if (text.find(part) == std::string::npos) {
        return "'" + part + "' not in: " + text;
    }
    // "a" has no newline and "a\nb\n" has two; of these forms only "a\n" passes.
    if (std::count(text.begin(), text.end(), '\n') != 1) {
        return "not one line: " + text;
    }
    return std::string();
}

bool ReturnsWithoutAReader(const std::string& pipe, const std::function<void()>& write) {
    std::future<void> done = std::async(std::launch::async, write);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // Opening the pipe for reading releases a writer stuck in its own open(), so get() can return.
    // The reader is closed only after that, and get() also passes on what write threw.
    const int late = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
    done.get();
    ::close(late);
    return false;
}

}  // namespace testsupport
