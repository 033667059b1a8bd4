/*
 * Runs CmsDump against real files in temporary directories: a dump writes an envelope's bytes into
 * a chosen directory under the export's base name with the ending .bin. Most tests go through the
 * Dump helper, then compare the reported step, path and reason with what is on disk afterwards.
 * The refusals matter as much as the writing, since a dump must neither block, create a chain of
 * directories nor overwrite the export. The last two tests check the naming and the file
 * comparison on their own.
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
        // 7 shares no factor with 256, so any 256 consecutive steps give every byte value once;
        // 600 steps run through them all more than twice. For i = 37 the byte is 259 % 256 = 3.
        bytes += static_cast<char>(i * 7 % 256);
    }
    return bytes;
}

using Step = CmsDump::Outcome::Step;

/// The dump of an export with dumps on, as the window asks for it.
CmsDump::Outcome Dump(const std::string& dir, const std::string& exported,
                      const std::string& bytes) {
    // The bytes are lent for the call, and the length goes along because the envelope contains
    // NULs.
    return CmsDump::ForExport(true, dir, exported,
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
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
        if (c.existing) {
            // The row without this step leaves its directory missing, so that the dump itself has
            // to create it.
            fs::create_directories(directory);
        }
        // Just the name "report" is taken from the export's path; its directory plays no part in
        // where the dump goes.
        const CmsDump::Outcome dump = Dump(directory, "/somewhere/else/report.png", envelope);
        ASSERT_EQ(dump.step, Step::kWritten) << dump.reason;
        // Compared as paths, not as strings, so the row with a trailing slash needs no expectation
        // of its own.
        EXPECT_EQ(fs::path(dump.path), fs::path(directory) / "report.bin");
        EXPECT_EQ(ReadFile(dump.path), envelope);
        EXPECT_EQ(fs::directory_iterator(directory)->path(), fs::path(dump.path)) << "nothing else";
    }
}

TEST(CmsDump, ReplacesAnEarlierDump) {
    TempDir dir;
    // Much longer than the new dump, so that old bytes left behind the first three would show.
    testsupport::WriteFile(dir.File("report.bin"), std::string(5000, 'o'));
    ASSERT_EQ(Dump(dir.Path().string(), "report.png", "new").step, Step::kWritten);
    EXPECT_EQ(ReadFile(dir.File("report.bin")), "new");
}

TEST(CmsDump, APipeWithoutAReaderIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("report.bin").c_str(), 0600), 0);
    CmsDump::Outcome dump;
    // Opening a pipe for writing normally waits until someone reads it, which would hang the
    // export. The outcome lives outside the lambda so that it can be checked once the call has
    // returned.
    EXPECT_TRUE(testsupport::ReturnsWithoutAReader(
        dir.File("report.bin"), [&] { dump = Dump(dir.Path().string(), "report.png", "new"); }));
    EXPECT_EQ(dump.step, Step::kWriteFailed);
    EXPECT_EQ(dump.reason, "no program reads this pipe");
}

TEST(CmsDump, CreatesNoMissingParents) {
    TempDir dir;
    testsupport::WriteFile(dir.File("file"), "x");
    const struct {
        std::string directory;
        // ENOENT where the parent is missing; ENOTDIR where a regular file stands in the
        // directory's place or in its parent's.
        int reason;
    } cases[] = {
        {dir.File("missing/dumps"), ENOENT},
        {dir.File("file"), ENOTDIR},
        {dir.File("file/dumps"), ENOTDIR},
    };
    for (const auto& c : cases) {
        const CmsDump::Outcome dump = Dump(c.directory, "report.png", "x");
        EXPECT_EQ(dump.step, Step::kNoDirectory) << c.directory;
        EXPECT_EQ(dump.reason, std::strerror(c.reason)) << c.directory;
    }
    // One missing level may be created, as an earlier test shows, but not two: the parent must not
    // be left behind either.
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST(CmsDump, AnUnwritableDirectoryReportsTheReason) {
    // Not even root may create files in procfs.
    const CmsDump::Outcome dump = Dump("/proc/self", "report.png", "x");
    EXPECT_EQ(dump.step, Step::kWriteFailed);
    // The path is filled in although the write failed, so a message can name the file.
    EXPECT_EQ(dump.path, "/proc/self/report.bin");
    EXPECT_FALSE(dump.reason.empty());
    EXPECT_FALSE(fs::exists("/proc/self/report.bin"));
}

// Dumps off, no directory set, or a plain barcode: nothing is made, not even
// the directory.
TEST(CmsDump, NothingIsDumpedUnlessAllThreeAreThere) {
    TempDir dir;
    const std::string directory = dir.File("dumps");
    const unsigned char envelope[] = {0x30, 0x80, 0x00};
    const struct {
        const char* name;
        bool enabled;
        std::string directory;
        const unsigned char* envelope;
        // The length counts as well as the pointer: the last row passes a valid pointer with 0
        // bytes and is treated like no envelope.
        std::size_t length;
    } cases[] = {
        {"dumps off", false, directory, envelope, sizeof envelope},
        {"no directory set", true, "", envelope, sizeof envelope},
        {"no envelope", true, directory, nullptr, 0},
        {"an empty envelope", true, directory, envelope, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, since the Dump helper always switches dumps on.
        const CmsDump::Outcome dump = CmsDump::ForExport(
            c.enabled, c.directory, dir.File("report.png"), c.envelope, c.length);
        EXPECT_EQ(dump.step, Step::kNotAsked);
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}

// An export named report.bin into the dump directory is the dump's own
// name: the export stays as it was written.
TEST(CmsDump, NeverReplacesTheExportItBelongsTo) {
    TempDir dir;
    const std::string exported = dir.File("report.bin");
    testsupport::WriteFile(exported, "the exported image");
    // The added "." makes the dump's path differ from the export's as text while both name one
    // file, so comparing strings would not notice the clash.
    const CmsDump::Outcome dump = Dump(dir.File("."), exported, "envelope");
    EXPECT_EQ(dump.step, Step::kWouldReplaceExport);
    EXPECT_EQ(ReadFile(exported), "the exported image");
}

TEST(CmsDump, BaseNameDropsDirectoryAndLastExtension) {
    const struct {
        const char* exported;
        // The last extension goes, and dots in directory names do not count. A leading dot starts
        // a name and not an extension, so ".png" stays whole.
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
    // sub/up leads back to the temporary directory, so a.bin can also be reached as sub/up/a.bin.
    fs::create_directory_symlink(dir.Path(), dir.File("sub/up"));
    // Both names of a hard link are equally real, so resolving paths cannot show that they are one
    // file; the file's identity must be compared.
    ASSERT_EQ(::link(dir.File("a.bin").c_str(), dir.File("hard.bin").c_str()), 0);
    const struct {
        const char* name;
        std::string first, second;
        // Files that do not exist yet are judged by their folder and name: sub/up/new.bin and
        // sub/../new.bin would land in one place. If just one of the two exists, they differ.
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
        EXPECT_EQ(CmsDump::IsSameFile(c.first, c.second), c.same);
        // Asked both ways round, because the answer must not depend on which path comes first.
        EXPECT_EQ(CmsDump::IsSameFile(c.second, c.first), c.same);
    }
}

}  // namespace
