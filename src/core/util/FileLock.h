#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/util/Result.h"

class Descriptor;
struct stat;

/// An advisory lock (flock) on the file a name stands for, held while the
/// object lives. Files there are replaced by a rename, so the lock counts only
/// once the name still stands for the file locked: one replaced meanwhile is
/// locked anew.
class FileLock {
public:
    /// What the name stands for.
    enum class Kind {
        /// The file itself, opened without waiting (a pipe put in its place
        /// must not hold the process); when there is none, there is nothing
        /// to lock and taking succeeds without a lock.
        kTheFile,
        /// An empty file of this user, mode 0600, made when missing and
        /// removed while still locked on release, so that a waiter that gets
        /// it sees it is gone. Another user's file, a link or anything else
        /// in its place is refused, never followed nor waited on; where the
        /// file system has no locks, it is held as without them.
        kLockFile,
    };

    FileLock(std::string path, Kind kind);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// Takes the lock, waiting for another holder at most `patience`, or as
    /// long as it takes without one; `waiting` is called once before a wait.
    /// Fails with the system's reason, or `PATH is locked` once the wait is
    /// over.
    Status Take(std::optional<std::chrono::milliseconds> patience,
                const std::function<void()>& waiting = {});

    /// Whether the last Take() failed because another holder kept the lock.
    bool Busy() const { return m_busy; }

private:
    /// How the file at the name was come by.
    enum class Found { kOpened, kCreated, kGoneMeanwhile };
    /// The file at the name, opened as its kind asks; -1 with errno set.
    int Open(Found& found) const;
    /// Why the file opened is not one to lock; Ok when it is.
    Status Fit(int fd, bool created) const;
    /// Whether the name still stands for the file `held`.
    bool Names(const struct stat& held) const;
    void Release();

    std::string m_path;
    Kind m_kind;
    std::unique_ptr<Descriptor> m_held;
    bool m_busy = false;
};
