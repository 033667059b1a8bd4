#include "core/output/CmsDump.h"

#include <sys/stat.h>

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
        bytes += static_cast<char>(i * 7 % 256);
    }
    return bytes;
}

enum class Outcome { kWritten, kNoDirectory, kWriteFailed };

/// The two steps as the window takes them: the directory, then the file.
Outcome Dump(const std::string& dir, const std::string& exported, const std::string& bytes,
             std::string* dumpPath, std::string* error) {
    *dumpPath = CmsDump::DumpPath(dir, exported);
    const Status made = CmsDump::MakeDirectory(dir);
    if (!made) {
        *error = made.Reason();
        return Outcome::kNoDirectory;
    }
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
        if (c.existing) {
            fs::create_directories(directory);
        }
        std::string dumpPath, error;
        ASSERT_EQ(Dump(directory, "/somewhere/else/report.png", envelope, &dumpPath, &error),
                  Outcome::kWritten)
            << error;
        EXPECT_EQ(fs::path(dumpPath), fs::path(directory) / "report.bin");
        EXPECT_EQ(ReadFile(dumpPath), envelope);
        EXPECT_EQ(fs::directory_iterator(directory)->path(), fs::path(dumpPath)) << "nothing else";
    }
}

TEST(CmsDump, ReplacesAnEarlierDump) {
    TempDir dir;
    testsupport::WriteFile(dir.File("report.bin"), std::string(5000, 'o'));
    std::string dumpPath, error;
    ASSERT_EQ(Dump(dir.Path().string(), "report.png", "new", &dumpPath, &error), Outcome::kWritten);
    EXPECT_EQ(ReadFile(dir.File("report.bin")), "new");
}

TEST(CmsDump, CreatesNoMissingParents) {
    TempDir dir;
    testsupport::WriteFile(dir.File("file"), "x");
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
        EXPECT_EQ(error, std::strerror(c.reason)) << c.directory;
    }
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST(CmsDump, AnUnwritableDirectoryReportsTheReason) {
    // Not even root may create files in procfs.
    std::string dumpPath, error;
    EXPECT_EQ(Dump("/proc/self", "report.png", "x", &dumpPath, &error), Outcome::kWriteFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists("/proc/self/report.bin"));
}

TEST(CmsDump, BaseNameDropsDirectoryAndLastExtension) {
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

}  // namespace
