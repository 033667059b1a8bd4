#include "core/crypto/OpenSSLX509.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/crypto/OpenSSLFileBIO.h"

namespace {

// errno still holds fopen's reason: OpenSSL keeps it while queueing its own error.
Status CannotRead(int error) {
    return Status::Failure(std::string("cannot be read: ") + std::strerror(error));
}

}  // namespace

Status OpenSSLX509::LoadFromFile(const std::string& path) {
    Reset();

    OpenSSLFileBIO file;
    if (!file.OpenForReading(path)) {
        return CannotRead(errno);
    }
    m_cert.reset(d2i_X509_bio(file.GetBIO(), nullptr));
    if (m_cert) {
        return Status::Ok();
    }

    // The DER attempt consumed input: reopen to read PEM from the start. The
    // trusted-certificate reader also takes plain "CERTIFICATE" blocks and
    // skips other blocks (a private key) that come first.
    if (!file.OpenForReading(path)) {
        return CannotRead(errno);
    }
    m_cert.reset(PEM_read_bio_X509_AUX(file.GetBIO(), nullptr, nullptr, nullptr));
    return IsValid() ? Status::Ok() : Status::Failure("not a DER or PEM certificate");
}

std::string OpenSSLX509::FormatThumbprint() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_cert || X509_digest(m_cert.get(), EVP_sha1(), digest, &length) != 1) {
        return "Thumbprint not available.";
    }

    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i == length / 2) {
            text += '\n';
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        text += hex;
    }
    return text;
}
