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

    /// Adds `cert` as an RSA key-transport recipient identified by its subject
    /// key identifier. Returns false for nullptr and for every certificate
    /// OpenSSLX509::CheckSealable refuses (no RSA key, a weak one, no subject
    /// key identifier). The envelope takes its own reference to the certificate.
    bool AddRecipient(X509* cert);

    /// Returns the held structure for OpenSSL calls; ownership stays here.
    CMS_ContentInfo* GetCMS() const { return m_cms.get(); }

private:
    CMSPtr m_cms;
};
