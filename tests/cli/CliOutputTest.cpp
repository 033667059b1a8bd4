// Where quorell-cli's output goes, as a shell would set it up: links,
// descriptors, full and closed outputs, files it may not write, other users'
// files, and a process killed half-way. Each case names the whole folder
// before and after.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/BarcodeWitness.h"
#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;

/// One entry of the folder afterwards.
struct Entry {
    std::string name;
    std::string linkTo;   // a symbolic link to this; empty for a plain file
    std::string prefix;   // the file's bytes up to `barcode`, or all of them
    std::string barcode;  // what zbarimg reads in the rest; empty: no barcode
    mode_t mode = 0;      // 0: not checked
    uid_t uid = 0;        // owner, when `mode` is checked
    gid_t gid = 0;
};

struct OutputCase {
    const char* name;
    std::string setup;    // shell commands run in the folder first
    std::string command;  // run in the folder with $CLI and $FIX set
    std::string input;
    int exitCode;
    std::string message;  // part of the one line on standard error; empty: none
    std::vector<Entry> after;
    bool needsRoot = false;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

// An owner the test process is not, for files root replaces and for a user
// who may not write a read-only file.
const std::string kOther = "12345";
const std::string kAsOther =
    "setpriv --reuid=" + kOther + " --regid=" + kOther + " --clear-groups ";
// The process killed at its first write, or as it names the finished file.
const std::string kKilledAt = "strace -f -qq -o /dev/null -e inject=";
const std::string kLong = std::string(2000, 'x');  // a version-40 code with a caption

Entry Barcode(const std::string& name, const std::string& text, const std::string& prefix = "") {
    return Entry{name, "", prefix, text};
}
Entry Bytes(const std::string& name, const std::string& bytes) {
    return Entry{name, "", bytes, ""};
}
Entry Link(const std::string& name, const std::string& to) {
    return Entry{name, to, "", ""};
}
Entry Owned(Entry e, mode_t mode, uid_t uid, gid_t gid) {
    e.mode = mode;
    e.uid = uid;
    e.gid = gid;
    return e;
}

class CliOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CliOutput, LeavesTheFolderAsDescribed) {
    const OutputCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand files to another user";
    }
    TempDir dir;
    TempDir logs;
    // Another user must reach the folder and what it holds.
    fs::permissions(dir.Path(), fs::perms(0777));
    const std::string env = "cd " + Quote(dir.Path().string()) +
                            " && export CLI=" + Quote(QUORELL_CLI) +
                            " FIX=" + Quote(QUORELL_FIXTURES_DIR "/crypto") + " && ";
    ASSERT_EQ(testsupport::Run(env + (c.setup.empty() ? "true" : c.setup)).exitCode, 0) << c.setup;
    const std::string errors = logs.File("stderr");
    const testsupport::CommandResult r =
        testsupport::Run(env + "sh -c " + Quote(c.command) + " 2>" + Quote(errors), c.input);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string stderrText = ReadFile(errors);
    EXPECT_EQ(testsupport::CheckOneLine(stderrText, c.message), "");

    std::map<std::string, Entry> expected;
    for (const Entry& e : c.after) {
        expected[e.name] = e;
    }
    std::set<std::string> seen;
    for (const fs::directory_entry& found : fs::directory_iterator(dir.Path())) {
        const std::string name = found.path().filename().string();
        seen.insert(name);
        const auto it = expected.find(name);
        if (it == expected.end()) {
            ADD_FAILURE() << "left behind: " << name;
            continue;
        }
        const Entry& e = it->second;
        const std::string path = found.path().string();
        if (!e.linkTo.empty()) {
            EXPECT_TRUE(fs::is_symlink(path)) << name;
            EXPECT_EQ(fs::read_symlink(path).string(), e.linkTo) << name;
            continue;
        }
        ASSERT_EQ(fs::symlink_status(path).type(), fs::regular_file) << name;
        const std::string bytes = ReadFile(path);
        if (e.barcode.empty()) {
            EXPECT_EQ(bytes, e.prefix) << name;
        } else {
            ASSERT_EQ(bytes.substr(0, e.prefix.size()), e.prefix) << name;
            const std::string rest = logs.File("rest.png");
            testsupport::WriteFile(rest, bytes.substr(e.prefix.size()));
            EXPECT_EQ(testsupport::DecodeBarcode(rest), e.barcode) << name;
        }
        if (e.mode != 0) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, e.mode) << name;
            EXPECT_EQ(st.st_uid, e.uid) << name;
            EXPECT_EQ(st.st_gid, e.gid) << name;
        }
    }
    for (const auto& [name, e] : expected) {
        EXPECT_EQ(seen.count(name), 1u) << "missing: " << name;
    }
}

