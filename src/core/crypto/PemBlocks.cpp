/*
 * Walks a buffer's PEM blocks through a read-only memory BIO, whose read position is the only
 * cursor, so a passed block cannot be revisited. Each Next() first drops the previous block, then
 * decodes one more, and the accessors describe that block until the following call. After a false
 * result the name is empty and the length zero.
 */
#include "core/crypto/PemBlocks.h"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/crypto/OpenSSLException.h"

namespace {

struct SecureString {
    void operator()(char* p) const { OPENSSL_secure_free(p); }
};

BIO* ReadOnlyBuffer(const void* bytes, std::size_t length) {
    // BIO_new_mem_buf takes an int and reads a negative length as "use strlen", so a larger size
    // must not reach the cast.
    BIO* bio = length <= INT_MAX ? BIO_new_mem_buf(bytes, static_cast<int>(length)) : nullptr;
    if (bio == nullptr) {
        throw OpenSSLException("BIO_new_mem_buf");
    }
    return bio;
}

}  // namespace

void PemBlocks::SecureFree::operator()(unsigned char* p) const {
    OPENSSL_secure_clear_free(p, length);
}

PemBlocks::PemBlocks(const void* bytes, std::size_t length)
    : m_bio(ReadOnlyBuffer(bytes, length)) {}

bool PemBlocks::Next() {
    m_name.clear();
    m_encrypted = false;
    m_data.reset();
    m_length = 0;

    // Secure: the line buffers and the decoded bytes are wiped when freed,
    // which the readers of PEM_read_bio_X509 and PEM_read_bio do not do.
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    const int read = PEM_read_bio_ex(m_bio.get(), &name, &header, &data, &length,
                                     PEM_FLAG_SECURE | PEM_FLAG_EAY_COMPATIBLE);
    // The holders take over before the result is tested, so the early return frees everything too.
    const std::unique_ptr<char, SecureString> heldName(name);
    const std::unique_ptr<char, SecureString> heldHeader(header);
    m_data = std::unique_ptr<unsigned char, SecureFree>(
        data, SecureFree{static_cast<std::size_t>(length > 0 ? length : 0)});
    if (read != 1) {
        m_data.reset();
        return false;
    }
    m_name = name;
    m_length = m_data.get_deleter().length;
    // Only parsed, never decrypted: no password is asked for.
    EVP_CIPHER_INFO cipher{};
    // A block without headers also parses successfully but leaves the cipher null, hence both
    // tests.
    m_encrypted = header != nullptr && PEM_get_EVP_CIPHER_INFO(header, &cipher) == 1 &&
                  cipher.cipher != nullptr;
    return true;
}

bool PemBlocks::IsCertificate() const {
    // The labels PEM_read_bio_X509_AUX takes.
    return m_name == PEM_STRING_X509 || m_name == PEM_STRING_X509_TRUSTED ||
           m_name == PEM_STRING_X509_OLD;
}
