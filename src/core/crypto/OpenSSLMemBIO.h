#pragma once

#include <vector>

#include "core/crypto/OpenSSLBIO.h"

/// A memory BIO: content is written in and read out as bytes.
class OpenSSLMemBIO final : public OpenSSLBIO {
public:
    /// Always holds a fresh memory BIO; throws OpenSSLException when none can be made.
    OpenSSLMemBIO();

    void Create() override;

    /// Returns a copy of the bytes written and not yet read.
    std::vector<unsigned char> GetContents() const;
};
