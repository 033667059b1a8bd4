#pragma once

#include <cstddef>

class PemBlocks;

/// What a file that holds no certificate holds instead, told by OpenSSL's
/// decoders: the reasons OpenSSLX509's reading gives. Nothing is decrypted
/// and no password is asked for.
class NotACertificate {
public:
    static constexpr char kPrivateKey[] =
        "this is a private key, not a certificate: choose the device's certificate, never its "
        "key";
    static constexpr char kPublicKey[] =
        "this is a public key alone, not a certificate: choose the device's certificate";
    static constexpr char kRequest[] =
        "this is a certificate request, not a certificate: choose the certificate issued for it";
    static constexpr char kPkcs12[] =
        "this is a PKCS #12 bundle, not a certificate: export the certificate alone (openssl "
        "pkcs12 -nokeys -clcerts)";
    static constexpr char kCertificateBundle[] =
        "this is a PKCS #7 bundle, not a certificate: export the device's certificate alone "
        "(openssl pkcs7 -print_certs)";
    static constexpr char kMessage[] = "this is a PKCS #7 or CMS message, not a certificate";
    static constexpr char kUnknown[] = "not a DER or PEM certificate";

    /// Which of the reasons above fits the DER at `der`.
    static const char* OfDer(const unsigned char* der, std::size_t length);
    /// Which fits the PEM block `blocks` stands at.
    static const char* OfPemBlock(const PemBlocks& blocks);
};
