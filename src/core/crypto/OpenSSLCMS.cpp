#include "core/crypto/OpenSSLCMS.h"

#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLX509.h"

OpenSSLCMS::OpenSSLCMS(const EVP_CIPHER* cipher) {
    if (cipher != nullptr) {
        m_cms.reset(
            CMS_encrypt(nullptr, nullptr, cipher, CMS_BINARY | CMS_PARTIAL | CMS_USE_KEYID));
    }
    if (!m_cms) {
        throw OpenSSLException("Unable to initialize enveloped data structure");
    }
}

bool OpenSSLCMS::AddRecipient(X509* cert) {
    // OpenSSL 3 would make an EC certificate a key-agreement recipient, may
    // accept a missing key identifier and seals for any RSA key, exponent 1
    // included; devices only do sound RSA key transport by key identifier.
    if (!OpenSSLX509::CheckSealable(cert)) {
        return false;
    }
    return CMS_add1_recipient_cert(m_cms.get(), cert, CMS_USE_KEYID) != nullptr;
}
