#include "core/util/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/util/Descriptor.h"
#include "core/util/SecureWipe.h"
#include "core/util/Translatable.h"

namespace {

Status SystemFailure(int error) {
    return Status::Failure(std::strerror(error));
}

Status LastFailure() {
    return SystemFailure(errno);
}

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

/// An open file the process was started with: its number and what it is.
struct Inherited {
    int fd;
    dev_t device;
    ino_t inode;
};

std::vector<Inherited> OpenDescriptors() {
    std::vector<Inherited> open;
    const auto add = [&open](int fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            open.push_back({fd, st.st_dev, st.st_ino});
        }
    };
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc/self/fd"), &::closedir);
    if (!dir) {
        for (int fd = 0; fd < 1024; ++fd) {
            add(fd);
        }
        return open;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != ::dirfd(dir.get()) && fd <= INT_MAX) {
            add(static_cast<int>(fd));
        }
    }
    return open;
}

/// The descriptors open as the process started: the caller's (a shell's
/// `3>> log`), never one the process has opened for itself since.
const std::vector<Inherited>& StartDescriptors() {
    static const std::vector<Inherited> start = OpenDescriptors();
    return start;
}

// Before the program's own constructors, which could open files.
__attribute__((constructor(101))) void TakeStartDescriptors() {
    (void)StartDescriptors();
}

/// Whether `fd` is still the file the process was started with under that
/// number, rather than one of its own outputs, such as an unnamed sheet.
bool StartedWith(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    return std::any_of(StartDescriptors().begin(), StartDescriptors().end(),
                       [&](const Inherited& i) {
                           return i.fd == fd && i.device == st.st_dev && i.inode == st.st_ino;
                       });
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

constexpr const char* kPlantedLink =
    Translatable("Permission denied (another user's link in a shared folder)");
constexpr const char* kPlantedFile =
    Translatable("Permission denied (another user's file in a shared folder)");

/// Whether an entry of `folder` may be followed or opened to be written as
/// `>` would: in a folder anyone may write that has the sticky bit (/tmp),
/// where another user may have planted any name, only an entry of the
/// process's own user or of the folder's owner. These are the kernel's
/// fs.protected_symlinks, protected_fifos and protected_regular at 1, kept
/// whatever the machine sets them to, and for root as well.
bool Trusted(const struct stat& folder, const struct stat& entry) {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
}

/// The rule for an existing pipe or plain file at `path` (resolved).
Status MayOpenExisting(const std::string& path, const struct stat& entry) {
    if (!S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) {
        return Status::Ok();
    }
    struct stat folder {};
    if (::stat(Split(path).first.c_str(), &folder) != 0) {
        return LastFailure();
    }
    return Trusted(folder, entry) ? Status::Ok() : Status::Failure(kPlantedFile);
}

/// The parts of a path, last first, as the walk takes them.
void PushParts(const std::string& path, std::vector<std::string>& parts) {
    std::vector<std::string> ahead;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            ahead.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/') {
        // What comes before a final slash must be a folder.
        ahead.push_back(".");
    }
    parts.insert(parts.end(), ahead.rbegin(), ahead.rend());
}

