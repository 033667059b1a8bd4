#include "core/crypto/SealContent.h"

#include <climits>

#include <openssl/cms.h>

#include "core/crypto/CipherTable.h"
#include "core/crypto/OpenSSLASN1Object.h"
#include "core/crypto/OpenSSLCMS.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLMemBIO.h"

namespace {

/// Content type under which the sealed password travels.
constexpr char kSealedContentType[] = "1.3.6.1.4.1.90417.1.1";

}  // namespace

void SealContent(BIO* in, X509* cert, BIO* out) {
    OpenSSLCMS cms(GetCipherByName("AES-128"));
    if (!cms.AddRecipient(cert)) {
        throw OpenSSLException(
            "Unable to add recipient: the certificate needs an RSA key and a subject key "
            "identifier");
    }

    OpenSSLASN1Object contentType;
    if (!contentType.FromText(kSealedContentType) ||
        CMS_set1_eContentType(cms.GetCMS(), contentType.GetASN1Object()) != 1) {
        throw OpenSSLException("Unable to set the content type");
    }

    // Binary mode: without CMS_BINARY the library rewrites line ends, and a
    // password holding CR or LF would be sealed as other bytes than typed.
    if (CMS_final(cms.GetCMS(), in, nullptr, CMS_BINARY) != 1) {
        throw OpenSSLException("Unable to encrypt the content");
    }
    if (i2d_CMS_bio(out, cms.GetCMS()) != 1) {
        throw OpenSSLException("Unable to write the enveloped data");
    }
}

std::vector<unsigned char> SealBytes(const std::string& content, X509* cert) {
    if (content.size() > INT_MAX) {
        throw OpenSSLException("Content too long to seal");
    }
    OpenSSLMemBIO in;
    OpenSSLMemBIO out;
    const int length = static_cast<int>(content.size());
    if (length > 0 && BIO_write(in.GetBIO(), content.data(), length) != length) {
        throw OpenSSLException("Unable to buffer the content");
    }
    SealContent(in.GetBIO(), cert, out.GetBIO());
    return out.GetContents();
}
