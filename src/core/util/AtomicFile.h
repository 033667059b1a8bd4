#pragma once

#include <cstddef>
#include <string>

#include "core/util/Result.h"

/// Writes a whole file so that readers see either the old file or the
/// complete new one, never half of it: the bytes go to a temporary file
/// beside the target, which is then renamed over it. A symbolic link is
/// followed; a device or pipe is written in place. A replaced file keeps its
/// permissions; a new one gets those the umask leaves of 0666.
class AtomicFile {
public:
    /// Whether the bytes must reach the disk before the rename: a saved
    /// document survives a power cut, at some milliseconds a file.
    enum class Sync { kDurable, kFast };

    /// Fails with the system's reason when any step fails; the target is
    /// then unchanged and no temporary file remains.
    static Status Write(const std::string& path, const void* data, std::size_t length,
                        Sync sync = Sync::kDurable);
};
