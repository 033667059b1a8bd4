#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "core/crypto/OpenSSLPtr.h"
#include "core/util/Result.h"

/// Owns at most one X.509 certificate: the device the password is sealed for.
/// Not copied.
class OpenSSLX509 {
public:
    /// Certificate files are small; anything larger is refused unparsed.
    static constexpr std::size_t kMaxFileSize = 1 << 20;

    /// What may stand at a certificate path. The window takes regular files
    /// only, so that no pipe or device can hold it; the command-line tool
    /// also takes a pipe (`<(cat cert.pem)`, /dev/stdin).
    enum class Source { kRegularFile, kFileOrPipe };

    OpenSSLX509() = default;
    OpenSSLX509(const OpenSSLX509&) = delete;
    OpenSSLX509& operator=(const OpenSSLX509&) = delete;

    /// Reads the whole file at `path` (platform narrow encoding), at most
    /// kMaxFileSize bytes. A FIFO or device is never opened in a way that
    /// blocks, unless `source` lets pipes in. Reasons: "cannot be read:
    /// <system's reason>", "not a regular file", "too large for a certificate".
    static Result<std::string> ReadFile(const std::string& path, Source source);

    /// Drops the held certificate, then reads the first certificate in
    /// `bytes`, DER first, then PEM: the content decides, not a name. On
    /// failure the holder is empty and the reason says what the bytes are
    /// instead (NotACertificate: a private key, a request, ...; "not a DER or
    /// PEM certificate" when nothing known). Whether more certificates follow
    /// is kept for GetCaveats.
    Status LoadFromMemory(const void* bytes, std::size_t length);

    /// ReadFile, then LoadFromMemory; the holder is empty on failure.
    Status LoadFromFile(const std::string& path, Source source = Source::kRegularFile);

    /// Returns the SHA-1 thumbprint as 20 uppercase hex digits, "\n", 20 more;
    /// or "Thumbprint not available." when there is none to compute.
    std::string FormatThumbprint() const;

    /// The subject's name in one line of UTF-8, as "CN=device,O=Maker";
    /// empty when there is no certificate.
    std::string FormatSubject() const;

    /// Whether a password can be sealed for the held certificate: it needs an
    /// RSA public key of at least kMinimumKeyBits with an odd public exponent
    /// of 3 or more, or an EC key on P-256, P-384 or P-521; and a subject key
    /// identifier. Reasons: UnsupportedKey (naming the key type, and the
    /// curve of an EC key), kWeakExponent, kShortKey, kNoKeyIdentifier,
    /// kNoCertificate.
    Status CheckSealable() const;
    /// The same for any certificate; the envelope asks it of its recipient.
    static Status CheckSealable(X509* cert);

    /// What still lets a password be sealed but deserves a warning.
    struct Caveats {
        bool expired = false;            // past its notAfter at `now`
        bool notYetValid = false;        // before its notBefore at `now`
        bool noKeyEncipherment = false;  // an RSA key's usage without keyEncipherment
        bool noKeyAgreement = false;     // an EC key's usage without keyAgreement
        bool shortKey = false;           // fewer than kAdvisedKeyBits
        bool moreInFile = false;         // the file held other certificates after it
    };
    Caveats GetCaveats(std::time_t now) const;

    /// RSA keys shorter than this are refused; shorter than kAdvisedKeyBits,
    /// sealed for with a warning.
    static constexpr int kMinimumKeyBits = 1024;
    static constexpr int kAdvisedKeyBits = 2048;

    /// The refusal of a key no device opens with, "%s" standing for the key's
    /// type as OpenSSL names it ("ED25519", "DSA", "EC on secp256k1").
    static constexpr char kUnsupportedKey[] =
        "This certificate's key is %s; the device certificate must have an RSA key or an "
        "elliptic-curve key on P-256, P-384 or P-521.";
    static std::string UnsupportedKey(const std::string& name);
    static constexpr char kWeakExponent[] =
        "This certificate's RSA key has a public exponent below 3 or an even one: a password "
        "sealed for it would not be safe.";
    static constexpr char kShortKey[] =
        "This certificate's RSA key is shorter than 1024 bits: a password sealed for it would not "
        "be safe.";
    static constexpr char kNoKeyIdentifier[] = "This certificate has no subject key identifier.";
    static constexpr char kNoCertificate[] = "No certificate is loaded.";
    /// How the reasons of ReadFile start when the system refused the file.
    static constexpr char kUnreadable[] = "cannot be read: ";

    /// True while a certificate is held.
    bool IsValid() const { return m_cert != nullptr; }

    /// Frees the held certificate, if any.
    void Reset() {
        m_cert.reset();
        m_moreInFile = false;
    }

    /// Returns the held certificate for OpenSSL calls, or nullptr; ownership stays here.
    X509* GetX509() const { return m_cert.get(); }

private:
    X509Ptr m_cert;
    bool m_moreInFile = false;
};
