#include "core/output/CmsDump.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/util/AtomicFile.h"

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CmsDump::Result CmsDump::Write(const std::string& directory, const std::string& exportedPath,
                               const unsigned char* data, std::size_t length, std::string* dumpPath,
                               std::string* error) {
    *dumpPath = directory;
    if (dumpPath->empty() || dumpPath->back() != '/') {
        *dumpPath += '/';
    }
    *dumpPath += BaseName(exportedPath) + ".bin";

    // Only the last component is made: a mistyped parent is not invented.
    if (!IsDirectory(directory) && ::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        return Result::kNoDirectory;
    }
    if (!IsDirectory(directory)) {
        return Result::kNoDirectory;
    }
    return AtomicFile::Write(*dumpPath, data, length, error) ? Result::kWritten
                                                             : Result::kWriteFailed;
}

std::string CmsDump::BaseName(const std::string& exportedPath) {
    const std::string::size_type slash = exportedPath.rfind('/');
    std::string name = slash == std::string::npos ? exportedPath : exportedPath.substr(slash + 1);
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        name.erase(dot);
    }
    return name;
}
