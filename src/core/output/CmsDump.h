#pragma once

#include <cstddef>
#include <string>

/// Writes the sealed envelope of an exported barcode beside the export's
/// name into the dump directory: <directory>/<exported name without its
/// directory and extension>.bin, exactly the envelope's bytes.
class CmsDump {
public:
    enum class Result {
        kWritten,
        kNoDirectory,  // the directory is missing and could not be created
        kWriteFailed,  // `error` holds the system's reason
    };

    /// Creates `directory` first when only its last component is missing
    /// (mode 0777 less the umask). The file is replaced whole or not at all.
    /// `dumpPath` receives the file's path whatever the outcome.
    static Result Write(const std::string& directory, const std::string& exportedPath,
                        const unsigned char* data, std::size_t length, std::string* dumpPath,
                        std::string* error);

    /// The exported file's name without its directory and its last
    /// extension; a leading dot belongs to the name (".png" stays ".png").
    static std::string BaseName(const std::string& exportedPath);
};
