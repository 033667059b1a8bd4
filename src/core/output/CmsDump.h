#pragma once

#include <cstddef>
#include <string>

#include "core/util/Result.h"

/// Writes the sealed envelope of an exported barcode beside the export's
/// name into the dump directory: <directory>/<exported name without its
/// directory and extension>.bin, exactly the envelope's bytes. The directory
/// and the file are two steps, so the caller can tell which one failed.
class CmsDump {
public:
    /// The dump file's path for an export into `directory`.
    static std::string DumpPath(const std::string& directory, const std::string& exportedPath);

    /// Creates `directory` when only its last component is missing (mode
    /// 0777 less the umask); fails with the system's reason when it is then
    /// no directory.
    static Status MakeDirectory(const std::string& directory);

    /// Writes the envelope to `dumpPath`, replacing the file whole or not at
    /// all; fails with the system's reason.
    static Status Write(const std::string& dumpPath, const unsigned char* data, std::size_t length);

    /// Whether the two paths name one file: the same file when both exist
    /// (links followed), otherwise the same place once resolved. The dump
    /// must never replace the export it belongs to.
    static bool IsSameFile(const std::string& first, const std::string& second);

    /// The exported file's name without its directory and its last
    /// extension; a leading dot belongs to the name (".png" stays ".png").
    static std::string BaseName(const std::string& exportedPath);

    /// What became of the dump that goes with one export.
    struct Outcome {
        enum class Step {
            kNotAsked,            // dumps off, no directory set, or no envelope
            kWritten,             // at `path`
            kNoDirectory,         // the directory could not be made: `reason`
            kWouldReplaceExport,  // `path` is the exported file itself: nothing written
            kWriteFailed,         // at `path`: `reason`
        };
        Step step = Step::kNotAsked;
        std::string path;
        std::string reason;
    };

    /// The dump of an export to `exportedPath`, when `enabled` and a
    /// `directory` is set and the barcode carries an envelope (a plain
    /// barcode has none): the directory, then the file, never over the
    /// export itself.
    static Outcome ForExport(bool enabled, const std::string& directory,
                             const std::string& exportedPath, const unsigned char* envelope,
                             std::size_t length);
};
