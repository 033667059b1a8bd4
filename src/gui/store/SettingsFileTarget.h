#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <wx/string.h>

#include "core/util/FileLock.h"
#include "core/util/Result.h"

/// The file that writes of a settings file reach, its lock and its creation.
class SettingsFileTarget {
public:
    /// The file a write of `path` reaches, links followed as the shell's `>`
    /// follows them, also to a target that does not exist yet, so that a link
    /// is written through, not replaced. A path with no name in the
    /// platform's encoding names nothing.
    static Result<std::string> Of(const wxString& path);

    /// Locks the settings file for one read-merge-write, trying for at most
    /// `wait`: empty when locked, or when there is no file yet to lock; else
    /// the reason. Writers replace the file by a rename, so the lock is on
    /// the file the name refers to once locked.
    static wxString Lock(const wxString& path, std::chrono::milliseconds wait,
                         std::optional<FileLock>& lock);

    /// Makes the file, empty and mode 0600, and its folder (0700) when missing.
    static void Create(const wxString& path);
};
