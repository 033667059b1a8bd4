// quorell-cli writing into a folder everyone may write, with the sticky bit
// (/tmp), where another user planted a link, a pipe or a file under the name
// it was given. The tool keeps the kernel's rules for the shell's `>` there
// (fs.protected_symlinks, protected_fifos and protected_regular) whatever
// the machine sets, and root is held to them too. The victim is root, the
// planter nobody.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "support/BarcodeWitness.h"
#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;

constexpr uid_t kPlanter = 65534;
const std::string kAsPlanter = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

struct SharedCase {
    const char* name;
    std::string planted;  // shell commands of the planter in the shared folder
    std::string own;      // the victim's own shell commands there
    std::string command;  // the victim's, in the shared folder
    int exitCode;
    std::string message;      // in standard error; empty: nothing on it
    std::string pipe;         // a pipe in the shared folder the test reads from
    bool pipeGetsBytes;       // whether that pipe may get anything
    std::string madeBarcode;  // a file of $OWN that must hold the code of "pw"
    bool planterOwnsTheFolder = false;
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.name;
}

/// Every entry of a folder: a file's owner and bytes, a link's target, or
/// what kind of entry it is.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        struct stat st {};
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
        std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_mode) + ":";
        if (S_ISREG(st.st_mode)) {
            // Kept short for the log: a changed file is seen, not shown.
            const std::string bytes = ReadFile(e.path().string());
            what += std::to_string(bytes.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>{}(bytes));
        } else if (S_ISLNK(st.st_mode)) {
            what += fs::read_symlink(e.path()).string();
        }
        entries[e.path().filename().string()] = what;
    }
    return entries;
}

/// Everything written to a pipe while it is watched. A writer held open
/// by the watch keeps the reader from seeing an end before the tool ran.
class PipeWatch {
public:
    explicit PipeWatch(const std::string& path)
        : m_reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          m_keeper(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {
        EXPECT_GE(m_reader, 0);
        EXPECT_GE(m_keeper, 0);
        EXPECT_EQ(::fcntl(m_reader, F_SETFL, 0), 0);
        m_thread = std::thread([this] {
            char bytes[4096];
            ssize_t n = 0;
            while ((n = ::read(m_reader, bytes, sizeof bytes)) > 0) {
                m_got.append(bytes, static_cast<std::size_t>(n));
            }
        });
    }
    ~PipeWatch() { (void)Got(); }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    /// What came, once every writer is gone.
    const std::string& Got() {
        if (m_keeper >= 0) {
            ::close(m_keeper);
            m_keeper = -1;
            m_thread.join();
            ::close(m_reader);
        }
        return m_got;
    }

private:
    int m_reader;
    int m_keeper;
    std::thread m_thread;
    std::string m_got;
};

const std::string kSheet =
    "$CLI sheet --length 20 --record rec.csv \"$OWN/dev.csv\" -o \"$OWN/s.pdf\"";
const std::string kRefusedLink = "Permission denied (another user's link in a shared folder)";
const std::string kRefusedFile = "Permission denied (another user's file in a shared folder)";

class CliSharedFolder : public ::testing::TestWithParam<SharedCase> {};

TEST_P(CliSharedFolder, KeepsTheRulesOfTheShell) {
    const SharedCase& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant files as another user";
    }
    TempDir dir;
    const fs::path shared = dir.StickyFolder("shared");
    ASSERT_FALSE(shared.empty());
    const fs::path home = dir.Path() / "home";  // what the planter is after
    const fs::path own = dir.Path() / "own";    // the victim's own files
    for (const fs::path& folder : {home, own}) {
        fs::create_directory(folder);
    }
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    if (c.planterOwnsTheFolder) {
        ASSERT_EQ(::chown(shared.c_str(), kPlanter, kPlanter), 0);
    }
    testsupport::WriteFile((home / "notes.txt").string(), "notes");
    testsupport::WriteFile((own / "dev.csv").string(),
                           "name,certificate,password\nlobby-1,a.pem,\nlobby-2,a.pem,\n");
    ASSERT_EQ(::chmod((own / "dev.csv").c_str(), 0600), 0);
    fs::copy_file(QUORELL_FIXTURES_DIR "/crypto/rsa-cert.pem", own / "a.pem");

    const std::string env =
        "cd " + Quote(shared.string()) + " && export CLI=" + Quote(QUORELL_CLI) +
        " HOME_DIR=" + Quote(home.string()) + " OWN=" + Quote(own.string()) + " && ";
    if (!c.planted.empty()) {
        ASSERT_EQ(testsupport::Run(env + kAsPlanter + "sh -c " + Quote(c.planted)).exitCode, 0)
            << c.planted;
    }
    if (!c.own.empty()) {
        ASSERT_EQ(testsupport::Run(env + c.own).exitCode, 0) << c.own;
    }
    // A reader already there: a write to the pipe does not wait, and the
    // test sees whatever reaches it.
    std::unique_ptr<PipeWatch> watch;
    if (!c.pipe.empty()) {
        watch = std::make_unique<PipeWatch>((shared / c.pipe).string());
    }
    const std::map<std::string, std::string> before = Snapshot(shared);
    const std::map<std::string, std::string> homeBefore = Snapshot(home);
    const std::map<std::string, std::string> ownBefore = Snapshot(own);

