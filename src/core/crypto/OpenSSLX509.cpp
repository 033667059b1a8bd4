#include "core/crypto/OpenSSLX509.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/crypto/NotACertificate.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLMemBIO.h"
#include "core/crypto/PemBlocks.h"
#include "core/util/Descriptor.h"
#include "core/util/SecureWipe.h"

namespace {

// Callers pass errno at once, before closing the descriptor can change it.
Status Unreadable(int error) {
    return Status::Failure(OpenSSLX509::kUnreadable + std::string(std::strerror(error)));
}

struct BignumFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};

/// Whether the RSA `key`'s public exponent is odd and 3 or more: with 1 the
/// "encrypted" key is the padded key itself, and an even one is no RSA key.
bool HasSoundExponent(const EVP_PKEY* key) {
    BIGNUM* read = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &read) != 1) {
        throw OpenSSLException("EVP_PKEY_get_bn_param");
    }
    const std::unique_ptr<BIGNUM, BignumFree> exponent(read);
    return BN_is_odd(exponent.get()) && !BN_is_one(exponent.get()) &&
           !BN_is_negative(exponent.get());
}

/// The name of the EC `key`'s curve; empty when the certificate spells the
/// curve out as parameters, which OpenSSL would copy into the envelope.
std::string CurveName(const EVP_PKEY* key) {
    char encoding[32];
    char name[80];
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_EC_ENCODING, encoding, sizeof encoding,
                                       nullptr) != 1 ||
        std::strcmp(encoding, OSSL_PKEY_EC_ENCODING_GROUP) != 0 ||
        EVP_PKEY_get_group_name(key, name, sizeof name, nullptr) != 1) {
        return std::string();
    }
    return name;
}

/// Whether the EC `key` lies on P-256, P-384 or P-521, the curves devices
/// agree keys on.
bool IsSealableCurve(const EVP_PKEY* key) {
    const std::string name = CurveName(key);
    const int curve = name.empty() ? NID_undef : OBJ_sn2nid(name.c_str());
    return curve == NID_X9_62_prime256v1 || curve == NID_secp384r1 || curve == NID_secp521r1;
}

/// The key's type as OpenSSL names it, with the curve for an EC key.
std::string KeyName(const EVP_PKEY* key) {
    if (key == nullptr) {
        return "missing";
    }
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        const std::string curve = CurveName(key);
        return curve.empty() ? "EC with explicit curve parameters" : "EC on " + curve;
    }
    const char* type = EVP_PKEY_get0_type_name(key);
    if (type == nullptr) {
        type = OBJ_nid2sn(EVP_PKEY_get_base_id(key));
    }
    return type != nullptr ? type : "unknown";
}

/// The first certificate of the blocks from where they stand, or none when
/// the next certificate's block does not decode; `kind`, when given, gets
/// what the first of the other blocks is.
X509Ptr NextCertificate(PemBlocks& blocks, const char** kind) {
    while (blocks.Next()) {
        if (blocks.IsCertificate()) {
            const unsigned char* der = blocks.Data();
            return X509Ptr(d2i_X509_AUX(nullptr, &der, static_cast<long>(blocks.Length())));
        }
        if (kind != nullptr && *kind == NotACertificate::kUnknown) {
            *kind = NotACertificate::OfPemBlock(blocks);
        }
    }
    return nullptr;
}

}  // namespace

std::string OpenSSLX509::UnsupportedKey(const std::string& name) {
    std::string reason = kUnsupportedKey;
    return reason.replace(reason.find("%s"), 2, name);
}

Result<std::string> OpenSSLX509::ReadFile(const std::string& path, Source source) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        return Unreadable(errno);
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        return Unreadable(errno);
    }
    const bool pipe = S_ISFIFO(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(pipe && source == Source::kFileOrPipe)) {
        return Status::Failure("not a regular file");
    }
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
        return Status::Failure("too large for a certificate");
    }
    if (pipe) {
        // The tool reads a pipe as any program does, waiting for its writer.
        const int flags = ::fcntl(file.Get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return Unreadable(errno);
        }
    }

    // One byte past the limit tells a file that is too large.
    std::string bytes;
    char chunk[16384];
    Status status = Status::Ok();
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            status = Unreadable(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        // The file may be a private key chosen by mistake.
        AppendWiping(bytes, std::string_view(chunk, static_cast<std::size_t>(n)));
        if (bytes.size() > kMaxFileSize) {
            status = Status::Failure("too large for a certificate");
            break;
        }
    }
    SecureWipe(chunk, sizeof chunk);
    if (!status) {
        SecureWipe(bytes);
        return status;
    }
    return bytes;
}

