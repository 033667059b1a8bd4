#pragma once

#include <string>

#include "core/crypto/OpenSSLBIO.h"

/// A file BIO for reading one file as raw bytes.
class OpenSSLFileBIO final : public OpenSSLBIO {
public:
    /// Always holds a fresh, unopened file BIO; throws OpenSSLException when none can be made.
    OpenSSLFileBIO();

    void Create() override;

    /// Starts from a fresh BIO and opens `path` (platform narrow encoding) for
    /// reading; returns false when the file cannot be opened.
    bool OpenForReading(const std::string& path);
};
