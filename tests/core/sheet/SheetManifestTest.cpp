/*
 * Checks how a device manifest in CSV becomes a list of devices, and how its passwords are guarded
 * on the way. Tables feed text straight to Parse and compare either the devices or the exact
 * refusal. Other tests go through Read, which adds the file's side: its name in the message, its
 * permissions and what kind of file it is. The last test searches the process's memory for a known
 * password, first while the devices hold it and again once they are gone.
 */
#include "core/sheet/SheetManifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "support/MemoryScan.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Copies;
using testsupport::Describe;
using testsupport::ScanMemory;
using testsupport::SecretNeedle;
using testsupport::TempDir;
using testsupport::Total;
using testsupport::WriteFile;

// The expected devices carry std::nullopt where the manifest leaves the password blank, which is
// not the same as an empty string.
struct Good {
    const char* label;
    const char* text;
    std::vector<ManifestDevice> expected;
};

class ManifestParses : public ::testing::TestWithParam<Good> {};

TEST_P(ManifestParses, IntoTheDevicesItLists) {
    const Result<std::vector<ManifestDevice>> got = SheetManifest::Parse(GetParam().text);
    ASSERT_TRUE(got) << got.Reason();
    const std::vector<ManifestDevice>& expected = GetParam().expected;
    // Stops the test on a different count, as the loop indexes the parsed devices by the expected
    // ones.
    ASSERT_EQ(got.Value().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ManifestDevice& d = got.Value()[i];
        EXPECT_EQ(d.line, expected[i].line) << i;
        EXPECT_EQ(d.name, expected[i].name) << i;
        EXPECT_EQ(d.certificate, expected[i].certificate) << i;
        EXPECT_EQ(d.password, expected[i].password) << i;
    }
}

// Within quotes a doubled quote stands for one, so the field " p,""q " is read as a blank, p, a
// comma, a quote, q and a blank. Quotes keep blanks in names and passwords, but a password of
// nothing but blanks counts as none, even in quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestParses,
    ::testing::Values(
        Good{"two_columns",
             "name,certificate\nlobby-1,a.pem\nlobby-2,b.der\n",
             {{2, "lobby-1", "a.pem", std::nullopt}, {3, "lobby-2", "b.der", std::nullopt}}},
        Good{"columns_in_any_order_crlf_blank_lines_no_last_newline",
             "password,certificate,name\r\n\r\nhunter2,c.pem,door\r\n,d.pem,gate",
             {{3, "door", "c.pem", std::string("hunter2")}, {4, "gate", "d.pem", std::nullopt}}},
        Good{"quoted_fields_keep_commas_quotes_and_spaces",
             "name,certificate,password\n\"a, b\",\"x\"\"y.pem\",\" p,\"\"q \"\n",
             {{2, "a, b", "x\"y.pem", std::string(" p,\"q ")}}},
        Good{"every_unquoted_field_is_trimmed",
             "name , certificate,password\n  hall  ,  h.pem , s p \n",
             {{2, "hall", "h.pem", std::string("s p")}}},
        Good{"blanks_around_quotes_are_dropped_inside_kept",
             "name,certificate,password\n  \" hall \" ,\t\"h.pem\"\t, \"\ts p \" \n",
             {{2, " hall ", "h.pem", std::string("\ts p ")}}},
        Good{"blank_passwords_quoted_or_not_are_generated",
             "name,certificate,password\na,a.pem, \nb,b.pem,\t \t\nc,c.pem,\"  \"\n",
             {{2, "a", "a.pem", std::nullopt},
              {3, "b", "b.pem", std::nullopt},
              {4, "c", "c.pem", std::nullopt}}},
        Good{"byte_order_mark_is_skipped",
             "\xEF\xBB\xBFname,certificate\nlobby,a.pem\n",
             {{2, "lobby", "a.pem", std::nullopt}}}),
    [](const ::testing::TestParamInfo<Good>& info) { return info.param.label; });

struct Bad {
    const char* label;
    // A std::string and not a plain pointer, because the NUL row must keep its length: 17 bytes of
    // header line and 6 of record make the 23 given there, and a C string would end at the NUL.
    std::string text;
    const char* reason;
};

class ManifestRefused : public ::testing::TestWithParam<Bad> {};

