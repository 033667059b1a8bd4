// quorell-cli sheet when a run goes wrong: a full disk, a kill at each step
// of putting the files in place, places it may not write, one file given
// two roles. Each case first makes a sheet and its record, then compares
// every file of the folder before and after.

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <utility>

#include "support/EarlyWatcher.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = boost::filesystem;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;

// Root reads and writes anything: as root the runs are another user's.
constexpr uid_t kRunner = 12345;
std::string AsRunner() {
    return ::geteuid() == 0 ? "setpriv --reuid=12345 --regid=12345 --clear-groups " : "";
}

// LeakSanitizer cannot work under ptrace: the sanitizer build's leak check
// is left to the runs without strace.
const std::string kInject =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null -e "
    "inject=";
const std::string kLeftover = "\\.quorell-[A-Za-z0-9]{6}";
// Held while the renames run; a killed run leaves it for the next to take.
const std::string kLock = "\\.quorell-lock";

struct Fault {
    const char* name;
    std::string setup;    // shell commands in the folder once the first sheet is made
    std::string command;  // in the folder; $SHEET makes the same sheet again
    int exitCode;
    std::string message;                 // part of the one line on standard error; empty: none
    std::set<std::string> changed;       // files whose bytes are new
    std::vector<std::string> leftovers;  // patterns of the names that are new
    /// Each leftover holds the version of its file that is not in place:
    /// nothing of either run is lost.
    bool bothVersionsKept = false;
    bool tmpfs = false;
};

Fault F(const char* name, std::string setup, std::string command, int exitCode, std::string message,
        std::set<std::string> changed = {}, std::vector<std::string> leftovers = {},
        bool bothVersionsKept = false, bool tmpfs = false) {
    return Fault{name,
                 std::move(setup),
                 std::move(command),
                 exitCode,
                 std::move(message),
                 std::move(changed),
                 std::move(leftovers),
                 bothVersionsKept,
                 tmpfs};
}

void PrintTo(const Fault& c, std::ostream* os) {
    *os << c.name;
}

/// Every entry of a folder: a file's bytes, or what kind of entry it is.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const fs::file_type type = fs::symlink_status(e.path()).type();
        entries[name] = type == fs::regular_file   ? ReadFile(e.path().string())
                        : type == fs::symlink_file ? "<link>"
                                                   : "<other>";
    }
    return entries;
}

/// Unmounts the disk made for a case.
struct Mount {
    std::string path;
    ~Mount() {
        if (!path.empty()) {
            ::umount2(path.c_str(), MNT_DETACH);
        }
    }
};

class CliSheetFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CliSheetFault, LosesNothing) {
    const Fault& c = GetParam();
    if (c.tmpfs && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small disk";
    }
    TempDir dir;
    const fs::path work = dir.Path() / "work";
    fs::create_directory(work);
    Mount disk;
    if (c.tmpfs) {
        ASSERT_EQ(::mount("tmpfs", work.c_str(), "tmpfs", 0, "size=512k"), 0);
        disk.path = work.string();
    }
    const std::string in = "cd " + Quote(work.string()) + " && ";
    ASSERT_EQ(testsupport::Run(in + "openssl req -config /dev/null -x509 -days 30 -nodes "
                                    "-newkey rsa:2048 -keyout a.key -subj /CN=a "
                                    "-addext subjectKeyIdentifier=hash -out a.pem 2>/dev/null")
                  .exitCode,
              0);
    testsupport::WriteFile((work / "dev.csv").string(),
                           "name,certificate,password\nlobby-1,a.pem,given secret\n"
                           "lobby-2,a.pem,\nlobby-3,a.pem, \n");
    ASSERT_EQ(::chmod((work / "dev.csv").c_str(), 0600), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(testsupport::Run("chown -R 12345:12345 " + Quote(dir.Path().string())).exitCode,
                  0);
    }
    const std::string env =
        in + "export CLI=" + Quote(QUORELL_CLI) +
        " && export SHEET=\"$CLI sheet --length 20 --record rec.csv dev.csv -o s.pdf\" && ";
    const auto run = [&](const std::string& command, const std::string& errors) {
        return testsupport::Run(env + AsRunner() + "sh -c " + Quote(command) + " 2>" +
                                Quote(errors));
    };
    const std::string errors = (dir.Path() / "stderr").string();
    ASSERT_EQ(run("$SHEET", errors).exitCode, 0) << ReadFile(errors);
    if (!c.setup.empty()) {
        ASSERT_EQ(run(c.setup, errors).exitCode, 0) << c.setup;
    }
    const std::map<std::string, std::string> before = Snapshot(work);

