#include "core/util/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/// Closes and, unless released, removes the temporary file.
class TempFileGuard {
public:
    TempFileGuard(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~TempFileGuard() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    int Fd() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void Keep() { m_path.clear(); }

private:
    int m_fd;
    std::string m_path;
};

bool WriteAll(int fd, const char* p, std::size_t left, std::string* error) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = std::strerror(errno);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

/// Devices and pipes cannot be replaced by a rename (that would put a plain
/// file where /dev/null was): they are written in place.
bool WriteInPlace(const std::string& path, const void* data, std::size_t length,
                  std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, static_cast<const char*>(data), length, error);
    if (::close(fd) != 0 && written) {
        *error = std::strerror(errno);
        return false;
    }
    return written;
}

}  // namespace

static bool WriteWhole(const std::string& requested, const void* data, std::size_t length,
                       std::string* error, AtomicFile::Sync sync) {
    // A symbolic link stays a link: the file it points to is replaced.
    std::string path = requested;
    std::vector<char> resolved(PATH_MAX + 1, '\0');
    if (::realpath(requested.c_str(), resolved.data()) != nullptr) {
        path = resolved.data();
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = std::strerror(EISDIR);
            return false;
        }
        return WriteInPlace(path, data, length, error);
    }

    std::string templ = path + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    TempFileGuard temp(fd, name.data());

    if (exists) {
        // A replaced file keeps its mode: a file made private stays private.
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // mkstemp creates the file 0600; give it the mode a new file would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    if (!WriteAll(fd, static_cast<const char*>(data), length, error)) {
        return false;
    }
    if ((sync == AtomicFile::Sync::kDurable && ::fsync(fd) != 0) || !temp.Close()) {
        *error = std::strerror(errno);
        return false;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    temp.Keep();
    return true;
}

Status AtomicFile::Write(const std::string& path, const void* data, std::size_t length, Sync sync) {
    std::string error;
    return WriteWhole(path, data, length, &error, sync) ? Status::Ok() : Status::Failure(error);
}