/// Follows symbolic links one at a time, unlike realpath(), so that a
/// dangling link still names the file to create, a link into /proc/self/fd
/// is seen for the descriptor it is, and another user's link in a shared
/// folder is refused as the kernel would refuse it.
Result<Target> Resolve(const std::string& requested) {
    if (requested.empty()) {
        return SystemFailure(ENOENT);
    }
    std::string done;  // what is resolved so far, free of links; empty for the root
    if (requested.front() != '/') {
        std::vector<char> cwd(PATH_MAX + 1, '\0');
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            return LastFailure();
        }
        done = cwd.data();
        if (done == "/") {
            done.clear();
        }
    }
    std::vector<std::string> parts;
    PushParts(requested, parts);
    // The system's own limit on links in one lookup.
    int hops = 0;
    while (!parts.empty()) {
        const std::string name = parts.back();
        parts.pop_back();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            done.erase(std::min(done.size(), done.rfind('/')));
            continue;
        }
        const bool last = parts.empty();
        const std::string folder = done.empty() ? "/" : done;
        if (last) {
            Target target;
            target.descriptor = OwnDescriptor(folder, name);
            if (target.descriptor >= 0) {
                if (!StartedWith(target.descriptor)) {
                    return SystemFailure(EBADF);
                }
                return target;
            }
        }
        const std::string path = done + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT && last) {
                return Target{-1, path};
            }
            return LastFailure();
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!last && !S_ISDIR(st.st_mode)) {
                return SystemFailure(ENOTDIR);
            }
            done = path;
            continue;
        }
        if (++hops > 40) {
            return SystemFailure(ELOOP);
        }
        struct stat folderStat {};
        if (::stat(folder.c_str(), &folderStat) != 0) {
            return LastFailure();
        }
        if (!Trusted(folderStat, st)) {
            return Status::Failure(kPlantedLink);
        }
        std::vector<char> link(PATH_MAX + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), PATH_MAX);
        if (length <= 0) {
            return length == 0 ? SystemFailure(ENOENT) : LastFailure();
        }
        const std::string to(link.data(), static_cast<std::size_t>(length));
        if (to.front() == '/') {
            done.clear();
        }
        PushParts(to, parts);
    }
    return Target{-1, done.empty() ? "/" : done};
}

constexpr const char* kNoReader = Translatable("no program reads this pipe");
constexpr const char* kReaderStopped =
    Translatable("the program reading this pipe stopped reading");
/// How long a write that must not wait gives a reader that is behind.
constexpr int kReaderPatienceMs = 1000;

/// Writes to a descriptor that does not wait: a reader that takes nothing
/// for a while ends the write rather than holding the caller.
Status WriteWithoutWaiting(int fd, const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n >= 0) {
            p += n;
            length -= static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            const int ready = ::poll(&out, 1, kReaderPatienceMs);
            if (ready == 0) {
                return Status::Failure(kReaderStopped);
            }
            if (ready < 0 && errno != EINTR) {
                return LastFailure();
            }
        } else if (errno != EINTR) {
            return LastFailure();
        }
    }
    return Status::Ok();
}

/// Devices and pipes cannot be replaced by a rename (that would put a plain
/// file where /dev/null was): they are written in place. `pipe` says what
/// was found there when the write was staged.
Status WriteInPlace(const std::string& path, bool pipe, AtomicFile::Wait wait, const void* data,
                    std::size_t length) {
    const bool waits = wait == AtomicFile::Wait::kForReader;
    Descriptor fd(::open(path.c_str(),
                         O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | (waits ? 0 : O_NONBLOCK)));
    if (fd.Get() < 0) {
        return errno == ENXIO && pipe ? Status::Failure(kNoReader) : LastFailure();
    }
    // The rule holds for what was opened, whatever took the name since.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return LastFailure();
    }
    const Status trusted = MayOpenExisting(path, st);
    if (!trusted) {
        return trusted;
    }
    const Status written = waits ? AtomicFile::WriteAll(fd.Get(), data, length)
                                 : WriteWithoutWaiting(fd.Get(), data, length);
    const Status closed = fd.Close();
    return written ? closed : written;
}

const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
/// What sets our temporary names apart from the user's own `NAME.backup`.
const std::string kTemporaryMark = ".quorell-";
constexpr std::size_t kRandomLength = 6;

/// `path`, the mark and six random letters and digits.
std::string RandomName(const std::string& path) {
    unsigned char bytes[kRandomLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Only collisions are at stake, which the caller retries.
        const std::uint64_t seed =
            static_cast<std::uint64_t>(::getpid()) << 20 ^ reinterpret_cast<std::uintptr_t>(&bytes);
        std::memcpy(bytes, &seed, sizeof bytes);
    }
    std::string name = path + kTemporaryMark;
    for (const unsigned char b : bytes) {
        name += kLetters[b % (sizeof kLetters - 1)];
    }
    return name;
}

