/*
 * Runs CmsDump against real files in temporary directories and compares what lands on disk. The
 * write tests go through Dump(), which works out the path, makes the directory and then writes,
 * stopping at the first step that fails; its Outcome names that step and the error string carries
 * the reason. BaseName and IsSameFile touch no dump and are called directly on tables of cases.
 */
#include "core/output/CmsDump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

// Bytes of every value, NUL and high bytes included.
std::string Envelope() {
    std::string bytes;
    for (int i = 0; i < 600; ++i) {
        // 7 shares no factor with 256, so i = 0 to 255 gives each byte value once in a scattered
        // order: i = 36 gives 252, i = 37 gives 259 % 256 = 3. The 600 bytes go through that cycle
        // more than twice.
        bytes += static_cast<char>(i * 7 % 256);
    }
    return bytes;
}

enum class Outcome { kWritten, kNoDirectory, kWriteFailed };

/// The two steps as the window takes them: the directory, then the file.
Outcome Dump(const std::string& dir, const std::string& exported, const std::string& bytes,
             std::string* dumpPath, std::string* error) {
    *dumpPath = CmsDump::DumpPath(dir, exported);
    // Returning here on failure means Write is not tried, so kWriteFailed implies that the
    // directory step succeeded. The dump path is already set in either case.
    const Status made = CmsDump::MakeDirectory(dir);
    if (!made) {
        *error = made.Reason();
        return Outcome::kNoDirectory;
    }
    // The length is passed beside the pointer, so the NUL bytes in Envelope() do not end the data
    // early.
    const Status written = CmsDump::Write(
        *dumpPath, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    *error = written.Reason();
    return written ? Outcome::kWritten : Outcome::kWriteFailed;
}

TEST(CmsDump, WritesTheEnvelopeAsTheExportsBaseNameDotBin) {
    TempDir dir;
    const std::string envelope = Envelope();
    const struct {
        const char* name;
        std::string directory;  // relative to the temporary directory
        bool existing;
    } cases[] = {
        {"existing directory", "dumps", true},
        {"trailing slash", "dumps/", true},
        {"last component missing: created", "new", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string directory = dir.File(c.directory);
        // The third case is left uncreated, so its directory can come only from MakeDirectory.
        if (c.existing) {
            fs::create_directories(directory);
        }
        std::string dumpPath, error;
        // The exported file's own directory does not exist and does not matter: only the base name
        // "report" goes into the dump path.
        ASSERT_EQ(Dump(directory, "/somewhere/else/report.png", envelope, &dumpPath, &error),
                  Outcome::kWritten)
            << error;
        // Compared as paths, element by element, so a doubled slash after "dumps/" would not count
        // as a difference.
        EXPECT_EQ(fs::path(dumpPath), fs::path(directory) / "report.bin");
        EXPECT_EQ(ReadFile(dumpPath), envelope);
        EXPECT_EQ(fs::directory_iterator(directory)->path(), fs::path(dumpPath)) << "nothing else";
    }
}

TEST(CmsDump, ReplacesAnEarlierDump) {
    TempDir dir;
    // The old file is longer than the new one: writing 3 bytes over 5000 without truncating would
    // leave a tail of 'o' and fail the comparison below.
    testsupport::WriteFile(dir.File("report.bin"), std::string(5000, 'o'));
    std::string dumpPath, error;
    ASSERT_EQ(Dump(dir.Path().string(), "report.png", "new", &dumpPath, &error), Outcome::kWritten);
    EXPECT_EQ(ReadFile(dir.File("report.bin")), "new");
}

TEST(CmsDump, CreatesNoMissingParents) {
    TempDir dir;
    testsupport::WriteFile(dir.File("file"), "x");
    // Only the last component may be created. The second case names an existing regular file, for
    // which a bare mkdir gives EEXIST, yet ENOTDIR is the reason expected.
    const struct {
        std::string directory;
        int reason;
    } cases[] = {
        {dir.File("missing/dumps"), ENOENT},
        {dir.File("file"), ENOTDIR},
        {dir.File("file/dumps"), ENOTDIR},
    };
    for (const auto& c : cases) {
        std::string dumpPath, error;
        EXPECT_EQ(Dump(c.directory, "report.png", "x", &dumpPath, &error), Outcome::kNoDirectory)
            << c.directory;
        // The reason has to be the bare system text, without a path or prefix.
        EXPECT_EQ(error, std::strerror(c.reason)) << c.directory;
    }
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST(CmsDump, AnUnwritableDirectoryReportsTheReason) {
    // Not even root may create files in procfs.
    std::string dumpPath, error;
    // /proc/self exists, so the directory step passes and the failure comes from Write.
    EXPECT_EQ(Dump("/proc/self", "report.png", "x", &dumpPath, &error), Outcome::kWriteFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists("/proc/self/report.bin"));
}

TEST(CmsDump, BaseNameDropsDirectoryAndLastExtension) {
    // A dot in a directory name is no extension, as in "/home/u.v/report", and neither is a dot
    // that starts the file name: ".png" stays whole while ".hidden.png" loses its last part.
    const struct {
        const char* exported;
        const char* base;
    } cases[] = {
        {"/home/u/report.png", "report"},
        {"report.png", "report"},
        {"/home/u/report", "report"},
        {"/home/u.v/report", "report"},
        {"/home/u/backup.2024.png", "backup.2024"},
        {"/home/u/.png", ".png"},
        {"/home/u/.hidden.png", ".hidden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CmsDump::BaseName(c.exported), c.base) << c.exported;
    }
}

TEST(CmsDump, IsSameFileFollowsLinksAndSpellings) {
    TempDir dir;
    testsupport::WriteFile(dir.File("a.bin"), "a");
    testsupport::WriteFile(dir.File("b.bin"), "b");
    fs::create_directory(dir.File("sub"));
    fs::create_symlink(dir.File("a.bin"), dir.File("link.bin"));
    // sub/up leads back to the temporary directory, so sub/up/a.bin is a.bin itself.
    fs::create_directory_symlink(dir.Path(), dir.File("sub/up"));
    // A hard link has no target to resolve: both paths stay different after following links, and
    // only the identity of the file on disk shows that they are one.
    ASSERT_EQ(::link(dir.File("a.bin").c_str(), dir.File("hard.bin").c_str()), 0);
    // A missing file has no identity to compare, so its place decides: sub/up/new.bin and
    // sub/../new.bin both come to new.bin in the temporary directory, while sub/new.bin does not.
    const struct {
        const char* name;
        std::string first, second;
        bool same;
    } cases[] = {
        {"one path", dir.File("a.bin"), dir.File("a.bin"), true},
        {"two files", dir.File("a.bin"), dir.File("b.bin"), false},
        {"dots and slashes", dir.File("sub/../a.bin"), dir.File("./a.bin"), true},
        {"a link to the file", dir.File("link.bin"), dir.File("a.bin"), true},
        {"a hard link", dir.File("hard.bin"), dir.File("a.bin"), true},
        {"through a linked folder", dir.File("sub/up/a.bin"), dir.File("a.bin"), true},
        {"missing, one place", dir.File("sub/up/new.bin"), dir.File("sub/../new.bin"), true},
        {"missing, two places", dir.File("new.bin"), dir.File("sub/new.bin"), false},
        {"one missing", dir.File("a.bin"), dir.File("new.bin"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked in both orders, since the answer may not depend on which path comes first.
        EXPECT_EQ(CmsDump::IsSameFile(c.first, c.second), c.same);
        EXPECT_EQ(CmsDump::IsSameFile(c.second, c.first), c.same);
    }
}

}  // namespace