    const std::string errors = (dir.Path() / "stderr").string();
    const testsupport::CommandResult r =
        testsupport::Run(env + "sh -c " + Quote(c.command) + " 2>" + Quote(errors), "pw\n");
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string stderrText = ReadFile(errors);
    if (c.message.empty()) {
        EXPECT_EQ(stderrText, "");
    } else {
        EXPECT_NE(stderrText.find(c.message), std::string::npos) << stderrText;
    }

    // What the planter was after is as it was, and nothing was made there.
    EXPECT_EQ(Snapshot(home), homeBefore);
    if (c.exitCode != 0) {
        EXPECT_EQ(Snapshot(shared), before);
        EXPECT_EQ(Snapshot(own), ownBefore);
    }
    if (watch && c.pipeGetsBytes) {
        EXPECT_EQ(watch->Got().substr(0, 4), "\x89PNG");
    } else if (watch) {
        EXPECT_EQ(watch->Got(), "");
    }
    if (!c.madeBarcode.empty()) {
        EXPECT_EQ(testsupport::DecodeBarcode((own / c.madeBarcode).string()), "pw");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliSharedFolder,
    ::testing::Values(
        // Another user's links are not followed, dangling or not, nor as a folder.
        SharedCase{"PngThroughAPlantedLink", "ln -s \"$HOME_DIR/notes.txt\" qr.png", "",
                   "$CLI png -o qr.png", 1, "cannot write 'qr.png': " + kRefusedLink, "", false,
                   ""},
        SharedCase{"PngThroughAPlantedDanglingLink", "ln -s \"$HOME_DIR/new.png\" qr.png", "",
                   "$CLI png -o qr.png", 1, "cannot write 'qr.png': " + kRefusedLink, "", false,
                   ""},
        SharedCase{"PngThroughAPlantedFolderLink", "ln -s \"$HOME_DIR\" d", "",
                   "$CLI png -o d/notes.txt", 1, "cannot write 'd/notes.txt': " + kRefusedLink, "",
                   false, ""},
        SharedCase{"RecordThroughAPlantedLink", "ln -s \"$HOME_DIR/notes.txt\" rec.csv", "", kSheet,
                   1, "cannot write 'rec.csv': " + kRefusedLink, "", false, ""},
        // Nor are another user's pipes and files opened to be written.
        SharedCase{"PngIntoAPlantedPipe", "mkfifo -m 666 qr.png", "", "$CLI png -o qr.png", 1,
                   "cannot write 'qr.png': " + kRefusedFile, "qr.png", false, ""},
        SharedCase{"SheetIntoAPlantedPipe", "mkfifo -m 666 s.pdf", "",
                   "$CLI sheet --length 20 \"$OWN/dev.csv\" -o s.pdf", 1,
                   "cannot write 's.pdf': " + kRefusedFile, "s.pdf", false, ""},
        SharedCase{"RecordIntoAPlantedPipe", "mkfifo -m 666 rec.csv", "", kSheet, 1,
                   "cannot write 'rec.csv': " + kRefusedFile, "rec.csv", false, ""},
        SharedCase{"PngOverAPlantedFile", "printf mine > qr.png && chmod 666 qr.png", "",
                   "$CLI png -o qr.png", 1, "cannot write 'qr.png': " + kRefusedFile, "", false,
                   ""},
        SharedCase{"RecordOverAPlantedFile", "printf mine > rec.csv && chmod 666 rec.csv", "",
                   kSheet, 1, "cannot write 'rec.csv': " + kRefusedFile, "", false, ""},
        // The record holds passwords: only a file of the user's own, or a new one.
        SharedCase{"RecordIntoTheUsersOwnPipe", "", "mkfifo rec.csv", kSheet, 1,
                   "cannot write 'rec.csv': not a regular file", "rec.csv", false, ""},
        SharedCase{"RecordOverAnotherUsersFileElsewhere", "",
                   "printf mine > \"$OWN/rec.csv\" && chown 65534:65534 \"$OWN/rec.csv\"",
                   "$CLI sheet --length 20 --record \"$OWN/rec.csv\" \"$OWN/dev.csv\" -o s.pdf", 1,
                   "rec.csv': another user's file", "", false, ""},
        // What the kernel allows stays allowed: the user's own link and
        // pipe, and a link of the folder's owner.
        SharedCase{"TheUsersOwnLinkIsFollowed", "", "ln -s \"$OWN/out.png\" qr.png",
                   "$CLI png -o qr.png", 0, "", "", false, "out.png"},
        SharedCase{"TheFolderOwnersLinkIsFollowed", "ln -s \"$OWN/out.png\" qr.png", "",
                   "$CLI png -o qr.png", 0, "", "", false, "out.png", true},
        SharedCase{"TheUsersOwnPipeGetsTheCode", "", "mkfifo qr.png", "$CLI png -o qr.png", 0, "",
                   "qr.png", true, ""}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

}  // namespace
