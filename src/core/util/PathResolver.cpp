#include "core/util/PathResolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/util/Translatable.h"

namespace {

Status SystemFailure(int error) {
    return Status::Failure(std::strerror(error));
}

Status LastFailure() {
    return SystemFailure(errno);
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
    const bool ownFolder = folder == own + "/fd" || (folder.rfind(own + "/task/", 0) == 0 &&
                                                     PathResolver::Split(folder).second == "fd");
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

}  // namespace

Result<PathResolver::Target> PathResolver::Resolve(const std::string& requested) {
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

Status PathResolver::MayOpenExisting(const std::string& path, const struct stat& entry) {
    if (!S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) {
        return Status::Ok();
    }
    struct stat folder {};
    if (::stat(Split(path).first.c_str(), &folder) != 0) {
        return LastFailure();
    }
    return Trusted(folder, entry) ? Status::Ok() : Status::Failure(kPlantedFile);
}

std::pair<std::string, std::string> PathResolver::Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}