bool IsTemporaryNameOf(const std::string& entry, const std::string& name) {
    const std::string stem = name + kTemporaryMark;
    return entry.size() == stem.size() + kRandomLength &&
           entry.compare(0, stem.size(), stem) == 0 &&
           entry.find_first_not_of(kLetters, stem.size()) == std::string::npos;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

/// Removes what killed processes left under temporary names of `path`:
/// this user's plain files that no live process holds locked.
void RemoveLeftovers(const std::string& path) {
    const auto [folder, name] = Split(path);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsTemporaryNameOf(entry->d_name, name)) {
            continue;
        }
        const Descriptor fd(::openat(::dirfd(dir.get()), entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        (void)::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

/// Beside a target while a process puts files in place there: an empty file
/// of that user, mode 0600, held locked.
const std::string kLockMark = ".quorell-lock";

/// One process's turn at putting files in place beside one target, so that
/// two commits to it never interleave and the clean-up of one never removes
/// the old version the other may still have to put back. Only this user's
/// lock file is taken: another user's file, a link or anything else in its
/// place is refused, never followed nor waited on.
class TargetLock {
public:
    explicit TargetLock(const std::string& target) : m_path(target + kLockMark) {}
    ~TargetLock() { Release(); }
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

    /// Waits for another process's turn to end, first calling `waiting`.
    Status Take(const std::function<void()>& waiting) { return Take(true, waiting); }
    /// Whether the turn is free and now this process's.
    bool TryTake() { return Take(false, {}).IsOk(); }

private:
    Status Take(bool wait, const std::function<void()>& waiting) {
        for (;;) {
            int fd = ::open(m_path.c_str(),
                            O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
            const bool created = fd >= 0;
            const bool existed = fd < 0 && errno == EEXIST;
            if (existed) {
                // Non-blocking: a pipe in its place must not hold the process.
                fd = ::open(m_path.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            }
            if (fd < 0) {
                if (existed && errno == ENOENT) {
                    continue;  // removed by the holder meanwhile
                }
                return errno == ELOOP ? NotALock() : LastFailure();
            }
            auto held = std::make_unique<Descriptor>(fd);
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
                return NotALock();
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
                    // No locks on this file system: as without the lock.
                    m_held = std::move(held);
                    return Status::Ok();
                }
                if (errno != EWOULDBLOCK) {
                    return LastFailure();
                }
                if (!wait) {
                    return Status::Failure(m_path + " is locked");
                }
                if (waiting) {
                    waiting();
                }
                while (::flock(fd, LOCK_EX) != 0) {
                    if (errno != EINTR) {
                        return LastFailure();
                    }
                }
            }
            // The holder before removed it; the turn is at the file now there.
            if (Names(st)) {
                m_held = std::move(held);
                return Status::Ok();
            }
        }
    }

    Status NotALock() const { return Status::Failure(m_path + " is in the way (not a lock file)"); }

    /// Whether the lock's name still stands for the file `held`.
    bool Names(const struct stat& held) const {
        struct stat named {};
        return ::lstat(m_path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
               named.st_ino == held.st_ino;
    }

    /// Removed while still locked, so a waiter that gets it sees it is gone.
    void Release() {
        struct stat st {};
        if (m_held && ::fstat(m_held->Get(), &st) == 0 && Names(st)) {
            (void)::unlink(m_path.c_str());
        }
        m_held.reset();
    }

    std::string m_path;
    std::unique_ptr<Descriptor> m_held;
};

/// The old file's owner, group and permissions for the new one. Only root
/// may give a file away; anyone may keep a group they belong to.
void TakeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: a change of owner clears set-user-ID bits.
    (void)::fchmod(fd, old.st_mode & 07777);
}

/// Appends to a buffer that may hold a secret: an outgrown buffer is wiped
/// before it goes.
void AppendWiped(std::string& buffer, const void* data, std::size_t length) {
    if (buffer.size() + length > buffer.capacity()) {
        std::string larger;
        larger.reserve(std::max(2 * buffer.capacity(), buffer.size() + length));
        larger.append(buffer);
        SecureWipe(buffer);
        buffer.swap(larger);
    }
    buffer.append(static_cast<const char*>(data), length);
}

}  // namespace

struct AtomicFile::Staged::State {
    Sync sync = Sync::kDurable;
    int descriptor = -1;  // the caller's own descriptor as the target, or -1
    std::string path;     // otherwise the final path
    bool exists = false;
    bool inPlace = false;              // a device, pipe or descriptor: written on commit
    bool pipe = false;                 // a named pipe, of those
    Wait wait = Wait::kForReader;      // whether a pipe's reader is waited for
    std::string held;                  // what it will be given
    std::unique_ptr<Descriptor> file;  // the new version, unnamed or named `temporary`
    std::unique_ptr<Descriptor> lock;  // keeps a named one locked once `file` is closed
    std::string temporary;
    std::string previous;  // the old version's name while others are put in place
    bool replaced = false;

    ~State() {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        SecureWipe(held);
    }
};

AtomicFile::Staged::Staged(std::unique_ptr<State> state) : m_state(std::move(state)) {}
AtomicFile::Staged::Staged(Staged&&) noexcept = default;
AtomicFile::Staged& AtomicFile::Staged::operator=(Staged&&) noexcept = default;
AtomicFile::Staged::~Staged() = default;

bool AtomicFile::Staged::Replaced() const {
    return m_state->replaced;
}

Result<AtomicFile::Staged> AtomicFile::Staged::Open(const std::string& requested, Sync sync,
                                                    Access access, Wait wait) {
    const Result<Target> target = Resolve(requested);
    if (!target) {
        return target.GetStatus();
    }
    auto state = std::make_unique<State>();
    state->sync = sync;
    state->wait = wait;
    if (target.Value().descriptor >= 0) {
        // The caller's own descriptor (a shell's `>> log`): written where it
        // stands, never reopened or renamed over.
        if (::fcntl(target.Value().descriptor, F_GETFD) < 0) {
            return LastFailure();
        }
        state->descriptor = target.Value().descriptor;
        state->inPlace = true;
        return Staged(std::move(state));
    }
    state->path = target.Value().path;
    const std::string& path = state->path;

    // Resolved: a link here now is one put in since, which is not followed.
    struct stat st {};
    state->exists = ::lstat(path.c_str(), &st) == 0;
    if (state->exists && S_ISLNK(st.st_mode)) {
        return SystemFailure(ELOOP);
    }
    if (state->exists && S_ISDIR(st.st_mode)) {
        return SystemFailure(EISDIR);
    }
    if (state->exists) {
        const Status trusted = MayOpenExisting(path, st);
        if (!trusted) {
            return trusted;
        }
    }
    // A secret goes only into a file of the user's own, or a new one.
    if (state->exists && access == Access::kOwnerOnly && !S_ISREG(st.st_mode)) {
        return Status::Failure(Translatable("not a regular file"));
    }
    if (state->exists && access == Access::kOwnerOnly && st.st_uid != ::geteuid()) {
        return Status::Failure(Translatable("another user's file"));
    }
    if (state->exists && !S_ISREG(st.st_mode)) {
        state->inPlace = true;
        state->pipe = S_ISFIFO(st.st_mode);
        return Staged(std::move(state));
    }
    // A rename needs only the folder's permission; the file's own must
    // count too, as when a shell opens it.
    if (state->exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return LastFailure();
    }

    // 0666 less the umask, as any new file; the file has no name to be
    // found by while it is written, so a killed process leaves nothing.
    int fd = ::open(Split(path).first.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return LastFailure();
        }
        // No unnamed files here: a named one, locked while this process lives.
        std::string templ = path + kTemporaryMark + "XXXXXX";
        fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd < 0) {
            return LastFailure();
        }
        state->temporary = templ;
        state->lock = std::make_unique<Descriptor>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!state->exists) {
            // mkstemp creates the file 0600; give it the mode a new file would get.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            (void)::fchmod(fd, 0666 & ~mask);
        }
    }
    state->file = std::make_unique<Descriptor>(fd);
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    if (state->exists) {
        TakeOwnerAndMode(fd, st);
    }
    // Before the first byte, while no one else can have it open.
    if (access == Access::kOwnerOnly && ::fchmod(fd, 0600) != 0) {
        return LastFailure();
    }
    return Staged(std::move(state));
}

