/*
 * Makes, recognises, links and clears the temporary names that stand beside a target file. Random
 * and IsOf share one pattern, the target's name, the mark and six characters of kLetters, so a
 * change to one must be made in the other. LinkBeside tries names from Random until one is free,
 * while AnyBeside and RemoveLeftovers list the target's folder and test its entries with IsOf.
 */
#include "core/util/TemporaryNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/util/Descriptor.h"
#include "core/util/PathResolver.h"

namespace {

const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomLength = 6;

}  // namespace

std::string TemporaryNames::Random(const std::string& path) {
    unsigned char bytes[kRandomLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Only collisions are at stake, which the caller retries.
        const std::uint64_t seed =
            static_cast<std::uint64_t>(::getpid()) << 20 ^ reinterpret_cast<std::uintptr_t>(&bytes);
        std::memcpy(bytes, &seed, sizeof bytes);
    }
    std::string name = path + kMark;
    for (const unsigned char b : bytes) {
        // sizeof counts the terminating null, so the modulus is 62: a byte of 200 gives 200 % 62 =
        // 14, the letter o.
        name += kLetters[b % (sizeof kLetters - 1)];
    }
    return name;
}

bool TemporaryNames::IsOf(const std::string& entry, const std::string& name) {
    const std::string stem = name + TemporaryNames::kMark;
    // The length test leaves exactly six characters after the stem: for a.pdf the stem has 14 and
    // a match 20, so a.pdf.quorell-old does not count.
    return entry.size() == stem.size() + kRandomLength &&
           entry.compare(0, stem.size(), stem) == 0 &&
           entry.find_first_not_of(kLetters, stem.size()) == std::string::npos;
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

/// Removes what killed processes left under temporary names of `path`:
/// this user's plain files that no live process holds locked.
}  // namespace

bool TemporaryNames::AnyBeside(const std::string& path) {
    const auto [folder, name] = PathResolver::Split(path);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsOf(entry->d_name, name)) {
            return true;
        }
    }
    return false;
}

void TemporaryNames::RemoveLeftovers(const std::string& path) {
    const auto [folder, name] = PathResolver::Split(path);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsOf(entry->d_name, name)) {
            continue;
        }
        // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO of such a
        // name from hanging the loop.
        const Descriptor fd(::openat(::dirfd(dir.get()), entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        // The lock is tried last and without waiting: where a writer still holds flock on its
        // file, this fails and the file stays.
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        (void)::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

/// Gives `fd` a free temporary name beside `path`, since linkat() never replaces.
Result<std::string> TemporaryNames::LinkBeside(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = Random(path);
        // Following the /proc link names the open file itself, even one that has no name yet;
        // without the flag the symbolic link would be the source.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return temporary;
        }
        // Only a taken name leads to another try; any other error ends the loop with its own
        // reason.
        if (errno != EEXIST) {
            return Status::Failure(std::strerror(errno));
        }
    }
    return Status::Failure(std::strerror(EEXIST));
}
