#include "core/crypto/OpenSSLCMS.h"

#include <openssl/cms.h>
#include <openssl/ec.h>
#include <openssl/x509.h>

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
    // OpenSSL 3 may accept a missing key identifier, seals for any RSA key,
    // exponent 1 included, and for any curve; devices take sound RSA key
    // transport and ECDH on the NIST curves, by key identifier.
    if (!OpenSSLX509::CheckSealable(cert)) {
        return false;
    }
    const bool agreement = EVP_PKEY_get_base_id(X509_get0_pubkey(cert)) == EVP_PKEY_EC;
    // With CMS_KEY_PARAM the key derivation is left open, to be set here:
    // OpenSSL's own choice is SHA-1.
    CMS_RecipientInfo* recipient = CMS_add1_recipient_cert(
        m_cms.get(), cert, agreement ? CMS_USE_KEYID | CMS_KEY_PARAM : CMS_USE_KEYID);
    if (recipient == nullptr) {
        return false;
    }
    if (!agreement) {
        return true;
    }
    EVP_PKEY_CTX* derivation = CMS_RecipientInfo_get0_pkey_ctx(recipient);
    return derivation != nullptr && EVP_PKEY_CTX_set_ecdh_kdf_md(derivation, EVP_sha256()) > 0;
}
