#include "core/util/InPlaceWrite.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/util/Descriptor.h"
#include "core/util/PathResolver.h"
#include "core/util/Translatable.h"

namespace {

Status SystemFailure(int error) {
    return Status::Failure(std::strerror(error));
}

Status LastFailure() {
    return SystemFailure(errno);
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

}  // namespace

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
    const Status trusted = PathResolver::MayOpenExisting(path, st);
    if (!trusted) {
        return trusted;
    }
    const Status written = waits ? AtomicFile::WriteAll(fd.Get(), data, length)
                                 : WriteWithoutWaiting(fd.Get(), data, length);
    const Status closed = fd.Close();
    return written ? closed : written;
}
