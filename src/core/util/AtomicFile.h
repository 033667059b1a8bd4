#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// Writes a whole file so that readers see either the old file or the
/// complete new one, never half of it: the bytes go to an unnamed file in the
/// target's folder, which is given the target's name once complete (a named
/// temporary file and a rename where the file system has no unnamed files).
/// A symbolic link, dangling or not, stays a link and its target is
/// replaced; a device or pipe is written in place, and so is a path naming
/// one of the descriptors the process was started with (`/dev/stdout`,
/// `/dev/fd/N`, `/proc/self/fd/N`), through that descriptor; one it opened
/// itself since is "not open". A file the process may not write is refused
/// as opening it would be, and so, in a folder anyone may write that has
/// the sticky bit (/tmp), is another user's link, pipe or file there that
/// the folder's owner does not own: the shell's `>` under Debian's
/// protected_symlinks, protected_fifos and protected_regular, for root
/// too. A replaced file keeps its permissions and, where the process may
/// set them, its owner and group; a new one gets the permissions the umask
/// leaves of 0666.
///
/// Temporary names are `NAME.quorell-XXXXXX` beside the target. One left by
/// a killed process is removed by the next write of that target that
/// succeeds, while no other commit of several files is under way there; one
/// a live process still holds is locked and left alone.
class AtomicFile {
public:
    /// Whether the bytes must reach the disk before the file is named: a
    /// saved document survives a power cut, at some milliseconds a file.
    enum class Sync { kDurable, kFast };
    /// Who may read the file written: as a new file or the replaced one
    /// would allow, or its owner alone (mode 0600, whatever was there), for
    /// secrets, which go only into a new file or a plain file of the
    /// process's user, or a descriptor the caller handed over.
    enum class Access { kAsBefore, kOwnerOnly };
    /// Whether a pipe no program reads yet is waited for, as the shell's
    /// `>` waits, or refused at once, for a window that must not hang; such
    /// a write gives a reader that falls behind a second at most.
    enum class Wait { kForReader, kNever };

    /// A new version of one file, written piece by piece and put in place
    /// only by Commit(); dropped uncommitted, it leaves no trace.
    class Staged {
    public:
        /// Starts the new version of `path`. Fails, with the system's reason,
        /// for what a write would refuse: a folder, a missing folder, a file
        /// the process may not write, a descriptor that is not open, what
        /// another user planted in a shared folder.
        static Result<Staged> Open(const std::string& path, Sync sync = Sync::kDurable,
                                   Access access = Access::kAsBefore, Wait wait = Wait::kForReader);

        Staged(Staged&&) noexcept;
        Staged& operator=(Staged&&) noexcept;
        ~Staged();

        /// Appends `length` bytes; a device or descriptor gets them only on
        /// Commit(), held wiped-on-growth in memory until then.
        Status Write(const void* data, std::size_t length);

        /// Whether Commit() put this file in place.
        bool Replaced() const;

    private:
        friend class AtomicFile;
        struct State;
        explicit Staged(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    /// Puts every staged file in place, or none: each is completed (synced
    /// as asked) and given a name beside its target before the first target
    /// changes; the targets are then replaced in the order given, each by
    /// one rename that swaps the old file out to that name, where it stays
    /// until all are in place (a failure swaps them back). Devices and
    /// descriptors are written before any rename. Several files are put in
    /// place only while this process holds `NAME.quorell-lock` beside each,
    /// so another process's commit to any of them ends first: `waiting` is
    /// called once before the wait. A lock file of another user, or
    /// anything else in its place, is a failure. Fails with the system's
    /// reason; Replaced() tells which changed all the same.
    static Status Commit(const std::vector<Staged*>& files,
                         const std::function<void()>& waiting = {});

    /// One staged file, written whole and committed. Fails with the
    /// system's reason when any step fails; the target is then unchanged and
    /// no temporary file remains.
    static Status Write(const std::string& path, const void* data, std::size_t length,
                        Sync sync = Sync::kDurable, Access access = Access::kAsBefore,
                        Wait wait = Wait::kForReader);

    /// Takes the next bytes of a file being written.
    using Sink = std::function<Status(const void* data, std::size_t length)>;
    /// Writes the file `produce` hands to its sink, bit by bit, so that
    /// the whole never needs to be in memory; the file is named only once
    /// `produce` returns Ok. When it fails (or throws), the target is
    /// unchanged and its status is returned. A device or pipe gets the
    /// bytes only once `produce` succeeded.
    static Status WriteStreamed(const std::string& path,
                                const std::function<Status(const Sink& sink)>& produce,
                                Sync sync = Sync::kDurable, Access access = Access::kAsBefore,
                                Wait wait = Wait::kForReader);

    /// Writes all `length` bytes to an open descriptor, however the system
    /// splits them.
    static Status WriteAll(int fd, const void* data, std::size_t length);

    /// Whether the two paths name one file: the same file when both exist
    /// (links followed), otherwise the same place once resolved.
    static bool IsSameFile(const std::string& first, const std::string& second);

private:
    static Status SwapInto(Staged::State& s, bool swap);
    static void SwapBack(Staged::State& s);
};
