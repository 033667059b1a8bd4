#include "core/util/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

std::size_t EntriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, WritesAndReplacesWholeFiles) {
    TempDir dir;
    const std::string path = dir.File("out.bin");
    const std::string first("first\0bytes", 11);
    const Status written = AtomicFile::Write(path, first.data(), first.size());
    ASSERT_TRUE(written) << written.Reason();
    EXPECT_EQ(ReadFile(path), first);

    const Status replaced = AtomicFile::Write(path, "2", 1);
    ASSERT_TRUE(replaced) << replaced.Reason();
    EXPECT_EQ(ReadFile(path), "2");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no temporary file left beside it
}

TEST(AtomicFile, FailureLeavesTargetAndDirectoryUntouched) {
    TempDir dir;
    const std::string path = dir.File("keep.txt");
    testsupport::WriteFile(path, "old");

    // A directory where the file should be: the rename fails.
    const std::string blocked = dir.File("blocked");
    fs::create_directory(blocked);
    testsupport::WriteFile(dir.File("blocked/inside"), "x");
    const Status onDirectory = AtomicFile::Write(blocked, "new", 3);
    EXPECT_FALSE(onDirectory);
    EXPECT_EQ(onDirectory.Reason(), std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(blocked));

    // A missing directory: nothing can be created.
    const Status inMissing = AtomicFile::Write(dir.File("missing/out.txt"), "new", 3);
    EXPECT_FALSE(inMissing);
    EXPECT_EQ(inMissing.Reason(), std::strerror(ENOENT));

    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(AtomicFile, FollowsLinksAndWritesDevicesInPlace) {
    TempDir dir;
    const std::string target = dir.File("target.txt");
    const std::string link = dir.File("link.txt");
    testsupport::WriteFile(target, "old");
    fs::create_symlink(target, link);
    const Status throughLink = AtomicFile::Write(link, "new", 3);
    ASSERT_TRUE(throughLink) << throughLink.Reason();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "new");

    const Status toDevice = AtomicFile::Write("/dev/null", "x", 1);
    ASSERT_TRUE(toDevice) << toDevice.Reason();
    EXPECT_EQ(fs::status("/dev/null").type(), fs::character_file);
}

// A file written bit by bit appears under its name only when whole; a
// producer that fails or throws leaves the old file and nothing beside it,
// and a pipe gets nothing of it.
TEST(AtomicFile, StreamedFileIsNamedOnlyOnceWhole) {
    TempDir dir;
    const std::string path = dir.File("sheet.pdf");
    testsupport::WriteFile(path, "old");
    const auto chunks = [&](const AtomicFile::Sink& sink) {
        const std::string before = ReadFile(path);
        for (const char* chunk : {"first ", "second ", "third"}) {
            const Status put = sink(chunk, std::strlen(chunk));
            if (!put) {
                return put;
            }
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_EQ(EntriesIn(dir.Path()), 1u);
        }
        return Status::Ok();
    };
    const Status written = AtomicFile::WriteStreamed(path, chunks);
    ASSERT_TRUE(written) << written.Reason();
    EXPECT_EQ(ReadFile(path), "first second third");

    const Status failed = AtomicFile::WriteStreamed(path, [&](const AtomicFile::Sink& sink) {
        EXPECT_TRUE(chunks(sink));
        return Status::Failure("a device failed");
    });
    EXPECT_EQ(failed.Reason(), "a device failed");
    EXPECT_THROW((void)AtomicFile::WriteStreamed(path,
                                                 [&](const AtomicFile::Sink& sink) -> Status {
                                                     EXPECT_TRUE(chunks(sink));
                                                     throw std::runtime_error("thrown");
                                                 }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(path), "first second third");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    const TempDir pipeDir;
    const std::string pipePath = pipeDir.File("pipe");
    ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0);
    const int reader = ::open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(AtomicFile::WriteStreamed(pipePath, [&](const AtomicFile::Sink& sink) {
        EXPECT_TRUE(sink("half", 4));
        return Status::Failure("stopped");
    }));
    ASSERT_TRUE(AtomicFile::WriteStreamed(pipePath, chunks));
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 18);
    EXPECT_STREQ(got, "first second third");
    ::close(reader);
}