Status OpenSSLX509::LoadFromMemory(const void* bytes, std::size_t length) {
    Reset();
    if (length > static_cast<std::size_t>(INT_MAX)) {
        return Status::Failure("too large for a certificate");
    }
    const auto* der = static_cast<const unsigned char*>(bytes);
    const auto* end = der + length;
    m_cert.reset(d2i_X509(nullptr, &der, static_cast<long>(length)));
    if (m_cert) {
        // A chain's next certificate, when there is one; the search leaves
        // the error queue as it was.
        ERR_set_mark();
        const X509Ptr next(der < end ? d2i_X509(nullptr, &der, end - der) : nullptr);
        ERR_pop_to_mark();
        m_moreInFile = next != nullptr;
        return Status::Ok();
    }

    // What it is instead, when not a certificate; the guesses leave the
    // error queue as it was.
    ERR_set_mark();
    const char* kind = NotACertificate::OfDer(static_cast<const unsigned char*>(bytes), length);
    if (kind != NotACertificate::kUnknown) {
        ERR_pop_to_mark();
        return Status::Failure(kind);
    }
    // Block by block as PEM_read_bio_X509_AUX reads, but wiping each: that
    // one leaves the blocks it skips (a key before the certificate) in freed
    // memory. The first block labelled as a certificate decides.
    PemBlocks blocks(bytes, length);
    m_cert = NextCertificate(blocks, &kind);
    m_moreInFile = m_cert && NextCertificate(blocks, nullptr) != nullptr;
    ERR_pop_to_mark();
    return m_cert ? Status::Ok() : Status::Failure(kind);
}

Status OpenSSLX509::LoadFromFile(const std::string& path, Source source) {
    Reset();
    Result<std::string> bytes = ReadFile(path, source);
    if (!bytes) {
        return bytes.GetStatus();
    }
    const ScopedWipe<std::string> wipe(bytes.Value());
    return LoadFromMemory(bytes.Value().data(), bytes.Value().size());
}

std::string OpenSSLX509::FormatSubject() const {
    if (!m_cert) {
        return {};
    }
    OpenSSLMemBIO out;
    // RFC 2253 order is last part first: a name stored as O=Maker, CN=device prints as
    // "CN=device,O=Maker". Dropping ESC_MSB leaves non-ASCII letters as UTF-8 instead of backslash
    // escapes.
    if (X509_NAME_print_ex(out.GetBIO(), X509_get_subject_name(m_cert.get()), 0,
                           XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return {};
    }
    const std::vector<unsigned char> bytes = out.GetContents();
    return std::string(bytes.begin(), bytes.end());
}

std::string OpenSSLX509::FormatThumbprint() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_cert || X509_digest(m_cert.get(), EVP_sha1(), digest, &length) != 1) {
        return "Thumbprint not available.";
    }

    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // SHA-1 gives 20 bytes, so the break comes before byte 10, after 20 digits.
        if (i == length / 2) {
            text += '\n';
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        text += hex;
    }
    return text;
}

Status OpenSSLX509::CheckSealable() const {
    return CheckSealable(m_cert.get());
}

Status OpenSSLX509::CheckSealable(X509* cert) {
    if (cert == nullptr) {
        return Status::Failure(kNoCertificate);
    }
    const EVP_PKEY* key = X509_get0_pubkey(cert);
    const int type = key != nullptr ? EVP_PKEY_get_base_id(key) : NID_undef;
    if (type == EVP_PKEY_RSA) {
        if (!HasSoundExponent(key)) {
            return Status::Failure(kWeakExponent);
        }
        if (EVP_PKEY_get_bits(key) < kMinimumKeyBits) {
            return Status::Failure(kShortKey);
        }
    } else if (type != EVP_PKEY_EC || !IsSealableCurve(key)) {
        return Status::Failure(UnsupportedKey(KeyName(key)));
    }
    if (X509_get0_subject_key_id(cert) == nullptr) {
        return Status::Failure(kNoKeyIdentifier);
    }
    return Status::Ok();
}

OpenSSLX509::Caveats OpenSSLX509::GetCaveats(std::time_t now) const {
    Caveats caveats;
    if (!m_cert) {
        return caveats;
    }
    const ASN1_TIME* notAfter = X509_get0_notAfter(m_cert.get());
    // Valid through its notAfter second; X509_cmp_time counts "equal" as past.
    std::time_t lastValid = now - 1;
    caveats.expired = notAfter != nullptr && X509_cmp_time(notAfter, &lastValid) < 0;
    const ASN1_TIME* notBefore = X509_get0_notBefore(m_cert.get());
    caveats.notYetValid = notBefore != nullptr && X509_cmp_time(notBefore, &now) > 0;
    const EVP_PKEY* key = X509_get0_pubkey(m_cert.get());
    // Without the extension every usage is allowed. An EC key agrees on the
    // content key rather than enciphering it.
    const bool agreement = key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC;
    const bool limited = (X509_get_extension_flags(m_cert.get()) & EXFLAG_KUSAGE) != 0;
    const std::uint32_t usage = X509_get_key_usage(m_cert.get());
    caveats.noKeyEncipherment = limited && !agreement && (usage & KU_KEY_ENCIPHERMENT) == 0;
    caveats.noKeyAgreement = limited && agreement && (usage & KU_KEY_AGREEMENT) == 0;
    caveats.shortKey = key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA &&
                       EVP_PKEY_get_bits(key) < kAdvisedKeyBits;
    caveats.moreInFile = m_moreInFile;
    return caveats;
}