const std::string kThumbprint = "$CLI thumbprint \"$FIX/rsa-cert.pem\"";

INSTANTIATE_TEST_SUITE_P(
    Table, CliOutput,
    ::testing::Values(
        // A NUL would end the barcode's text early, and a sealed password
        // would differ from the one on the terminal.
        OutputCase{"NulPng",
                   "",
                   "$CLI png -o out.png",
                   std::string("abc\0def\n", 8),
                   1,
                   "the password contains a NUL byte",
                   {}},
        OutputCase{"NulSealKeepsTheOldFile",
                   "printf old > out.der",
                   "$CLI seal --cert \"$FIX/rsa-cert.pem\" -o out.der",
                   std::string("abc\0def\n", 8),
                   1,
                   "the password contains a NUL byte",
                   {Bytes("out.der", "old")}},

        // Links stay links; the file they name is replaced or made.
        OutputCase{"Link",
                   "printf old > target && ln -s target link",
                   "$CLI png -o link",
                   "pw\n",
                   0,
                   "",
                   {Link("link", "target"), Barcode("target", "pw")}},
        OutputCase{"DanglingLink",
                   "ln -s target link",
                   "$CLI png -o link",
                   "pw\n",
                   0,
                   "",
                   {Link("link", "target"), Barcode("target", "pw")}},
        OutputCase{"LinkToLink",
                   "ln -s middle link && ln -s target middle",
                   "$CLI png -o link",
                   "pw\n",
                   0,
                   "",
                   {Link("link", "middle"), Link("middle", "target"), Barcode("target", "pw")}},
        OutputCase{"LinkIntoMissingFolder",
                   "ln -s missing/target link",
                   "$CLI png -o link",
                   "pw\n",
                   1,
                   "cannot write 'link': No such file or directory",
                   {Link("link", "missing/target")}},

        // Names of the process's own descriptors are written through them,
        // where the shell opened them.
        OutputCase{"DevStdoutAppended",
                   "printf 'log\\n' > log.txt",
                   "$CLI png -o /dev/stdout >> log.txt",
                   "pw\n",
                   0,
                   "",
                   {Barcode("log.txt", "pw", "log\n")}},
        OutputCase{"DashAppended",
                   "printf 'log\\n' > log.txt",
                   "$CLI png -o - >> log.txt",
                   "pw\n",
                   0,
                   "",
                   {Barcode("log.txt", "pw", "log\n")}},
        OutputCase{"DevFdAppended",
                   "printf 'log\\n' > log.txt",
                   "$CLI png -o /dev/fd/3 3>> log.txt",
                   "pw\n",
                   0,
                   "",
                   {Barcode("log.txt", "pw", "log\n")}},
        OutputCase{"ProcSelfFd",
                   "",
                   "$CLI png -o /proc/self/fd/1 > out.png",
                   "pw\n",
                   0,
                   "",
                   {Barcode("out.png", "pw")}},
        OutputCase{"DevStderr",
                   "",
                   "$CLI png -o /dev/stderr 2> out.png",
                   "pw\n",
                   0,
                   "",
                   {Barcode("out.png", "pw")}},
        OutputCase{"DescriptorNotOpen",
                   "",
                   "$CLI png -o /dev/fd/7",
                   "pw\n",
                   1,
                   "cannot write '/dev/fd/7': Bad file descriptor",
                   {}},

        // Every write to standard output is checked, and so is its close.
        OutputCase{"ThumbprintToFullDisk",
                   "",
                   kThumbprint + " > /dev/full",
                   "",
                   1,
                   "cannot write to standard output: No space left on device",
                   {}},
        OutputCase{"GenerateToFullDisk",
                   "",
                   "$CLI generate > /dev/full",
                   "",
                   1,
                   "cannot write to standard output: No space left on device",
                   {}},
        OutputCase{"PngDashToFullDisk",
                   "",
                   "$CLI png -o - > /dev/full",
                   "pw\n",
                   1,
                   "cannot write to standard output: No space left on device",
                   {}},
        OutputCase{"PngToDevFull",
                   "",
                   "$CLI png -o /dev/full",
                   "pw\n",
                   1,
                   "cannot write '/dev/full': No space left on device",
                   {}},
        OutputCase{"ThumbprintToClosedOutput",
                   "",
                   kThumbprint + " >&-",
                   "",
                   1,
                   "cannot write to standard output: Bad file descriptor",
                   {}},
        OutputCase{"PngDashToClosedOutput",
                   "",
                   "$CLI png -o - >&-",
                   "pw\n",
                   1,
                   "cannot write to standard output: Bad file descriptor",
                   {}},
        OutputCase{"HelpToClosedOutput",
                   "",
                   "$CLI --help >&-",
                   "",
                   1,
                   "cannot write to standard output: Bad file descriptor",
                   {}},
        // With standard output closed, the file asked for still gets the
        // code, and only it.
        OutputCase{"FileWithClosedOutput",
                   "",
                   "$CLI png -o out.png >&-",
                   "pw\n",
                   0,
                   "",
                   {Barcode("out.png", "pw")}},

        // Permissions and owners, as a shell's `>` would treat the file.
        OutputCase{"ReadOnlyForItsUser",
                   "printf old > ro && chown " + kOther + ":" + kOther + " ro && chmod 444 ro",
                   kAsOther + "$CLI png -o ro",
                   "pw\n",
                   1,
                   "cannot write 'ro': Permission denied",
                   {Owned(Bytes("ro", "old"), 0444, 12345, 12345)},
                   true},
        OutputCase{"ReadOnlyThroughALink",
                   "printf old > ro && chmod 444 ro && ln -s ro link",
                   kAsOther + "$CLI png -o link",
                   "pw\n",
                   1,
                   "cannot write 'link': Permission denied",
                   {Owned(Bytes("ro", "old"), 0444, 0, 0), Link("link", "ro")},
                   true},
        OutputCase{"RootMayReplaceReadOnly",
                   "printf old > ro && chmod 444 ro",
                   "$CLI png -o ro",
                   "pw\n",
                   0,
                   "",
                   {Owned(Barcode("ro", "pw"), 0444, 0, 0)},
                   true},
        OutputCase{"RootKeepsAnotherUsersOwner",
                   "printf old > owned && chown 12345:12346 owned && chmod 640 owned",
                   "$CLI png -o owned",
                   "pw\n",
                   0,
                   "",
                   {Owned(Barcode("owned", "pw"), 0640, 12345, 12346)},
                   true},
        OutputCase{"NewFileTakesTheUmask",
                   "",
                   "umask 027 && $CLI png -o new.png",
                   "pw\n",
                   0,
                   "",
                   {Owned(Barcode("new.png", "pw"), 0640, ::geteuid(), ::getegid())}},

        // Killed while it writes, or just before the finished file gets its
        // name: nothing new is in the folder, the old file is whole.
        OutputCase{"KilledWhileWritingNew",
                   "",
                   kKilledAt + "write:signal=KILL $CLI png --caption Wi-Fi -o out.png",
                   kLong,
                   128 + 9,
                   "Killed",
                   {}},
        OutputCase{"KilledWhileWritingOverOld",
                   "printf old > out.png",
                   kKilledAt + "write:signal=KILL $CLI png --caption Wi-Fi -o out.png",
                   kLong,
                   128 + 9,
                   "Killed",
                   {Bytes("out.png", "old")}},
        OutputCase{"KilledBeforeNamingNew",
                   "",
                   kKilledAt + "linkat:signal=KILL $CLI png -o out.png",
                   kLong,
                   128 + 9,
                   "Killed",
                   {}},
        OutputCase{"KilledBeforeNamingOverOld",
                   "printf old > out.png",
                   kKilledAt + "linkat:signal=KILL $CLI png -o out.png",
                   kLong,
                   128 + 9,
                   "Killed",
                   {Bytes("out.png", "old")}}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

}  // namespace
