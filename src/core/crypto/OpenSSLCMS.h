#pragma once

#include <openssl/evp.h>

#include "core/crypto/OpenSSLPtr.h"

/// Owns one CMS EnvelopedData under construction (recipients and content
/// still to add). Not copied.
class OpenSSLCMS {
public:
    /// Creates an empty envelope for the content cipher `cipher`; throws
    /// OpenSSLException("Unable to initialize enveloped data structure") when
    /// it cannot, also for a nullptr cipher.
    explicit OpenSSLCMS(const EVP_CIPHER* cipher);
    OpenSSLCMS(const OpenSSLCMS&) = delete;
    OpenSSLCMS& operator=(const OpenSSLCMS&) = delete;

    /// Adds `cert` as a recipient identified by its subject key identifier:
    /// RSA key transport, or for an EC key a key agreement (ephemeral-static
    /// ECDH, SHA-256 KDF, the key wrap of the content cipher's size). Returns
    /// false for nullptr and for every certificate OpenSSLX509::CheckSealable
    /// refuses (another key type or curve, a weak RSA key, no subject key
    /// identifier). The envelope takes its own reference to the certificate.
    bool AddRecipient(X509* cert);

    /// Returns the held structure for OpenSSL calls; ownership stays here.
    CMS_ContentInfo* GetCMS() const { return m_cms.get(); }

private:
    CMSPtr m_cms;
};