    EXPECT_EQ(run(c.command, errors).exitCode, c.exitCode);
    const std::string stderrText = ReadFile(errors);
    EXPECT_EQ(testsupport::CheckOneLine(stderrText, c.message), "");

    std::map<std::string, std::string> after = Snapshot(work);
    for (const auto& [name, bytes] : before) {
        ASSERT_EQ(after.count(name), 1u) << "gone: " << name;
        if (c.changed.count(name) != 0) {
            EXPECT_NE(after[name], bytes) << name << " is not new";
        } else {
            EXPECT_EQ(after[name], bytes) << name << " changed";
        }
    }
    std::vector<std::string> added;
    for (const auto& [name, bytes] : after) {
        if (before.count(name) == 0) {
            added.push_back(name);
        }
    }
    std::vector<bool> matched(c.leftovers.size(), false);
    for (const std::string& name : added) {
        bool expected = false;
        for (std::size_t i = 0; i < c.leftovers.size() && !expected; ++i) {
            if (!matched[i] && std::regex_match(name, std::regex(c.leftovers[i]))) {
                matched[i] = expected = true;
            }
        }
        EXPECT_TRUE(expected) << "left behind: " << name;
        if (std::regex_match(name, std::regex(".*" + kLock))) {
            EXPECT_EQ(after[name], "") << name << " should hold nothing";
            continue;
        }
        if (!c.bothVersionsKept || !expected) {
            continue;
        }
        const std::string of = name.substr(0, name.rfind(".quorell-"));
        if (c.changed.count(of) != 0) {
            EXPECT_EQ(after[name], before.at(of)) << name << " should hold the old " << of;
        } else {
            EXPECT_NE(after[name], before.at(of)) << name << " should hold the new " << of;
        }
    }
    EXPECT_EQ(std::count(matched.begin(), matched.end(), true),
              static_cast<long>(c.leftovers.size()));
}

const std::string kKept = "; 's.pdf' and 'rec.csv' are as they were";
const std::string kSheetAndRecord = "cannot write 's.pdf' and 'rec.csv': ";

