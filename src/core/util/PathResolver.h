#pragma once

#include <string>
#include <utility>

#include "core/util/Result.h"

struct stat;

/// Follows a path to the file a write through it reaches, the way the shell's
/// `>` does under Debian's protected_symlinks, protected_fifos and
/// protected_regular, whatever the machine sets them to and for root too.
class PathResolver {
public:
    /// Where the bytes go once links are followed.
    struct Target {
        int descriptor = -1;  // one of the process's open descriptors, or -1
        std::string path;     // otherwise the final path, whose folder exists
    };

    /// Follows symbolic links one at a time, unlike realpath(), so that a
    /// dangling link still names the file to create, a link into
    /// /proc/self/fd is seen for the descriptor it is (one the process was
    /// started with; one it opened itself since is "not open"), and another
    /// user's link in a shared folder is refused as the kernel would refuse it.
    static Result<Target> Resolve(const std::string& requested);

    /// The rule for an existing pipe or plain file at `path` (resolved): in
    /// a sticky folder anyone may write, only one of the process's user or
    /// of the folder's owner may be opened to be written.
    static Status MayOpenExisting(const std::string& path, const struct stat& entry);

    /// The folder part and the last part of a path.
    static std::pair<std::string, std::string> Split(const std::string& path);
};
