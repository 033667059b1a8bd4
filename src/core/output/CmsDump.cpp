#include "core/output/CmsDump.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/util/AtomicFile.h"

namespace {

// Follows links, so a link to a directory counts as one; a path that cannot be examined counts as
// no directory.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string CmsDump::DumpPath(const std::string& directory, const std::string& exportedPath) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + BaseName(exportedPath) + ".bin";
}

Status CmsDump::MakeDirectory(const std::string& directory) {
    // Only the last component is made: a mistyped parent is not invented.
    if (!IsDirectory(directory) && ::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        return Status::Failure(std::strerror(errno));
    }
    // Asked again because EEXIST passed the test above: it can mean that another process has just
    // made the directory, which is fine, or that a plain file holds the name, which ends here.
    if (!IsDirectory(directory)) {
        return Status::Failure(std::strerror(ENOTDIR));
    }
    return Status::Ok();
}

Status CmsDump::Write(const std::string& dumpPath, const unsigned char* data, std::size_t length) {
    // Beside an export from the window, which must not wait on a pipe.
    return AtomicFile::Write(dumpPath, data, length, AtomicFile::Sync::kDurable,
                             AtomicFile::Access::kAsBefore, AtomicFile::Wait::kNever);
}

bool CmsDump::IsSameFile(const std::string& first, const std::string& second) {
    return AtomicFile::IsSameFile(first, second);
}

std::string CmsDump::BaseName(const std::string& exportedPath) {
    const std::string::size_type slash = exportedPath.rfind('/');
    std::string name = slash == std::string::npos ? exportedPath : exportedPath.substr(slash + 1);
    // Only the last dot counts: "/a/code.v2.png" gives "code.v2", which DumpPath turns into
    // "code.v2.bin".
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        name.erase(dot);
    }
    return name;
}

CmsDump::Outcome CmsDump::ForExport(bool enabled, const std::string& directory,
                                    const std::string& exportedPath, const unsigned char* envelope,
                                    std::size_t length) {
    Outcome outcome;
    using Step = Outcome::Step;
    if (!enabled || directory.empty() || envelope == nullptr || length == 0) {
        return outcome;
    }
    const Status made = MakeDirectory(directory);
    if (!made) {
        outcome.step = Step::kNoDirectory;
        outcome.reason = made.Reason();
        return outcome;
    }
    outcome.path = DumpPath(directory, exportedPath);
    // Reachable when the export itself ends in ".bin": "/d/x.bin" with the directory "/d" gives
    // "/d/x.bin" again.
    if (IsSameFile(outcome.path, exportedPath)) {
        outcome.step = Step::kWouldReplaceExport;
        return outcome;
    }
    const Status written = Write(outcome.path, envelope, length);
    outcome.step = written ? Step::kWritten : Step::kWriteFailed;
    outcome.reason = written.Reason();
    return outcome;
}