INSTANTIATE_TEST_SUITE_P(
    Table, CliSheetFault,
    ::testing::Values(
        // A disk filled to the last block: the sheet no longer fits.
        F("DiskFull", "dd if=/dev/zero of=fill bs=4k 2>/dev/null; true", "$SHEET", 1,
          "cannot write 's.pdf': No space left on device" + kKept, {}, {}, false, true),
        // Failures at each step of putting the two files in place.
        F("SyncFails", "", kInject + "fsync:error=EIO $SHEET", 1,
          kSheetAndRecord + "Input/output error" + kKept),
        F("SecondLinkFails", "", kInject + "linkat:error=ENOSPC:when=2 $SHEET", 1,
          kSheetAndRecord + "No space left on device" + kKept),
        F("SecondRenameFailsAndTheFirstIsUndone", "", kInject + "renameat2:error=EIO:when=2 $SHEET",
          1, kSheetAndRecord + "Input/output error" + kKept),
        // Killed at each step: the old pair stays in place, and whatever
        // has a name of its own already is the rest of the other pair.
        F("KilledWhileWriting", "", kInject + "write:signal=KILL $SHEET", 128 + 9, "Killed"),
        F("KilledAtTheFirstLink", "", kInject + "linkat:signal=KILL $SHEET", 128 + 9, "Killed"),
        F("KilledAtTheSecondLink", "", kInject + "linkat:signal=KILL:when=2 $SHEET", 128 + 9,
          "Killed", {}, {"rec\\.csv" + kLeftover}, true),
        F("KilledAtTheFirstRename", "", kInject + "renameat2:signal=KILL $SHEET", 128 + 9, "Killed",
          {},
          {"rec\\.csv" + kLeftover, "s\\.pdf" + kLeftover, "rec\\.csv" + kLock, "s\\.pdf" + kLock},
          true),
        F("KilledBetweenTheRenames", "", kInject + "renameat2:signal=KILL:when=2 $SHEET", 128 + 9,
          "Killed", {"rec.csv"},
          {"rec\\.csv" + kLeftover, "s\\.pdf" + kLeftover, "rec\\.csv" + kLock, "s\\.pdf" + kLock},
          true),
        // What a killed run left goes with the next run that succeeds,
        // unless a live run holds it.
        F("TheNextRunRemovesWhatAKilledRunLeft", "",
          kInject + "renameat2:signal=KILL $SHEET; $SHEET", 0, "Killed", {"rec.csv", "s.pdf"}),
        F("ALeftoverALiveProcessHoldsStays", "",
          kInject + "renameat2:signal=KILL $SHEET; flock s.pdf.quorell-?????? sh -c \"$SHEET\"", 0,
          "Killed", {"rec.csv", "s.pdf"}, {"s\\.pdf" + kLeftover}),
        // Places that cannot be written.
        F("ReadOnlySheet", "chmod 444 s.pdf", "$SHEET", 1,
          "cannot write 's.pdf': Permission denied" + kKept),
        F("ReadOnlyRecord", "chmod 400 rec.csv", "$SHEET", 1,
          "cannot write 'rec.csv': Permission denied" + kKept),
        F("SheetIntoAMissingFolder", "", "$CLI sheet --record rec.csv dev.csv -o gone/s.pdf", 1,
          "cannot write 'gone/s.pdf': No such file or directory"),
        F("SheetOntoAFolder", "mkdir sub", "$CLI sheet --record rec.csv dev.csv -o sub", 1,
          "cannot write 'sub': Is a directory; 'sub' and 'rec.csv' are as they were"),
        F("StandardOutputFull", "", "$CLI sheet --record rec.csv dev.csv -o - > /dev/full", 1,
          "cannot write to standard output and 'rec.csv': No space left on device; 'rec.csv' "
          "is as it was"),
        F("StandardOutputLikeDevStdout", "",
          "$CLI sheet --record rec.csv dev.csv -o - > a.pdf && "
          "$CLI sheet --record rec.csv dev.csv -o /dev/stdout > b.pdf && "
          "head -c 5 a.pdf | grep -q %PDF- && head -c 5 b.pdf | grep -q %PDF-",
          0, "", {"rec.csv"}, {"a\\.pdf", "b\\.pdf"}),
        // Descriptors the caller handed over are written through; one the
        // tool opened itself (the sheet's unnamed file takes the free 3) is
        // no place for the record.
        F("RecordIntoTheSheetsOwnDescriptor", "",
          "$CLI sheet --record /dev/fd/3 dev.csv -o s.pdf 3>&-", 1,
          "cannot write '/dev/fd/3': Bad file descriptor; 's.pdf' and '/dev/fd/3' are as they "
          "were"),
        F("RecordIntoADescriptorTheCallerOpened", "",
          "$CLI sheet --record /dev/fd/3 dev.csv -o s.pdf 3> r.csv && "
          "head -n 1 r.csv | grep -qx name,thumbprint,password",
          0, "", {"s.pdf"}, {"r\\.csv"}),
        // One file in two roles, refused before anything is written.
        F("RecordIsTheManifest", "", "$CLI sheet --record dev.csv dev.csv -o s.pdf", 1,
          "--record 'dev.csv' is the manifest; give it a file of its own"),
        F("SheetIsTheManifest", "", "$CLI sheet --record rec.csv dev.csv -o ./dev.csv", 1,
          "-o './dev.csv' is the manifest; give it a file of its own"),
        F("SheetIsTheRecord", "", "$CLI sheet --record s.pdf dev.csv -o s.pdf", 1,
          "-o 's.pdf' and --record 's.pdf' are one file; give each its own"),
        F("SheetIsACertificate", "", "$CLI sheet dev.csv -o a.pem", 1,
          "-o 'a.pem' is the certificate of device 'lobby-1' (line 2); give it a file of its "
          "own"),
        F("RecordIsACertificateThroughALink", "ln -s a.pem link",
          "$CLI sheet --record link dev.csv -o s.pdf", 1,
          "--record 'link' is the certificate of device 'lobby-1' (line 2); give it a file of "
          "its own"),
        F("RecordIsAHardLinkOfTheSheet", "ln s.pdf hard.pdf",
          "$CLI sheet --record hard.pdf dev.csv -o s.pdf", 1,
          "-o 's.pdf' and --record 'hard.pdf' are one file; give each its own")),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

/// Whether another process of the same user can open the memory of `pid`,
/// as a debugger or a memory scraper would.
bool ReadableByPeer(pid_t pid) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kRunner) != 0 || ::setuid(kRunner) != 0)) {
            ::_exit(2);
        }
        const std::string proc = "/proc/" + std::to_string(pid);
        const int mem = ::open((proc + "/mem").c_str(), O_RDONLY);
        const int env = ::open((proc + "/environ").c_str(), O_RDONLY);
        char byte = 0;
        ::_exit(mem >= 0 && env >= 0 && ::read(env, &byte, 1) == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "cannot become the peer user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// A program of the runner waiting on its standard input, which the test holds.
struct Waiting {
    pid_t pid = -1;
    int input = -1;
    /// `forks`: the program goes on in a child it forks once it is private.
    Waiting(std::vector<std::string> line, bool forks) {
        const std::string program = fs::path(line.front()).filename().string();
        if (::geteuid() == 0) {
            line.insert(line.begin(),
                        {"/usr/bin/setpriv", "--reuid=12345", "--regid=12345", "--clear-groups"});
        }
        const testsupport::ExecStrings args(std::move(line));
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        EXPECT_EQ(::posix_spawn(&pid, args.Data()[0], &actions, nullptr, args.Data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input = fds[1];
        // Past setpriv's exec, and for the tool past making itself private.
        EXPECT_TRUE(testsupport::WaitUntilItRuns(pid, program, 30)) << program << " never ran";
        for (int i = 0; forks && i < 3000 && testsupport::ChildrenOf(pid).empty(); ++i) {
            ::usleep(10000);
        }
        EXPECT_TRUE(!forks || !testsupport::ChildrenOf(pid).empty()) << program << " never forked";
    }
    ~Waiting() {
        ::close(input);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST(CliMemory, OtherProcessesOfTheUserCannotReadTheTool) {
    // The witness: an ordinary program of the same user is readable, so the
    // refusal is the tool's own doing.
    const Waiting ordinary({"/bin/cat"}, false);
    EXPECT_TRUE(ReadableByPeer(ordinary.pid));
    const TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    // Waiting for the password, with the extras module loaded.
    const Waiting tool({QUORELL_CLI, "seal", "--cert", QUORELL_FIXTURES_DIR "/crypto/rsa-cert.pem",
                        "-o", dir.File("out.der")},
                       true);
    EXPECT_FALSE(ReadableByPeer(tool.pid));
    EXPECT_EQ(::kill(tool.pid, 0), 0) << "the tool ended before it was looked at";
}

}  // namespace