TEST_P(ManifestRefused, WithTheLineAndWhy) {
    const Result<std::vector<ManifestDevice>> got = SheetManifest::Parse(GetParam().text);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.Reason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestRefused,
    ::testing::Values(
        Bad{"empty", "", "the manifest is empty; it needs the header name,certificate"},
        Bad{"header_only", "name,certificate\n", "the manifest lists no device"},
        Bad{"no_certificate_column", "name,password\na,b\n",
            "line 1: the header has no 'certificate' column"},
        Bad{"unknown_column", "name,cert\n",
            "line 1: column 2 is not name, certificate or password; the header is "
            "name,certificate and optionally password"},
        // Without its header a manifest starts with a device's password.
        Bad{"no_header_never_echoes_a_password", "lobby,a.pem,hunter2\n",
            "line 1: column 1 is not name, certificate or password; the header is "
            "name,certificate and optionally password"},
        Bad{"blank_quoted_name", "name,certificate\n\" \",b.pem\n", "line 2: the name is empty"},
        Bad{"control_characters_are_shown_escaped",
            "name,certificate\n\"a\x1b]0;pwned\x07\\\xC2\x9B\",x.pem\n\"a\x1b]0;"
            "pwned\x07\\\xC2\x9B\",y.pem\n",
            "line 3: the name 'a\\x1b]0;pwned\\x07\\\\\\u009b' is already on line 2"},
        Bad{"column_twice", "name,certificate,name\n", "line 1: column 'name' appears twice"},
        Bad{"too_many_fields", "name,certificate\na,b.pem\nc,d.pem,e\n",
            "line 3: expected 2 fields, found 3"},
        Bad{"too_few_fields", "name,certificate,password\n\na,b.pem\n",
            "line 3: expected 3 fields, found 2"},
        Bad{"empty_name", "name,certificate\n  ,b.pem\n", "line 2: the name is empty"},
        Bad{"empty_certificate", "name,certificate\na,\n", "line 2: the certificate is empty"},
        Bad{"duplicate_name", "name,certificate\na,x.pem\nb,y.pem\na,z.pem\n",
            "line 4: the name 'a' is already on line 2"},
        Bad{"open_quote", "name,certificate\n\"a,b.pem\n", "line 2: a quote is not closed"},
        Bad{"text_after_quote", "name,certificate\n\"a\"x,b.pem\n",
            "line 2: text after a closing quote in field 1"},
        Bad{"nul_byte", std::string("name,certificate\na,b\0c\n", 23),
            "not a text file: it contains a NUL byte"}),
    [](const ::testing::TestParamInfo<Bad>& info) { return info.param.label; });

struct Mode {
    const char* label;
    const char* text;
    mode_t mode;
    bool accepted;
};

class ManifestMode : public ::testing::TestWithParam<Mode> {};

// Passwords in a file others can read are refused, as ssh refuses such a key;
// a manifest of certificates alone is no secret.
TEST_P(ManifestMode, RefusesPasswordsOthersCanRead) {
    const TempDir dir;
    const std::string path = dir.File("devices.csv");
    WriteFile(path, GetParam().text);
    // Set after writing because the mode of a new file depends on the umask, while chmod sets
    // exactly the bits asked for.
    ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
    const Result<std::vector<ManifestDevice>> got = SheetManifest::Read(path);
    EXPECT_EQ(got.IsOk(), GetParam().accepted) << got.Reason();
    if (!GetParam().accepted) {
        char octal[8];
        // Four octal digits with a leading zero, so 0620 prints as "0620" just as the message
        // shows it; with the closing NUL that takes five of the eight bytes.
        std::snprintf(octal, sizeof octal, "%04o", GetParam().mode);
        EXPECT_EQ(got.Reason(), "'" + path +
                                    "' holds passwords but others may read or change it (mode " +
                                    octal + "); run: chmod go-rwx '" + path + "'");
    }
}

// One filled password beside a blank one: a single password is enough to make the whole file
// secret.
const char* const kWithPassword = "name,certificate,password\na,a.pem,secret\nb,b.pem,\n";
// Has the password column but no password in it, so accepting it at 0644 shows that the fields
// decide and not the header.
const char* const kGenerated = "name,certificate,password\na,a.pem,\n";

