// Opens a DER CMS EnvelopedData as a device on wolfSSL does: the recipient's
// certificate and private key (PEM or DER), the content bytes to stdout.
// Exit 1 with a reason on failure, 77 when this wolfSSL lacks what it needs.
//   wolfssl-open ENVELOPE CERTIFICATE KEY
#include <wolfssl/options.h>

#include <wolfssl/wolfcrypt/asn_public.h>
#include <wolfssl/wolfcrypt/error-crypt.h>
#include <wolfssl/wolfcrypt/pkcs7.h>
#include <wolfssl/wolfcrypt/random.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<byte>;

int Fail(const std::string& reason, int code = 1) {
    std::fprintf(stderr, "wolfssl-open: %s\n", reason.c_str());
    return code;
}

// A file that cannot be opened leaves the stream failed but not at its end, so both tests are
// false. An empty file counts as read; ToDer turns it down for the certificate and the key.
bool ReadAll(const char* path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

// Searches the whole buffer, since PEM may carry text ahead of its first marker.
bool IsPem(const Bytes& bytes) {
    static const std::string kBegin = "-----BEGIN";
    return std::search(bytes.begin(), bytes.end(), kBegin.begin(), kBegin.end()) != bytes.end();
}

/// PEM to DER with `convert`; DER as it is.
template <typename Convert>
bool ToDer(Bytes& bytes, Convert convert) {
    if (!IsPem(bytes)) {
        return !bytes.empty();
    }
    // Base64 spends four characters on three bytes, so the DER fits in a buffer as long as the
    // PEM. `bytes` changes at the swap below, after the conversion has succeeded.
    Bytes der(bytes.size());
    const int length = convert(bytes.data(), static_cast<int>(bytes.size()), der.data(),
                               static_cast<int>(der.size()));
    if (length <= 0) {
        return false;
    }
    der.resize(static_cast<std::size_t>(length));
    bytes.swap(der);
    return true;
}

struct Pkcs7Free {
    void operator()(PKCS7* p) const { wc_PKCS7_Free(p); }
};

// Ties the generator's release to scope, and frees it just when its set-up succeeded. A copy would
// free the same state twice, so copying is deleted.
class Rng {
public:
    Rng() : m_ok(wc_InitRng(&m_rng) == 0) {}
    ~Rng() {
        if (m_ok) {
            wc_FreeRng(&m_rng);
        }
    }
    Rng(const Rng&) = delete;
    Rng& operator=(const Rng&) = delete;
    bool Ok() const { return m_ok; }
    WC_RNG* Get() { return &m_rng; }

private:
    WC_RNG m_rng;
    bool m_ok;
};

}  // namespace

int main(int argc, char** argv) {
#ifndef HAVE_PKCS7
    (void)argc;
    (void)argv;
    return Fail("this wolfSSL is built without PKCS #7", 77);
#else
    if (argc != 4) {
        return Fail("usage: wolfssl-open ENVELOPE CERTIFICATE KEY");
    }
    Bytes envelope, cert, key;
    if (!ReadAll(argv[1], envelope) || !ReadAll(argv[2], cert) || !ReadAll(argv[3], key)) {
        return Fail("cannot read the files");
    }
    if (!ToDer(cert, [](const byte* pem, int pemSize, byte* der, int derSize) {
            return wc_CertPemToDer(pem, pemSize, der, derSize, CERT_TYPE);
        })) {
        return Fail("cannot read the certificate");
    }
    if (!ToDer(key, [](const byte* pem, int pemSize, byte* der, int derSize) {
            return wc_KeyPemToDer(pem, pemSize, der, derSize, nullptr);
        })) {
        return Fail("cannot read the private key");
    }

    // Key agreement makes its own ephemeral state: it needs an RNG.
    Rng rng;
    // Declared after the generator and the buffers, so it is destroyed before what it points to.
    const std::unique_ptr<PKCS7, Pkcs7Free> pkcs7(wc_PKCS7_New(nullptr, INVALID_DEVID));
    if (!rng.Ok() || !pkcs7) {
        return Fail("cannot set wolfSSL up");
    }
    if (wc_PKCS7_InitWithCert(pkcs7.get(), cert.data(), static_cast<word32>(cert.size())) != 0) {
        return Fail("wolfSSL refuses the certificate");
    }
    // The structure gets bare pointers here: `key` must not be resized or freed before decoding
    // ends.
    pkcs7->privateKey = key.data();
    pkcs7->privateKeySz = static_cast<word32>(key.size());
    pkcs7->rng = rng.Get();

    // The content is no longer than its encrypted form, which lies inside the envelope, so the
    // envelope's size is room enough.
    Bytes content(envelope.size());
    const int length = wc_PKCS7_DecodeEnvelopedData(
        pkcs7.get(), envelope.data(), static_cast<word32>(envelope.size()), content.data(),
        static_cast<word32>(content.size()));
    // Tested ahead of the general check, since this code is negative too and would otherwise end
    // as exit 1.
    if (length == NOT_COMPILED_IN) {
        return Fail("this wolfSSL lacks what the envelope needs", 77);
    }
    if (length < 0) {
        return Fail("cannot open the envelope: " + std::string(wc_GetErrorString(length)) + " (" +
                    std::to_string(length) + ")");
    }
    // Output may sit in stdio's buffer, so a full disk can first show at the flush. Empty content
    // passes: zero bytes asked, zero written.
    if (std::fwrite(content.data(), 1, static_cast<std::size_t>(length), stdout) !=
            static_cast<std::size_t>(length) ||
        std::fflush(stdout) != 0) {
        return Fail("cannot write the content");
    }
    return 0;
#endif
}