TEST(AtomicFile, OnlyDescriptorsTheProcessWasStartedWithAreTargets) {
    // Standard error was open before the test began; a pipe opened since is
    // one of the process's own files, however it is named.
    const Status toStandardError = AtomicFile::Write("/dev/stderr", "", 0);
    EXPECT_TRUE(toStandardError) << toStandardError.Reason();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string number = std::to_string(fds[1]);
    for (const std::string& path : {"/proc/self/fd/" + number, "/dev/fd/" + number}) {
        const Status written = AtomicFile::Write(path, "x", 1);
        EXPECT_EQ(written.Reason(), std::strerror(EBADF)) << path;
    }
    ::close(fds[1]);
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 0) << "the pipe got a byte";
    ::close(fds[0]);
}

TEST(AtomicFile, UnwritablePlacesAreReported) {
    // Places no one may create files in, root included.
    const char* places[] = {"/proc/quorell-test.bin", "/dev/null/quorell-test.bin"};
    for (const char* place : places) {
        const Status written = AtomicFile::Write(place, "x", 1);
        EXPECT_FALSE(written) << place;
        EXPECT_FALSE(written.Reason().empty()) << place;
    }
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissions) {
    TempDir dir;
    struct UmaskScope {
        mode_t old = ::umask(022);
        ~UmaskScope() { ::umask(old); }
    } umask022;
    struct Case {
        const char* name;
        mode_t before;  // 0: no file yet
        mode_t after;
        AtomicFile::Access access = AtomicFile::Access::kAsBefore;
    } cases[] = {
        {"private", 0600, 0600},
        {"group-readable", 0640, 0640},
        {"read-only", 0400, 0400},
        {"new", 0, 0644},
        // Secrets: the owner alone, whatever the umask or the old file allowed.
        {"secret-new", 0, 0600, AtomicFile::Access::kOwnerOnly},
        {"secret-over-world-readable", 0644, 0600, AtomicFile::Access::kOwnerOnly},
        {"secret-over-executable", 0755, 0600, AtomicFile::Access::kOwnerOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before == 0400 && ::geteuid() != 0) {
            continue;  // only root may write it; others are refused, as by open()
        }
        const std::string path = dir.File(c.name);
        if (c.before != 0) {
            testsupport::WriteFile(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        const Status written = AtomicFile::Write(path, "new", 3, AtomicFile::Sync::kFast, c.access);
        ASSERT_TRUE(written) << written.Reason();
        EXPECT_EQ(ReadFile(path), "new");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
}

/// Two files staged over old ones, written whole, not yet committed.
struct Pair {
    TempDir dir;
    std::string first = dir.File("first.txt");
    std::string second = dir.File("second.txt");
    Result<AtomicFile::Staged> a = Stage(first, "new first");
    Result<AtomicFile::Staged> b = Stage(second, "new second");

    static Result<AtomicFile::Staged> Stage(const std::string& path, const std::string& text) {
        testsupport::WriteFile(path, "old");
        Result<AtomicFile::Staged> staged = AtomicFile::Staged::Open(path);
        EXPECT_TRUE(staged) << staged.Reason();
        if (staged) {
            EXPECT_TRUE(staged.Value().Write(text.data(), text.size()));
        }
        return staged;
    }
};

TEST(AtomicFileCommit, PutsEveryFileInPlaceAndLeavesNoOtherName) {
    Pair p;
    ASSERT_TRUE(p.a && p.b);
    // Staged, nothing shows yet.
    EXPECT_EQ(ReadFile(p.first), "old");
    EXPECT_EQ(EntriesIn(p.dir.Path()), 2u);
    const Status committed = AtomicFile::Commit({&p.a.Value(), &p.b.Value()});
    ASSERT_TRUE(committed) << committed.Reason();
    EXPECT_TRUE(p.a.Value().Replaced() && p.b.Value().Replaced());
    EXPECT_EQ(ReadFile(p.first), "new first");
    EXPECT_EQ(ReadFile(p.second), "new second");
    EXPECT_EQ(EntriesIn(p.dir.Path()), 2u);
}

TEST(AtomicFileCommit, DroppedUncommittedLeavesTheOldFiles) {
    Pair p;
    ASSERT_TRUE(p.a && p.b);
    p.a = Result<AtomicFile::Staged>(Status::Failure("dropped"));
    p.b = Result<AtomicFile::Staged>(Status::Failure("dropped"));
    EXPECT_EQ(ReadFile(p.first), "old");
    EXPECT_EQ(ReadFile(p.second), "old");
    EXPECT_EQ(EntriesIn(p.dir.Path()), 2u);
}

// A device that refuses its bytes goes before any rename: the file is kept.
TEST(AtomicFileCommit, AFailingDeviceKeepsTheFileBesideIt) {
    TempDir dir;
    const std::string path = dir.File("kept.txt");
    Result<AtomicFile::Staged> file = Pair::Stage(path, "new");
    Result<AtomicFile::Staged> full = AtomicFile::Staged::Open("/dev/full");
    ASSERT_TRUE(file && full) << full.Reason();
    ASSERT_TRUE(full.Value().Write("x", 1));
    const Status committed = AtomicFile::Commit({&file.Value(), &full.Value()});
    EXPECT_EQ(committed.Reason(), std::strerror(ENOSPC));
    EXPECT_FALSE(file.Value().Replaced());
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

/// Another process in the middle of putting files in place: it holds the
/// lock file beside `target` as such a commit does, until released.
class OtherTurn {
public:
    explicit OtherTurn(const std::string& target) {
        const std::string lock = target + ".quorell-lock";
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            char byte = 0;
            if (fd < 0 || ::fchmod(fd, 0600) != 0 || ::flock(fd, LOCK_EX) != 0 ||
                ::write(ready[1], "x", 1) != 1) {
                ::_exit(1);
            }
            ::_exit(::read(release[0], &byte, 1) < 0 ? 1 : 0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the other process did not get the lock";
        ::close(ready[0]);
    }
    ~OtherTurn() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
        }
        Release();
    }
    OtherTurn(const OtherTurn&) = delete;
    OtherTurn& operator=(const OtherTurn&) = delete;

    /// Ends its turn, leaving its lock file as a killed process would.
    void Release() {
        if (m_release >= 0) {
            ::close(m_release);
            m_release = -1;
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
};

// The turn of one commit of several files ends before the next one's
// starts, and clean-up leaves alone what a commit under way swapped out.
TEST(AtomicFileCommit, FilesTogetherWaitForAnotherProcessPuttingThemInPlace) {
    Pair p;
    ASSERT_TRUE(p.a && p.b);
    const std::string swappedOut = p.second + ".quorell-Ab12Cd";
    testsupport::WriteFile(swappedOut, "the other's old second");
    OtherTurn other(p.second);

    std::atomic<bool> told{false};
    std::future<Status> committed = std::async(std::launch::async, [&] {
        return AtomicFile::Commit({&p.a.Value(), &p.b.Value()}, [&] { told = true; });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!told && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(told) << "the commit did not say it waits";
    EXPECT_EQ(ReadFile(p.first), "old");
    EXPECT_EQ(ReadFile(p.second), "old");
    // A lone file is put in place meanwhile, and cleans up nothing.
    const Status lone = AtomicFile::Write(p.second, "lone", 4);
    ASSERT_TRUE(lone) << lone.Reason();
    EXPECT_EQ(ReadFile(swappedOut), "the other's old second");

    other.Release();
    const Status done = committed.get();
    ASSERT_TRUE(done) << done.Reason();
    EXPECT_EQ(ReadFile(p.first), "new first");
    EXPECT_EQ(ReadFile(p.second), "new second");
    // The other's turn over, its leftover goes, and so do both lock files.
    EXPECT_EQ(EntriesIn(p.dir.Path()), 2u);
}

struct PlantedLock {
    const char* name;
    std::string plant;  // shell commands in the shared folder
    bool byOtherUser;
    std::string refusal;  // the end of the commit's reason; empty: it succeeds
};

void PrintTo(const PlantedLock& c, std::ostream* os) {
    *os << c.name;
}

/// A folder's entries: a file's bytes, or what kind of entry it is.
std::map<std::string, std::string> Entries(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const fs::file_type type = fs::symlink_status(e.path()).type();
        entries[e.path().filename().string()] = type == fs::regular_file
                                                    ? ReadFile(e.path().string())
                                                : type == fs::symlink_file ? "<link>"
                                                                           : "<other>";
    }
    return entries;
}

// A lone write takes away what a killed run left under a temporary name of
// its file, and nothing else: not a name in use, not another file's, not a
// name of another shape.
TEST(AtomicFileCommit, ALoneFileRemovesOnlyWhatAKilledRunLeftBesideIt) {
    TempDir dir;
    const struct {
        const char* name;
        bool locked;  // held by a live process, as one under way holds it
        bool stays;
    } planted[] = {
        {"t.txt.quorell-Zz9Yx8", false, false}, {"t.txt.quorell-Hd7Kq2", true, true},
        {"u.txt.quorell-Ab12Cd", false, true},  {"t.txt.quorell-ab", false, true},
        {"t.txt.backup", false, true},
    };
    std::vector<int> held;
    std::map<std::string, std::string> expected;
    for (const auto& p : planted) {
        testsupport::WriteFile(dir.File(p.name), p.name);
        if (p.locked) {
            held.push_back(::open(dir.File(p.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(held.back(), LOCK_EX), 0) << std::strerror(errno);
        }
        if (p.stays) {
            expected[p.name] = p.name;
        }
    }
    const Status lone = AtomicFile::Write(dir.File("t.txt"), "lone", 4);
    for (const int fd : held) {
        ::close(fd);
    }
    ASSERT_TRUE(lone) << lone.Reason();
    expected["t.txt"] = "lone";
    EXPECT_EQ(Entries(dir.Path()), expected);
}

class AtomicFileLock : public ::testing::TestWithParam<PlantedLock> {};

// Whatever stands where the lock file goes in a world-writable sticky
// folder, a commit takes only this user's own empty lock file: a link is
// never followed, a pipe never waited on, and a plain write goes on.
TEST_P(AtomicFileLock, OnlyThisUsersOwnLockFileIsTaken) {
    const PlantedLock& c = GetParam();
    if (c.byOtherUser && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant as another user";
    }
    TempDir dir;
    const fs::path shared = dir.StickyFolder("shared");
    ASSERT_FALSE(shared.empty());
    const std::string victim = dir.File("victim");
    const std::string as =
        c.byOtherUser ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    ASSERT_EQ(testsupport::Run(as + "sh -c " +
                               testsupport::Quote("cd " + testsupport::Quote(shared.string()) +
                                                  " && " + c.plant))
                  .exitCode,
              0);
    Result<AtomicFile::Staged> a = Pair::Stage((shared / "t.txt").string(), "new t");
    Result<AtomicFile::Staged> b = Pair::Stage((shared / "u.txt").string(), "new u");
    ASSERT_TRUE(a && b);
    const std::map<std::string, std::string> before = Entries(shared);

    bool told = false;
    const Status committed = AtomicFile::Commit({&a.Value(), &b.Value()}, [&] { told = true; });
    EXPECT_FALSE(told);
    std::map<std::string, std::string> expected = before;
    if (c.refusal.empty()) {
        ASSERT_TRUE(committed) << committed.Reason();
        expected.erase("t.txt.quorell-lock");
        expected["t.txt"] = "new t";
        expected["u.txt"] = "new u";
    } else {
        const std::string reason = (shared / "t.txt.quorell-lock").string() + c.refusal;
        EXPECT_EQ(committed.Reason(), reason);
        EXPECT_FALSE(a.Value().Replaced() || b.Value().Replaced());
    }
    // Dropped, the new versions leave no name behind.
    a = Result<AtomicFile::Staged>(Status::Failure("dropped"));
    b = Result<AtomicFile::Staged>(Status::Failure("dropped"));
    EXPECT_EQ(Entries(shared), expected);
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));

    const Status lone = AtomicFile::Write((shared / "t.txt").string(), "lone", 4);
    ASSERT_TRUE(lone) << lone.Reason();
    expected["t.txt"] = "lone";
    EXPECT_EQ(Entries(shared), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, AtomicFileLock,
    ::testing::Values(
        // What a killed run of this user left: taken, then removed.
        PlantedLock{"OwnLeftover", ": > t.txt.quorell-lock && chmod 600 t.txt.quorell-lock", false,
                    ""},
        PlantedLock{"OwnFileOfThatName", "echo mine > t.txt.quorell-lock", false,
                    " is in the way (not a lock file)"},
        PlantedLock{"OtherUsersLink", "ln -s ../victim t.txt.quorell-lock", true,
                    " is in the way (not a lock file)"},
        PlantedLock{"OtherUsersPipe", "mkfifo -m 666 t.txt.quorell-lock", true,
                    " belongs to another user"},
        PlantedLock{"OtherUsersEmptyFile", ": > t.txt.quorell-lock && chmod 600 t.txt.quorell-lock",
                    true, " belongs to another user"}),
    [](const ::testing::TestParamInfo<PlantedLock>& info) { return info.param.name; });

}  // namespace
