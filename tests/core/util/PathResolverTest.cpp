// Paths followed as a write follows them, against realpath(1) where the
// path resolves, and the shell's refusals where it does not.

#include "core/util/PathResolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::Quote;
using testsupport::TempDir;

/// What realpath(1) makes of `path`, missing parts allowed.
std::string RealPath(const std::string& path) {
    // With -m a missing last part is no error, so the cases can name files that are never made.
    std::string out = testsupport::Run("realpath -m -- " + Quote(path)).out;
    // back() must not be called on an empty string, which is what a run without output leaves.
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// One row of the table: setUp fills a fresh folder, then path is resolved in it. A nonzero error
// is an errno value, compared through its strerror text.
struct ResolveCase {
    const char* name;
    std::function<void(const TempDir&)> setUp;  // in the test's own folder
    std::string path;                           // relative to that folder
    int error;                                  // 0: resolves, as realpath(1) says
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the link's own name is placed in the test folder; `to` is stored as given, so a relative
// one is read from the folder that holds the link. It need not exist.
void Link(const TempDir& dir, const std::string& to, const std::string& name) {
    fs::create_symlink(to, dir.File(name));
}

const ResolveCase kCases[] = {
    {"PlainFile", [](const TempDir& d) { testsupport::WriteFile(d.File("f"), "x"); }, "f", 0},
    {"NewFile", [](const TempDir&) {}, "new", 0},
    {"DotsAndSlashes", [](const TempDir& d) { fs::create_directory(d.File("sub")); },
     "sub/./..//new", 0},
    {"RelativeLink", [](const TempDir& d) { Link(d, "f", "l"); }, "l", 0},
    {"DanglingLinkIntoAFolder",
     [](const TempDir& d) {
         // The folder has to exist, as only the last part of a target may be missing; compare
         // LinkIntoAMissingFolder, which ends in ENOENT.
         fs::create_directory(d.File("sub"));
         Link(d, "sub/not-yet", "l");
     },
     "l", 0},
    {"ChainOfLinks",
     [](const TempDir& d) {
         Link(d, "b", "a");
         Link(d, "c", "b");
     },
     "a", 0},
    {"DotDotAfterALinkedFolder",
     [](const TempDir& d) {
         // The link is followed before the dots: ly leads to x/y, its parent is x, and the result
         // is x/new. Cancelling "ly/.." as text would wrongly give new in the test folder.
         fs::create_directories(d.File("x/y"));
         Link(d, "x/y", "ly");
     },
     "ly/../new", 0},
    {"AbsoluteLink", [](const TempDir& d) { Link(d, d.File("target"), "l"); }, "l", 0},
    {"Loop",
     [](const TempDir& d) {
         // Each link names the other, so following them never reaches a file and ELOOP is
         // expected.
         Link(d, "b", "a");
         Link(d, "a", "b");
     },
     "a", ELOOP},
    {"FileAsAFolder", [](const TempDir& d) { testsupport::WriteFile(d.File("f"), "x"); }, "f/new",
     ENOTDIR},
    {"SlashAfterAFile", [](const TempDir& d) { testsupport::WriteFile(d.File("f"), "x"); }, "f/",
     ENOTDIR},
    {"MissingFolder", [](const TempDir&) {}, "no/new", ENOENT},
    {"LinkIntoAMissingFolder", [](const TempDir& d) { Link(d, "no/new", "l"); }, "l", ENOENT},
};

class PathResolverWalk : public testing::TestWithParam<ResolveCase> {};

TEST_P(PathResolverWalk, FollowsLinksOneAtATime) {
    const ResolveCase& c = GetParam();
    TempDir dir;
    c.setUp(dir);
    const std::string path = dir.File(c.path);
    const Result<PathResolver::Target> target = PathResolver::Resolve(path);
    if (c.error != 0) {
        ASSERT_FALSE(target);
        EXPECT_EQ(target.Reason(), std::strerror(c.error));
        return;
    }
    ASSERT_TRUE(target) << target.Reason();
    // A target reached by path carries -1 here; a real number appears only when the path names an
    // open descriptor, as /dev/fd/2 does below.
    EXPECT_EQ(target.Value().descriptor, -1);
    EXPECT_EQ(target.Value().path, RealPath(path));
}

INSTANTIATE_TEST_SUITE_P(Paths, PathResolverWalk, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(PathResolver, RelativePathsStartInTheWorkingFolder) {
    TempDir dir;
    fs::create_symlink("target", dir.File("l"));
    const std::string before = fs::current_path().string();
    fs::current_path(dir.Path());
    const Result<PathResolver::Target> target = PathResolver::Resolve("l");
    // The working folder belongs to the whole process, so it is put back before the first ASSERT,
    // which would leave the function, and before the temporary folder goes.
    fs::current_path(before);
    ASSERT_TRUE(target) << target.Reason();
    EXPECT_EQ(target.Value().path, RealPath(dir.File("target")));
}

TEST(PathResolver, OnlyDescriptorsTheProcessStartedWithAreTargets) {
    // Standard error is open from the start, as the test runner starts us.
    const Result<PathResolver::Target> started = PathResolver::Resolve("/dev/fd/2");
    ASSERT_TRUE(started) << started.Reason();
    EXPECT_EQ(started.Value().descriptor, 2);

    TempDir dir;
    // This descriptor is open and writable when it is resolved, so the EBADF expected below comes
    // from its having been opened after the start, not from a bad number.
    const int own = ::open(dir.File("own").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(own, 0);
    const Result<PathResolver::Target> opened =
        PathResolver::Resolve("/proc/self/fd/" + std::to_string(own));
    ::close(own);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.Reason(), std::strerror(EBADF));
}

// One row of the table: plant runs as user 65534 in the shared folder and must leave an entry
// called planted, the name the test resolves.
struct PlantCase {
    const char* name;
    std::string plant;  // the shell commands of nobody in the shared folder
    bool folderIsNobodys;
    std::string refusal;  // Resolve's or MayOpenExisting's reason; empty: allowed
};

void PrintTo(const PlantCase& c, std::ostream* os) {
    *os << c.name;
}

class PathResolverShared : public testing::TestWithParam<PlantCase> {};

// In a folder anyone may write that has the sticky bit, what nobody put
// there is refused unless nobody owns the folder: the rules of the shell's
// `>` under fs.protected_symlinks and protected_regular, for root too.
TEST_P(PathResolverShared, KeepsTheRulesOfTheShell) {
    const PlantCase& c = GetParam();
    // Both the chown and setpriv's change of user need root, so other users skip the test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant as another user";
    }
    TempDir dir;
    const std::string shared = dir.StickyFolder("shared");
    ASSERT_FALSE(shared.empty());
    if (c.folderIsNobodys) {
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    }
    // Clearing the groups keeps root's supplementary ones from the planting shell. The folder is
    // quoted for the inner shell and the whole command again for the outer one; the && makes a
    // failed cd or plant show in the exit code.
    ASSERT_EQ(testsupport::Run("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
                               Quote("cd " + Quote(shared) + " && " + c.plant))
                  .exitCode,
              0);
    const std::string path = shared + "/planted";
    const Result<PathResolver::Target> target = PathResolver::Resolve(path);
    // Resolve's verdict stands if it refuses or if nothing exists at the target. In
    // FolderOwnersLink the test makes no victim, so success comes from Resolve alone.
    Status status = target.GetStatus();
    struct stat st {};
    // lstat looks at the entry without opening it, so the planted pipe can't block the test.
    if (target && ::lstat(target.Value().path.c_str(), &st) == 0) {
        status = PathResolver::MayOpenExisting(target.Value().path, st);
    }
    // One comparison serves both outcomes: an allowed target must leave an empty reason, a refused
    // one the exact text.
    EXPECT_EQ(status.Reason(), c.refusal);
}

const std::string kLink = "Permission denied (another user's link in a shared folder)";
const std::string kFile = "Permission denied (another user's file in a shared folder)";

// Mode 666 lets any user write by the permission bits, so those refusals must come from who owns
// the entry and the folder. FolderLink leads to a folder that exists, yet the link's own message
// is expected, not the file's.
INSTANTIATE_TEST_SUITE_P(
    Planted, PathResolverShared,
    testing::Values(PlantCase{"Link", "ln -s ../victim planted", false, kLink},
                    PlantCase{"FolderLink", "mkdir d && ln -s d planted", false, kLink},
                    PlantCase{"File", "echo x > planted && chmod 666 planted", false, kFile},
                    PlantCase{"Pipe", "mkfifo -m 666 planted", false, kFile},
                    PlantCase{"FolderOwnersLink", "ln -s ../victim planted", true, ""},
                    PlantCase{"FolderOwnersFile", "echo x > planted && chmod 666 planted", true,
                              ""}),
    [](const testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

}  // namespace