Status AtomicFile::Staged::Write(const void* data, std::size_t length) {
    State& s = *m_state;
    if (s.inPlace) {
        AppendWiped(s.held, data, length);
        return Status::Ok();
    }
    return WriteAll(s.file->Get(), data, length);
}

namespace {

/// Gives `fd` a free temporary name beside `path`, since linkat() never replaces.
Result<std::string> LinkBeside(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = RandomName(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return temporary;
        }
        if (errno != EEXIST) {
            return LastFailure();
        }
    }
    return SystemFailure(EEXIST);
}

}  // namespace

/// Puts the file named `temporary` at `path`; an old file there keeps the
/// temporary name as `previous` where the file system can swap two names.
Status AtomicFile::SwapInto(Staged::State& s, bool swap) {
    if (swap && ::renameat2(AT_FDCWD, s.temporary.c_str(), AT_FDCWD, s.path.c_str(),
                            RENAME_EXCHANGE) == 0) {
        s.previous.swap(s.temporary);
    } else if (!swap || errno == ENOENT || errno == EINVAL || errno == ENOSYS) {
        // Nothing to swap with, or no swaps here (NFS): a plain rename.
        if (::rename(s.temporary.c_str(), s.path.c_str()) != 0) {
            return LastFailure();
        }
        s.temporary.clear();
    } else {
        return LastFailure();
    }
    s.replaced = true;
    return Status::Ok();
}

