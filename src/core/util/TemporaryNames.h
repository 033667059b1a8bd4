#pragma once

#include <string>

#include "core/util/Result.h"

/// The names a new version of a file has beside its target until it takes
/// the target's name: `NAME.quorell-XXXXXX`.
class TemporaryNames {
public:
    /// What sets our temporary names apart from the user's own `NAME.backup`.
    static inline const std::string kMark = ".quorell-";

    /// `path`, the mark and six random letters and digits.
    static std::string Random(const std::string& path);
    /// Whether `entry` of a folder is a temporary name of its `name`.
    static bool IsOf(const std::string& entry, const std::string& name);
    /// Gives `fd` a free temporary name beside `path`, since linkat() never replaces.
    static Result<std::string> LinkBeside(int fd, const std::string& path);
    /// Whether any temporary name of `path` stands beside it.
    static bool AnyBeside(const std::string& path);
    /// Removes what killed processes left under temporary names of `path`:
    /// this user's plain files that no live process holds locked.
    static void RemoveLeftovers(const std::string& path);
};
