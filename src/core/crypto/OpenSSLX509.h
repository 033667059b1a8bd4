#pragma once

#include <string>

#include "core/crypto/OpenSSLPtr.h"
#include "core/util/Result.h"

/// Owns at most one X.509 certificate: the device the password is sealed for.
/// Not copied.
class OpenSSLX509 {
public:
    OpenSSLX509() = default;
    OpenSSLX509(const OpenSSLX509&) = delete;
    OpenSSLX509& operator=(const OpenSSLX509&) = delete;

    /// Drops the held certificate, then reads the first certificate of the
    /// file at `path` (platform narrow encoding), DER first, then PEM; the
    /// content decides, not the name. On failure the holder is empty and the
    /// reason is "cannot be read: <the system's reason>" or "not a DER or PEM
    /// certificate". Throws OpenSSLException when no file BIO can be made.
    Status LoadFromFile(const std::string& path);

    /// Returns the SHA-1 thumbprint as 20 uppercase hex digits, "\n", 20 more;
    /// or "Thumbprint not available." when there is none to compute.
    std::string FormatThumbprint() const;

    /// True while a certificate is held.
    bool IsValid() const { return m_cert != nullptr; }

    /// Frees the held certificate, if any.
    void Reset() { m_cert.reset(); }

    /// Returns the held certificate for OpenSSL calls, or nullptr; ownership stays here.
    X509* GetX509() const { return m_cert.get(); }

private:
    X509Ptr m_cert;
};
