// The advisory lock, against another process that holds it: flock(1), which
// also witnesses what this process holds.

#include "core/util/FileLock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/BackgroundProgram.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Quote;
using testsupport::TempDir;

/// Waits for `done` for at most 30 seconds; whether it came.
template <typename Condition>
bool WaitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

/// flock(1) holding `path` locked until the object goes (killed, by its
/// process group).
class OtherHolder {
public:
    OtherHolder(const std::string& path, const std::string& ready)
        : m_program("exec flock -x " + Quote(path) + " sh -c " +
                    Quote(": > " + Quote(ready) + " && exec sleep 600")) {
        EXPECT_TRUE(WaitFor([&] { return Exists(ready); })) << "flock did not take " << path;
        std::remove(ready.c_str());
    }

private:
    testsupport::BackgroundProgram m_program;
};

/// Whether another process finds `path` locked.
bool LockedForOthers(const std::string& path) {
    return testsupport::Run("flock -n " + Quote(path) + " true").exitCode == 1;
}

/// An empty file of this user, mode 0600, as a lock file must be.
void MakeLockFile(const std::string& path) {
    testsupport::WriteFile(path, "");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

struct KindCase {
    const char* name;
    FileLock::Kind kind;
    std::optional<std::chrono::milliseconds> patience;  // for a wait that ends
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

const KindCase kKinds[] = {
    {"TheFile", FileLock::Kind::kTheFile, 30000ms},
    {"LockFile", FileLock::Kind::kLockFile, std::nullopt},
};

class FileLockKind : public testing::TestWithParam<KindCase> {};

TEST_P(FileLockKind, AnotherHoldersLockIsWaitedForOnlyAsLongAsAsked) {
    const KindCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("target");
    MakeLockFile(path);
    std::optional<OtherHolder> other(std::in_place, path, dir.File("ready"));

    FileLock lock(path, c.kind);
    int told = 0;
    const auto start = std::chrono::steady_clock::now();
    const Status busy = lock.Take(100ms, [&] { ++told; });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(busy);
    EXPECT_EQ(busy.Reason(), path + " is locked");
    EXPECT_TRUE(lock.Busy());
    EXPECT_EQ(told, 1);
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 20s);

    other.reset();
    const Status taken = lock.Take(c.patience);
    ASSERT_TRUE(taken) << taken.Reason();
    EXPECT_FALSE(lock.Busy());
    EXPECT_TRUE(LockedForOthers(path));
}

TEST_P(FileLockKind, AFileReplacedOrRemovedWhileWaitingIsNotTheOneLocked) {
    const KindCase& c = GetParam();
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        TempDir dir;
        const std::string path = dir.File("target");
        MakeLockFile(path);
        std::optional<OtherHolder> other(std::in_place, path, dir.File("ready"));

        std::atomic<bool> waiting{false};
        FileLock lock(path, c.kind);
        std::future<Status> taken = std::async(
            std::launch::async, [&] { return lock.Take(c.patience, [&] { waiting = true; }); });
        ASSERT_TRUE(WaitFor([&] { return waiting.load(); })) << "the lock did not wait";
        // As a writer puts a new version in place, or a holder removes its lock file.
        if (replaced) {
            MakeLockFile(dir.File("new"));
            ASSERT_EQ(std::rename(dir.File("new").c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(std::remove(path.c_str()), 0);
        }
        other.reset();
        const Status status = taken.get();
        ASSERT_TRUE(status) << status.Reason();
        // The lock stands on what the name stands for now, or on nothing
        // when the file itself is gone; a lock file is made anew.
        const bool named = replaced || c.kind == FileLock::Kind::kLockFile;
        EXPECT_EQ(Exists(path), named);
        if (named) {
            EXPECT_TRUE(LockedForOthers(path));
        }
    }
}

TEST_P(FileLockKind, ReleasedWhenItGoes) {
    const KindCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("target");
    MakeLockFile(path);
    {
        FileLock lock(path, c.kind);
        const Status taken = lock.Take(0ms);
        ASSERT_TRUE(taken) << taken.Reason();
        EXPECT_TRUE(LockedForOthers(path));
    }
    // A lock file goes with its lock; the file itself stays, free.
    if (c.kind == FileLock::Kind::kLockFile) {
        EXPECT_FALSE(Exists(path));
    } else {
        ASSERT_TRUE(Exists(path));
        EXPECT_FALSE(LockedForOthers(path));
    }
}

TEST_P(FileLockKind, AMissingFileIsNoFailure) {
    const KindCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("target");
    FileLock lock(path, c.kind);
    const Status taken = lock.Take(0ms);
    ASSERT_TRUE(taken) << taken.Reason();
    // The file itself is not made; a lock file is, as its kind asks.
    if (c.kind == FileLock::Kind::kTheFile) {
        EXPECT_FALSE(Exists(path));
        return;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(LockedForOthers(path));
}

/// What Take(0ms) gives in a child process, so that a take that never ends
/// fails the test instead of holding it: none when it did not end in 30 s.
std::optional<std::string> TakeInAChild(const std::string& path, FileLock::Kind kind) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        FileLock lock(path, kind);
        const Status status = lock.Take(0ms);
        const std::string reason = status ? "ok" : status.Reason();
        ::_exit(::write(out[1], reason.data(), reason.size()) < 0 ? 1 : 0);
    }
    ::close(out[1]);
    pollfd ready{out[0], POLLIN, 0};
    const bool ended = child > 0 && ::poll(&ready, 1, 30000) == 1;
    std::string reason;
    char buffer[256];
    for (ssize_t n; ended && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (child > 0) {
        if (!ended) {
            ::kill(child, SIGKILL);
        }
        ::waitpid(child, nullptr, 0);
    }
    return ended ? std::optional(reason) : std::nullopt;
}

TEST_P(FileLockKind, AMissingFolderEndsTheTake) {
    const KindCase& c = GetParam();
    TempDir dir;
    const std::optional<std::string> reason = TakeInAChild(dir.File("gone/target"), c.kind);
    ASSERT_TRUE(reason) << "the take did not end";
    // Without the file there is nothing to lock; a lock file cannot be made.
    EXPECT_EQ(*reason, c.kind == FileLock::Kind::kTheFile ? "ok" : std::strerror(ENOENT));
    EXPECT_FALSE(Exists(dir.File("gone")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileLockKind, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return info.param.name;
                         });

}  // namespace
