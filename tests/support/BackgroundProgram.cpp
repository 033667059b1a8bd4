/*
 * Starts a shell command without waiting for it, polls it without blocking, and kills its process
 * group on destruction. A failed spawn leaves m_pid at -1, which turns the later steps into
 * no-ops. m_reaped records that Ended() has already collected the shell, so that the destructor
 * does not wait for it again.
 */
#include "support/BackgroundProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/TestSupport.h"

extern char** environ;

namespace testsupport {

BackgroundProgram::BackgroundProgram(const std::string& command) {
    const ExecStrings argv({"/bin/sh", "-c", command});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 gives the child a new group numbered like its own pid, which is why the destructor
    // can signal -m_pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv.Data()[0], &actions, &attributes, argv.Data(), environ) == 0) {
        m_pid = pid;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram() {
    if (m_pid <= 0) {
        return;
    }
    // The whole group: the shell may have ended and left its pipeline running.
    ::kill(-m_pid, SIGKILL);
    if (!m_reaped) {
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool BackgroundProgram::Ended() {
    if (m_pid <= 0 || m_reaped) {
        return true;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        return false;
    }
    m_reaped = true;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

}  // namespace testsupport
