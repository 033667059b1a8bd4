#include "core/util/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/util/Descriptor.h"

namespace {

Status LastFailure() {
    return Status::Failure(std::strerror(errno));
}

Status NotALock(const std::string& path) {
    return Status::Failure(path + " is in the way (not a lock file)");
}

/// How often a lock that may be waited for only a while is tried again.
constexpr std::chrono::milliseconds kRetry(5);

}  // namespace

FileLock::FileLock(std::string path, Kind kind) : m_path(std::move(path)), m_kind(kind) {}

FileLock::~FileLock() {
    Release();
}

int FileLock::Open(Found& found) const {
    found = Found::kOpened;
    if (m_kind == Kind::kTheFile) {
        return ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0600);
    if (fd >= 0) {
        found = Found::kCreated;
    } else if (errno == EEXIST) {
        // Non-blocking: a pipe in its place must not hold the process.
        fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            found = Found::kGoneMeanwhile;
        }
    }
    return fd;
}

Status FileLock::Fit(int fd, bool created) const {
    if (m_kind == Kind::kTheFile) {
        return Status::Ok();
    }
    // Whatever the umask: the mode is what tells it from a file of the user's own.
    if (created && ::fchmod(fd, 0600) != 0) {
        return LastFailure();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return LastFailure();
    }
    if (st.st_uid != ::geteuid()) {
        return Status::Failure(m_path + " belongs to another user");
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size != 0 ||
        (st.st_mode & 07777) != 0600) {
        return NotALock(m_path);
    }
    return Status::Ok();
}

Status FileLock::Take(std::optional<std::chrono::milliseconds> patience,
                      const std::function<void()>& waiting) {
    Release();
    m_busy = false;
    const auto deadline = std::chrono::steady_clock::now() + patience.value_or(kRetry);
    bool told = false;
    for (;;) {
        Found found = Found::kOpened;
        const int fd = Open(found);
        if (fd < 0) {
            if (found == Found::kGoneMeanwhile) {
                continue;  // removed by the holder meanwhile
            }
            if (m_kind == Kind::kTheFile && errno == ENOENT) {
                return Status::Ok();
            }
            if (m_kind == Kind::kLockFile && errno == ELOOP) {
                return NotALock(m_path);
            }
            return LastFailure();
        }
        // Closing the file locked releases its lock.
        auto held = std::make_unique<Descriptor>(fd);
        const Status fit = Fit(fd, found == Found::kCreated);
        if (!fit) {
            return fit;
        }
        bool locked = false;
        while (!locked) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
            } else if (m_kind == Kind::kLockFile &&
                       (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)) {
                // No locks on this file system: as without the lock.
                m_held = std::move(held);
                return Status::Ok();
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EWOULDBLOCK) {
                return LastFailure();
            } else if (patience && std::chrono::steady_clock::now() >= deadline) {
                m_busy = true;
                return Status::Failure(m_path + " is locked");
            } else {
                if (waiting && !told) {
                    told = true;
                    waiting();
                }
                if (!patience) {
                    while (::flock(fd, LOCK_EX) != 0) {
                        if (errno != EINTR) {
                            return LastFailure();
                        }
                    }
                    locked = true;
                } else {
                    std::this_thread::sleep_for(kRetry);
                }
            }
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && Names(st)) {
            m_held = std::move(held);
            return Status::Ok();
        }
        // The holder before replaced or removed it; the turn is at the file now there.
    }
}

bool FileLock::Names(const struct stat& held) const {
    struct stat named {};
    // As the file was opened: through a link for the file itself, never for a lock file.
    const int found =
        m_kind == Kind::kTheFile ? ::stat(m_path.c_str(), &named) : ::lstat(m_path.c_str(), &named);
    return found == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void FileLock::Release() {
    struct stat st {};
    if (m_kind == Kind::kLockFile && m_held && ::fstat(m_held->Get(), &st) == 0 && Names(st)) {
        (void)::unlink(m_path.c_str());
    }
    m_held.reset();
}