/// Undoes SwapInto where it can: the old file back, the new one gone.
void AtomicFile::SwapBack(Staged::State& s) {
    if (!s.previous.empty() &&
        ::renameat2(AT_FDCWD, s.previous.c_str(), AT_FDCWD, s.path.c_str(), RENAME_EXCHANGE) == 0) {
        s.temporary.swap(s.previous);
        s.replaced = false;
    } else if (s.previous.empty() && !s.exists && ::unlink(s.path.c_str()) == 0) {
        s.replaced = false;
    }
}

Status AtomicFile::Commit(const std::vector<Staged*>& files, const std::function<void()>& waiting) {
    // Every file complete, on disk as asked, and its errors seen.
    for (Staged* staged : files) {
        Staged::State& s = *staged->m_state;
        if (s.inPlace) {
            continue;
        }
        if (s.sync == Sync::kDurable && ::fsync(s.file->Get()) != 0) {
            return LastFailure();
        }
        if (!s.temporary.empty()) {
            // A named file is closed now, as a failure the system reports
            // only on close (NFS) must stop the rename; `lock` keeps it held.
            const Status closed = s.file->Close();
            if (!closed) {
                return closed;
            }
        }
    }
    // What cannot be renamed goes out before anything is replaced.
    for (Staged* staged : files) {
        Staged::State& s = *staged->m_state;
        if (!s.inPlace) {
            continue;
        }
        const Status written =
            s.descriptor >= 0 ? WriteAll(s.descriptor, s.held.data(), s.held.size())
                              : WriteInPlace(s.path, s.pipe, s.wait, s.held.data(), s.held.size());
        if (!written) {
            return written;
        }
        s.replaced = true;
    }
    // Each new file gets a name beside its target; a lone new file takes
    // its own name at once.
    for (Staged* staged : files) {
        Staged::State& s = *staged->m_state;
        if (s.inPlace || !s.temporary.empty()) {
            continue;
        }
        if (files.size() == 1 && !s.exists) {
            const std::string self = "/proc/self/fd/" + std::to_string(s.file->Get());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, s.path.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                s.replaced = true;
                continue;
            }
            if (errno != EEXIST) {
                return LastFailure();
            }
        }
        Result<std::string> temporary = LinkBeside(s.file->Get(), s.path);
        if (!temporary) {
            return temporary.GetStatus();
        }
        s.temporary = temporary.Value();
    }
    // Files put in place together take their turns in one order, so that
    // two such commits can never each wait for the other.
    const bool together = files.size() > 1;
    std::vector<std::string> targets;
    for (Staged* staged : files) {
        if (together && !staged->m_state->inPlace) {
            targets.push_back(staged->m_state->path);
        }
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    std::vector<std::unique_ptr<TargetLock>> turns;
    bool told = false;
    for (const std::string& target : targets) {
        turns.push_back(std::make_unique<TargetLock>(target));
        const Status taken = turns.back()->Take([&] {
            if (waiting && !told) {
                told = true;
                waiting();
            }
        });
        if (!taken) {
            return taken;
        }
    }
    // Only renames from here, one step per file. An existing target is
    // swapped with its new version, so the old one keeps the temporary name
    // until all are in place, and a failure puts every old one back.
    std::vector<Staged::State*> done;
    for (Staged* staged : files) {
        Staged::State& s = *staged->m_state;
        if (s.temporary.empty()) {
            continue;
        }
        // A lone file has nothing to be undone for.
        const Status swapped = SwapInto(s, together);
        if (!swapped) {
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                SwapBack(**it);
            }
            return swapped;
        }
        done.push_back(&s);
    }
    for (Staged::State* s : done) {
        if (!s->previous.empty()) {
            (void)::unlink(s->previous.c_str());
            s->previous.clear();
        }
    }
    Status status = Status::Ok();
    for (Staged* staged : files) {
        Staged::State& s = *staged->m_state;
        if (s.file && s.file->Get() >= 0) {
            const Status closed = s.file->Close();
            if (!closed && status) {
                status = closed;
            }
        }
        if (s.inPlace) {
            continue;
        }
        // A lone file cleans up only while no commit together is under way.
        if (together) {
            RemoveLeftovers(s.path);
        } else if (TargetLock turn(s.path); turn.TryTake()) {
            RemoveLeftovers(s.path);
        }
    }
    return status;
}

Status AtomicFile::Write(const std::string& path, const void* data, std::size_t length, Sync sync,
                         Access access, Wait wait) {
    return WriteStreamed(
        path, [&](const Sink& sink) { return sink(data, length); }, sync, access, wait);
}

Status AtomicFile::WriteStreamed(const std::string& path,
                                 const std::function<Status(const Sink& sink)>& produce, Sync sync,
                                 Access access, Wait wait) {
    Result<Staged> staged = Staged::Open(path, sync, access, wait);
    if (!staged) {
        return staged.GetStatus();
    }
    Staged& file = staged.Value();
    const Status made =
        produce([&file](const void* data, std::size_t length) { return file.Write(data, length); });
    if (!made) {
        return made;
    }
    return Commit({&file});
}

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

bool AtomicFile::IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    const auto resolved = [](const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::path absolute = fs::path(path);
        if (!absolute.is_absolute()) {
            absolute = fs::current_path(error) / absolute;
        }
        const fs::path canonical = fs::weakly_canonical(absolute, error);
        return (error ? absolute.lexically_normal() : canonical).string();
    };
    return resolved(first) == resolved(second);
}
