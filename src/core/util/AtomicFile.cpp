#include "core/util/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/util/Descriptor.h"
#include "core/util/FileLock.h"
#include "core/util/InPlaceWrite.h"
#include "core/util/PathResolver.h"
#include "core/util/SecureWipe.h"
#include "core/util/TemporaryNames.h"
#include "core/util/Translatable.h"

namespace {

Status SystemFailure(int error) {
    return Status::Failure(std::strerror(error));
}

Status LastFailure() {
    return SystemFailure(errno);
}

/// Beside a target while a process puts files in place there, so that two
/// commits to it never interleave and the clean-up of one never removes the
/// old version the other may still have to put back.
const std::string kLockMark = ".quorell-lock";

/// The old file's owner, group and permissions for the new one. Only root
/// may give a file away; anyone may keep a group they belong to.
void TakeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Failing that too, the file keeps the writer's group.
        [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: a change of owner clears set-user-ID bits.
    (void)::fchmod(fd, old.st_mode & 07777);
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
    const Result<PathResolver::Target> target = PathResolver::Resolve(requested);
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
        const Status trusted = PathResolver::MayOpenExisting(path, st);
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
    int fd =
        ::open(PathResolver::Split(path).first.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return LastFailure();
        }
        // No unnamed files here: a named one, locked while this process lives.
        std::string templ = path + TemporaryNames::kMark + "XXXXXX";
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
        AppendWiping(s.held, std::string_view(static_cast<const char*>(data), length));
        return Status::Ok();
    }
    return WriteAll(s.file->Get(), data, length);
}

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
        Result<std::string> temporary = TemporaryNames::LinkBeside(s.file->Get(), s.path);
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
    std::vector<std::unique_ptr<FileLock>> turns;
    bool told = false;
    for (const std::string& target : targets) {
        turns.push_back(std::make_unique<FileLock>(target + kLockMark, FileLock::Kind::kLockFile));
        const Status taken = turns.back()->Take(std::nullopt, [&] {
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
        // A lone file cleans up only while no commit together is under way;
        // mostly there is nothing to clean, and no lock file to make for it.
        if (together) {
            TemporaryNames::RemoveLeftovers(s.path);
        } else if (TemporaryNames::AnyBeside(s.path)) {
            if (FileLock turn(s.path + kLockMark, FileLock::Kind::kLockFile);
                turn.Take(std::chrono::milliseconds(0))) {
                TemporaryNames::RemoveLeftovers(s.path);
            }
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
