#include "core/util/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/util/Descriptor.h"

namespace {

Status SystemFailure(int error) {
    return Status::Failure(std::strerror(error));
}

Status LastFailure() {
    return SystemFailure(errno);
}

/// Removes a named file unless released.
class NameGuard {
public:
    explicit NameGuard(std::string path) : m_path(std::move(path)) {}
    ~NameGuard() {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;

    void Keep() { m_path.clear(); }

private:
    std::string m_path;
};

/// Where the bytes go once links are followed.
struct Target {
    int descriptor = -1;  // one of the process's open descriptors, or -1
    std::string path;     // otherwise the final path, whose folder exists
};

/// The folder part and the last part of a path.
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

/// The descriptor a folder of open descriptors and a name within it stand
/// for, when the folder is this process's own (/proc/self/fd and
/// /proc/thread-self/fd resolve to these); -1 otherwise.
int OwnDescriptor(const std::string& folder, const std::string& name) {
    const std::string own = "/proc/" + std::to_string(::getpid());
    const bool ownFolder = folder == own + "/fd" ||
                           (folder.rfind(own + "/task/", 0) == 0 && Split(folder).second == "fd");
    if (!ownFolder || name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::atoi(name.c_str());
}

/// Follows symbolic links one at a time, unlike realpath(), so that a
/// dangling link still names the file to create and a link into
/// /proc/self/fd is seen for the descriptor it is.
Result<Target> Resolve(const std::string& requested) {
    if (requested.empty()) {
        return SystemFailure(ENOENT);
    }
    std::string path = requested;
    // The system's own limit on links in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        const auto [folder, name] = Split(path);
        std::vector<char> resolved(PATH_MAX + 1, '\0');
        if (::realpath(folder.c_str(), resolved.data()) == nullptr) {
            return LastFailure();
        }
        const std::string realFolder = resolved.data();
        Target target;
        target.descriptor = OwnDescriptor(realFolder, name);
        if (target.descriptor >= 0) {
            return target;
        }
        target.path = (realFolder == "/" ? "" : realFolder) + "/" + name;
        struct stat st {};
        if (::lstat(target.path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return target;
            }
            return LastFailure();
        }
        if (!S_ISLNK(st.st_mode)) {
            return target;
        }
        std::vector<char> link(PATH_MAX + 1, '\0');
        const ssize_t length = ::readlink(target.path.c_str(), link.data(), PATH_MAX);
        if (length < 0) {
            return LastFailure();
        }
        const std::string to(link.data(), static_cast<std::size_t>(length));
        path = to.front() == '/' ? to : realFolder + "/" + to;
    }
    return SystemFailure(ELOOP);
}

/// Devices and pipes cannot be replaced by a rename (that would put a plain
/// file where /dev/null was): they are written in place.
Status WriteInPlace(const std::string& path, const std::string& bytes) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return LastFailure();
    }
    const Status written = AtomicFile::WriteAll(fd.Get(), bytes.data(), bytes.size());
    const Status closed = fd.Close();
    return written ? closed : written;
}

using Producer = std::function<Status(const AtomicFile::Sink&)>;

/// What `produce` makes, whole: for targets that cannot be replaced, so
/// that they get nothing of a file that failed.
Result<std::string> Collect(const Producer& produce) {
    std::string bytes;
    const Status made = produce([&bytes](const void* data, std::size_t length) {
        bytes.append(static_cast<const char*>(data), length);
        return Status::Ok();
    });
    if (!made) {
        return made;
    }
    return bytes;
}

/// `path` with six random letters and digits appended.
std::string RandomName(const std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Only collisions are at stake, which the caller retries.
        const std::uint64_t seed =
            static_cast<std::uint64_t>(::getpid()) << 20 ^ reinterpret_cast<std::uintptr_t>(&bytes);
        std::memcpy(bytes, &seed, sizeof bytes);
    }
    std::string name = path + ".";
    for (const unsigned char b : bytes) {
        name += kLetters[b % (sizeof kLetters - 1)];
    }
    return name;
}

