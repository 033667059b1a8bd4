/*
 * Exercises AtomicFile's three routes to a target (a whole buffer, a streamed producer, and staged
 * files committed together) against real files, links, devices and pipes. The tests on regular
 * files work in a temporary directory of their own and compare what ReadFile returns with the old
 * or new bytes. Where EntriesIn follows, it counts the names there, which exposes a leftover
 * temporary file. Pair and its Stage function prepare files for the commit tests, where the order
 * is open, write, then commit or drop.
 */
#include "core/util/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

// Dot files count and "." and ".." do not, so a hidden temporary file would show; what lies in
// subdirectories is not counted.
std::size_t EntriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, WritesAndReplacesWholeFiles) {
    TempDir dir;
    const std::string path = dir.File("out.bin");
    // The length is given because the bytes hold a zero: 5 + 1 + 5 = 11. Without it the string
    // would end at "first".
    const std::string first("first\0bytes", 11);
    const Status written = AtomicFile::Write(path, first.data(), first.size());
    ASSERT_TRUE(written) << written.Reason();
    EXPECT_EQ(ReadFile(path), first);

    // One byte over eleven: a target overwritten without being cut would keep "irst" and the rest
    // behind the "2".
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
    // A rename onto the link's own name would have turned it into a regular file and left the
    // target old.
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
    // Reads the old content afresh on each call, so it serves whether the target holds "old" or
    // the first run's result. After every piece the target must be unchanged and still the sole
    // name in the directory, so the pieces gather somewhere without a name there.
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
        // Every piece is accepted before the failure is returned, so it is the producer's result,
        // not a failed write, that cancels the replacement.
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
    // The reading end is opened first, since opening a pipe for writing waits for a reader or
    // fails; O_NONBLOCK keeps this open from waiting for a writer in turn.
    const int reader = ::open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(AtomicFile::WriteStreamed(pipePath, [&](const AtomicFile::Sink& sink) {
        EXPECT_TRUE(sink("half", 4));
        return Status::Failure("stopped");
    }));
    ASSERT_TRUE(AtomicFile::WriteStreamed(pipePath, chunks));
    char got[64] = {};
    // 6 + 7 + 5 = 18 bytes, the second run alone; had the failed run's "half" got through, 22
    // would be waiting.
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
    // With the writing end closed, an empty pipe reads as ended and gives 0; were it still open,
    // the read would block.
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
    // The umask belongs to the whole process, so it is put back by a destructor, which also runs
    // when a failed ASSERT leaves the test early.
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
        // The mask drops the file type and keeps the set-id and sticky bits, so an unexpected one
        // of those fails too. For "new", 0666 less the umask 022 gives 0644.
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
}

/// Two files staged over old ones, written whole, not yet committed.
struct Pair {
    // Member order matters: the paths need the directory and the staging needs the paths.
    // Destruction runs backwards, so the staged files go before their directory.
    TempDir dir;
    std::string first = dir.File("first.txt");
    std::string second = dir.File("second.txt");
    Result<AtomicFile::Staged> a = Stage(first, "new first");
    Result<AtomicFile::Staged> b = Stage(second, "new second");

    // Static, so a test can stage one file without a whole Pair. It returns a value, which rules
    // out ASSERT; hence EXPECT and a guard around the use of Value().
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
    // Assigning a failure destroys the staged file the result held, which is how an uncommitted
    // one is dropped.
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
    // The write succeeds although the device is full: the error surfaces at the commit.
    ASSERT_TRUE(full.Value().Write("x", 1));
    // The file stands first in the list, so a commit that simply followed list order would have
    // replaced it before the device failed.
    const Status committed = AtomicFile::Commit({&file.Value(), &full.Value()});
    EXPECT_EQ(committed.Reason(), std::strerror(ENOSPC));
    EXPECT_FALSE(file.Value().Replaced());
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

}  // namespace
