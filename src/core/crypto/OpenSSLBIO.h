#pragma once

#include "core/crypto/OpenSSLPtr.h"

/// Owns at most one OpenSSL BIO; subclasses decide which kind `Create` makes.
/// Not copied.
class OpenSSLBIO {
public:
    virtual ~OpenSSLBIO() = default;
    OpenSSLBIO(const OpenSSLBIO&) = delete;
    OpenSSLBIO& operator=(const OpenSSLBIO&) = delete;

    /// Returns the held BIO for OpenSSL calls, or nullptr; ownership stays here.
    BIO* GetBIO() const { return m_bio.get(); }

    /// Replaces the held BIO with a fresh one of the subclass's kind; throws
    /// OpenSSLException("Unable to allocate new BIO") when none can be made.
    virtual void Create() = 0;

    /// Frees the held BIO; returns BIO_free's result, or 0 when none was held.
    int Free();

protected:
    OpenSSLBIO() = default;

    /// Takes ownership of a BIO just made by BIO_new, dropping any held one
    /// first; throws OpenSSLException when `bio` is nullptr.
    void Hold(BIO* bio);

private:
    BIOPtr m_bio;
};
