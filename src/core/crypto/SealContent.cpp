#include "core/crypto/SealContent.h"

#include <array>
#include <climits>

#include <openssl/cms.h>

#include "core/crypto/CipherTable.h"
#include "core/crypto/OpenSSLASN1Object.h"
#include "core/crypto/OpenSSLCMS.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLMemBIO.h"
#include "core/crypto/OpenSSLPtr.h"
#include "core/util/SecureWipe.h"

namespace {

/// Content type under which the sealed password travels.
constexpr char kSealedContentType[] = "1.3.6.1.4.1.90417.1.1";

/// Moves everything `in` holds into `out`; the passing buffer is wiped.
bool CopyContent(BIO* in, BIO* out) {
    std::array<unsigned char, 1024> chunk;
    bool copied = true;
    int length = 0;
    while (copied && (length = BIO_read(in, chunk.data(), static_cast<int>(chunk.size()))) > 0) {
        copied = BIO_write(out, chunk.data(), length) == length;
    }
    SecureWipe(chunk.data(), chunk.size());
    return copied;
}

}  // namespace

void SealContent(BIO* in, X509* cert, BIO* out) {
    OpenSSLCMS cms(GetCipherByName("AES-128"));
    if (!cms.AddRecipient(cert)) {
        throw OpenSSLException(
            "Unable to add recipient: the certificate needs a sound RSA key or an EC key on P-256, "
            "P-384 or P-521, and a subject key identifier");
    }

    OpenSSLASN1Object contentType;
    if (!contentType.FromText(kSealedContentType) ||
        CMS_set1_eContentType(cms.GetCMS(), contentType.GetASN1Object()) != 1) {
        throw OpenSSLException("Unable to set the content type");
    }

    // The content goes straight into the cipher rather than through
    // CMS_final, whose line-end copy buffers it in memory it frees unwiped;
    // so it is also sealed byte for byte, CR and LF included.
    const BIOChainPtr cipher(CMS_dataInit(cms.GetCMS(), nullptr));
    if (!cipher || !CopyContent(in, cipher.get())) {
        throw OpenSSLException("Unable to encrypt the content");
    }
    // A failed flush leaves the last block out, which the final step reports.
    (void)BIO_flush(cipher.get());
    if (CMS_dataFinal(cms.GetCMS(), cipher.get()) != 1) {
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