/// Gives the complete unnamed file `fd` the name `path`, replacing a file
/// there: linked under a free name beside it, then renamed over it, since
/// linkat() never replaces.
Status NameUnnamedFile(int fd, const std::string& path, bool exists) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!exists) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return Status::Ok();
        }
        if (errno != EEXIST) {
            return LastFailure();
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = RandomName(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return LastFailure();
        }
        NameGuard guard(temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            return LastFailure();
        }
        guard.Keep();
        return Status::Ok();
    }
    return SystemFailure(EEXIST);
}

/// The old file's owner, group and permissions for the new one. Only root
/// may give a file away; anyone may keep a group they belong to.
void TakeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: a change of owner clears set-user-ID bits.
    (void)::fchmod(fd, old.st_mode & 07777);
}

Status WriteAndFinish(int fd, const Producer& produce, AtomicFile::Sync sync,
                      AtomicFile::Access access) {
    // Before the first byte, and the file has no name yet that others could open.
    if (access == AtomicFile::Access::kOwnerOnly && ::fchmod(fd, 0600) != 0) {
        return LastFailure();
    }
    const Status written = produce([fd](const void* data, std::size_t length) {
        return AtomicFile::WriteAll(fd, data, length);
    });
    if (!written) {
        return written;
    }
    if (sync == AtomicFile::Sync::kDurable && ::fsync(fd) != 0) {
        return LastFailure();
    }
    return Status::Ok();
}

/// The named-temporary-file scheme, for file systems without O_TMPFILE.
Status WriteThroughNamedFile(const std::string& path, const struct stat* old,
                             const Producer& produce, AtomicFile::Sync sync,
                             AtomicFile::Access access) {
    std::string templ = path + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    Descriptor fd(::mkstemp(name.data()));
    if (fd.Get() < 0) {
        return LastFailure();
    }
    NameGuard guard(name.data());
    if (old != nullptr) {
        TakeOwnerAndMode(fd.Get(), *old);
    } else {
        // mkstemp creates the file 0600; give it the mode a new file would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd.Get(), 0666 & ~mask);
    }
    Status status = WriteAndFinish(fd.Get(), produce, sync, access);
    if (!status) {
        return status;
    }
    status = fd.Close();
    if (!status) {
        return status;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        return LastFailure();
    }
    guard.Keep();
    return Status::Ok();
}

}  // namespace

Status AtomicFile::WriteAll(int fd, const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastFailure();
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return Status::Ok();
}

Status AtomicFile::Write(const std::string& requested, const void* data, std::size_t length,
                         Sync sync, Access access) {
    return WriteStreamed(
        requested, [&](const Sink& sink) { return sink(data, length); }, sync, access);
}

Status AtomicFile::WriteStreamed(const std::string& requested, const Producer& produce, Sync sync,
                                 Access access) {
    const Result<Target> target = Resolve(requested);
    if (!target) {
        return target.GetStatus();
    }
    if (target.Value().descriptor >= 0) {
        // The caller's own descriptor (a shell's `>> log`): written where it
        // stands, never reopened or renamed over.
        if (::fcntl(target.Value().descriptor, F_GETFD) < 0) {
            return LastFailure();
        }
        const Result<std::string> bytes = Collect(produce);
        if (!bytes) {
            return bytes.GetStatus();
        }
        return WriteAll(target.Value().descriptor, bytes.Value().data(), bytes.Value().size());
    }
    const std::string& path = target.Value().path;

    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        return SystemFailure(EISDIR);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        const Result<std::string> bytes = Collect(produce);
        if (!bytes) {
            return bytes.GetStatus();
        }
        return WriteInPlace(path, bytes.Value());
    }
    // A rename needs only the folder's permission; the file's own must
    // count too, as when a shell opens it.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return LastFailure();
    }

    // 0666 less the umask, as any new file; the file has no name to be
    // found by while it is written, so a killed process leaves nothing.
    Descriptor fd(::open(Split(path).first.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return WriteThroughNamedFile(path, exists ? &st : nullptr, produce, sync, access);
        }
        return LastFailure();
    }
    if (exists) {
        TakeOwnerAndMode(fd.Get(), st);
    }
    Status status = WriteAndFinish(fd.Get(), produce, sync, access);
    if (!status) {
        return status;
    }
    status = NameUnnamedFile(fd.Get(), path, exists);
    if (!status) {
        return status;
    }
    return fd.Close();
}
