#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "core/crypto/OpenSSLX509.h"

/// What a person checks of the certificate a password is sealed for: whom
/// it names, who issued it, how long it holds, its key and its fingerprints.
/// Texts are UTF-8; hex is colon-separated upper case, as openssl prints it.
struct CertificateDetails {
    /// How the certificate's validity stands at a moment.
    enum class Validity { kValid, kExpiresSoon, kExpired, kNotYetValid };
    /// A certificate ending within this many days is about to expire: the
    /// time it takes to get a device a new one.
    static constexpr int kSoonDays = 30;

    std::string name;     // the subject's common name; the whole subject without one
    std::string subject;  // "CN=device,O=Maker"
    std::string issuer;
    std::time_t notBefore = 0;
    std::time_t notAfter = 0;
    std::string key;  // "RSA 2048", "EC P-256"
    std::string keyIdentifier;
    std::string sha1;
    std::string sha256;

    /// Bytes as openssl prints a key identifier or a fingerprint: "4F:0A:...:A1".
    static std::string ColonHex(const unsigned char* bytes, std::size_t length);

    /// The details of the held certificate; empty ones (no name) when none is.
    static CertificateDetails Of(const OpenSSLX509& certificate);

    /// The validity at `now`: valid through its notAfter second.
    Validity ValidityAt(std::time_t now) const;
    /// Whole days from `now` until it ends, at least 0.
    int DaysLeft(std::time_t now) const;
};