// Any permission for group or others is enough for a refusal, write alone included (0620 and
// 0602), while the owner's own bits are free. The last two rows share mode 0644 and differ only in
// whether a password is present.
INSTANTIATE_TEST_SUITE_P(Table, ManifestMode,
                         ::testing::Values(Mode{"private_0600", kWithPassword, 0600, true},
                                           Mode{"owner_read_only_0400", kWithPassword, 0400, true},
                                           Mode{"group_writable_0620", kWithPassword, 0620, false},
                                           Mode{"world_writable_0602", kWithPassword, 0602, false},
                                           Mode{"group_readable_0640", kWithPassword, 0640, false},
                                           Mode{"world_readable_0604", kWithPassword, 0604, false},
                                           Mode{"usual_0644", kWithPassword, 0644, false},
                                           Mode{"no_passwords_0644", kGenerated, 0644, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return info.param.label;
                         });

TEST(ManifestRead, NamesTheFileAndLineOfABadManifestAndRefusesNonFiles) {
    const TempDir dir;
    const std::string path = dir.File("m.csv");
    WriteFile(path, "name,certificate\na\n");
    // Read puts the manifest's path in front of the line and reason that Parse gives by itself.
    EXPECT_EQ(SheetManifest::Read(path).Reason(),
              "manifest '" + path + "': line 2: expected 2 fields, found 1");
    // A directory can be opened for reading on Linux, so it needs a refusal of its own and not
    // just the error of a failed open.
    EXPECT_EQ(SheetManifest::Read(dir.Path().string()).Reason(),
              "cannot read '" + dir.Path().string() + "': not a regular file");
    EXPECT_EQ(SheetManifest::Read(dir.File("none.csv")).Reason(),
              "cannot read '" + dir.File("none.csv") + "': No such file or directory");
    // A file that gives more than its size says is read whole all the same.
    const std::string status = SheetManifest::Read("/proc/self/status").Reason();
    // rfind from position 0 tests for a prefix. Files in /proc report a size of 0, so a reader
    // that trusted the size would call this manifest empty; a complaint about column 1 proves that
    // the text arrived.
    EXPECT_EQ(status.rfind("manifest '/proc/self/status': line 1: column 1 is not name", 0), 0u)
        << status;
}

/// Writes a manifest whose one password is the needle's, without a copy of
/// it in this process: the pieces go to the file one by one.
void WriteWithPassword(const std::string& path, const char* before, const char* password,
                       const char* after) {
    // Created for the owner only, since Read refuses a manifest with a password that others may
    // read. O_TRUNC matters because the cases write to the same path one after another.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    for (const char* piece : {before, password, after}) {
        const std::size_t length = std::strlen(piece);
        // Asks for the whole piece in one write; a short write would leave a cut password and a
        // scan for the wrong text.
        ASSERT_EQ(::write(fd, piece, length), static_cast<ssize_t>(length));
    }
    ::close(fd);
}

// Passwords read from a manifest go with the devices read from it: nothing
// of the file's text, its lines or its fields stays in memory.
TEST(ManifestRead, LeavesNoCopyOfAPasswordBehind) {
    // An empty reason means the scan can work here; otherwise the test is skipped, as finding
    // nothing would prove nothing.
    if (const std::string why = testsupport::WhyLeftoversCannotBeSeen(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const SecretNeedle needle;
    // The password sits last in its line, first and in quotes, or in the middle of a file without
    // a final line break, so each way a field can end is scanned for leftovers.
    const struct {
        const char* label;
        const char* before;
        const char* after;
    } cases[] = {
        {"plain field", "name,certificate,password\ngate-1,a.pem,", "\n"},
        {"quoted field, CRLF, last of three", "password,name,certificate\r\n\"",
         "\",gate-1,a.pem\r\nlobby,b.pem,short\r\n"},
        {"no final line break", "name,password,certificate\ngate-1,", ",a.pem"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.File("manifest.csv");
        WriteWithPassword(path, c.before, needle.Password(), c.after);
        {
            // Lives in a block of its own, so that the devices and their passwords are destroyed
            // before the second scan.
            const Result<std::vector<ManifestDevice>> devices = SheetManifest::Read(path);
            ASSERT_TRUE(devices) << devices.Reason();
            ASSERT_TRUE(devices.Value()[0].password);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would write both values into its
            // message on a mismatch, making new copies of the password.
            EXPECT_TRUE(*devices.Value()[0].password == needle.Password());
            // The control for the zero expected below: it shows that the scan does see a password
            // held in memory at this moment.
            EXPECT_GE(Total(ScanMemory(needle.Utf8Tail(), needle)), 1)
                << "the scan finds the password the devices hold";
        }
        const Copies left = ScanMemory(needle.Utf8Tail(), needle);
        EXPECT_EQ(Total(left), 0) << Describe(left);
    }
}

}  // namespace
