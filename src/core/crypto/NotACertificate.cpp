#include "core/crypto/NotACertificate.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "core/crypto/OpenSSLPtr.h"
#include "core/crypto/PemBlocks.h"

namespace {

template <typename T, T* (*Decode)(T**, const unsigned char**, long), void (*Free)(T*)>
bool Decodes(const unsigned char* der, long length) {
    const unsigned char* p = der;
    const std::unique_ptr<T, Deleter<T, Free>> decoded(Decode(nullptr, &p, length));
    return decoded != nullptr;
}

using PublicKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

bool IsPublicKey(const unsigned char* der, long length) {
    const unsigned char* p = der;
    if (PublicKeyPtr(d2i_PUBKEY(nullptr, &p, length))) {
        return true;
    }
    p = der;
    return PublicKeyPtr(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length)) != nullptr;
}

/// A CMS or PKCS #7 ContentInfo: whether it carries certificates, or none.
const char* OfContentInfo(const unsigned char* der, long length) {
    const unsigned char* p = der;
    const CMSPtr cms(d2i_CMS_ContentInfo(nullptr, &p, length));
    if (!cms) {
        return nullptr;
    }
    STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
    const bool any = sk_X509_num(certs) > 0;
    sk_X509_pop_free(certs, X509_free);
    return any ? NotACertificate::kCertificateBundle : NotACertificate::kMessage;
}

struct Element {
    int tag = 0;
    int cls = 0;
    bool constructed = false;
    bool Is(int t, int c = V_ASN1_UNIVERSAL) const { return tag == t && cls == c; }
};

/// Whether the DER at `der` is shaped as a private key in its own type's
/// format: PKCS #1 RSA (two primes or more), DSA, or RFC 5915 EC. Read tag
/// by tag, the numbers never copied: d2i_AutoPrivateKey copies each into
/// memory it frees unwiped.
bool IsTraditionalPrivateKey(const unsigned char* der, long length) {
    const unsigned char* p = der;
    long size = 0;
    int tag = 0;
    int cls = 0;
    if (ASN1_get_object(&p, &size, &tag, &cls, length) != V_ASN1_CONSTRUCTED ||
        tag != V_ASN1_SEQUENCE || cls != V_ASN1_UNIVERSAL) {
        return false;
    }
    const unsigned char* end = p + size;
    std::vector<Element> elements;
    int version = -1;
    while (p < end) {
        Element e;
        const int read = ASN1_get_object(&p, &size, &e.tag, &e.cls, end - p);
        if ((read & 0x80) != 0 || (read & 0x01) != 0) {
            return false;  // malformed, or of indefinite length
        }
        e.constructed = (read & V_ASN1_CONSTRUCTED) != 0;
        if (elements.empty() && e.Is(V_ASN1_INTEGER) && size == 1) {
            version = p[0];
        }
        elements.push_back(e);
        p += size;
    }
    const auto integers = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!elements[i].Is(V_ASN1_INTEGER)) {
                return false;
            }
        }
        return true;
    };
    const std::size_t n = elements.size();
    const bool rsa = (version == 0 && n == 9 && integers(9)) ||
                     (version == 1 && n == 10 && integers(9) && elements[9].Is(V_ASN1_SEQUENCE));
    const bool dsa = version == 0 && n == 6 && integers(6);
    // Then the optional [0] parameters and [1] public key, in that order.
    bool ec = version == 1 && n >= 2 && n <= 4 && elements[1].Is(V_ASN1_OCTET_STRING);
    int lastTag = -1;
    for (std::size_t i = 2; ec && i < n; ++i) {
        ec = elements[i].constructed && elements[i].cls == V_ASN1_CONTEXT_SPECIFIC &&
             elements[i].tag > lastTag && elements[i].tag <= 1;
        lastTag = elements[i].tag;
    }
    return rsa || dsa || ec;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const char* NotACertificate::OfDer(const unsigned char* der, std::size_t size) {
    if (size == 0 || size > LONG_MAX) {
        return kUnknown;
    }
    const long length = static_cast<long>(size);
    if (Decodes<PKCS12, d2i_PKCS12, PKCS12_free>(der, length)) {
        return kPkcs12;  // only parsed: its password is never asked for
    }
    if (const char* contentInfo = OfContentInfo(der, length)) {
        return contentInfo;
    }
    if (Decodes<X509_REQ, d2i_X509_REQ, X509_REQ_free>(der, length)) {
        return kRequest;
    }
    // PKCS #8, encrypted (never decrypted) or not; the latter is wiped when freed.
    if (Decodes<X509_SIG, d2i_X509_SIG, X509_SIG_free>(der, length) ||
        Decodes<PKCS8_PRIV_KEY_INFO, d2i_PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>(der,
                                                                                        length) ||
        IsTraditionalPrivateKey(der, length)) {
        return kPrivateKey;
    }
    if (IsPublicKey(der, length)) {
        return kPublicKey;
    }
    return kUnknown;
}

const char* NotACertificate::OfPemBlock(const PemBlocks& blocks) {
    // An encrypted key in its own type's format ("RSA PRIVATE KEY" with a
    // DEK-Info header): only its label tells what it is.
    if (blocks.IsEncrypted() && EndsWith(blocks.Name(), "PRIVATE KEY")) {
        return kPrivateKey;
    }
    return OfDer(blocks.Data(), blocks.Length());
}
