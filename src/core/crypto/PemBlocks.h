#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/crypto/OpenSSLPtr.h"

/// The PEM blocks in a buffer, one at a time, in the order they stand; text
/// between them is skipped. Each block is decoded into memory that is wiped
/// when it is freed, since a block may hold a private key. Not copied.
class PemBlocks {
public:
    /// Reads `bytes`, which must outlive this object; nothing is copied yet.
    PemBlocks(const void* bytes, std::size_t length);
    PemBlocks(const PemBlocks&) = delete;
    PemBlocks& operator=(const PemBlocks&) = delete;

    /// Moves to the next block; false at the end, or where what follows
    /// does not decode (a block without its end line, bad base64).
    bool Next();

    /// The current block's label ("CERTIFICATE", "PRIVATE KEY").
    const std::string& Name() const { return m_name; }
    /// Whether its headers say it is encrypted (Proc-Type: 4,ENCRYPTED).
    bool IsEncrypted() const { return m_encrypted; }
    /// Its decoded bytes.
    const unsigned char* Data() const { return m_data.get(); }
    std::size_t Length() const { return m_length; }
    /// Whether its label is one a certificate is written under.
    bool IsCertificate() const;

private:
    struct SecureFree {
        void operator()(unsigned char* p) const;
        std::size_t length;
    };

    BIOPtr m_bio;
    std::string m_name;
    bool m_encrypted = false;
    std::unique_ptr<unsigned char, SecureFree> m_data;
    std::size_t m_length = 0;
};
