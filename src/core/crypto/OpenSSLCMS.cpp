#include "core/crypto/OpenSSLCMS.h"

#include <openssl/x509v3.h>

#include "core/crypto/OpenSSLException.h"

namespace {

// OpenSSL 3 would make an EC certificate a key-agreement recipient and may
// accept a missing key identifier; devices only do RSA key transport by key
// identifier, so both are refused here rather than left to the library.
bool IsKeyTransportRecipient(X509* cert) {
    if (X509_get0_subject_key_id(cert) == nullptr) {
        return false;
    }
    EVP_PKEY* key = X509_get0_pubkey(cert);
    return key != nullptr && EVP_PKEY_is_a(key, "RSA");
}

}  // namespace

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
    if (cert == nullptr || !IsKeyTransportRecipient(cert)) {
        return false;
    }
    return CMS_add1_recipient_cert(m_cms.get(), cert, CMS_USE_KEYID) != nullptr;
}
