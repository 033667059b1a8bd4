#pragma once

#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/x509.h>

/// Seals the bytes held by the memory BIO `in` for `cert` alone and writes
/// the DER CMS EnvelopedData (AES-128-CBC; RSA key transport, or for an EC
/// key ephemeral-static ECDH with the SHA-256 KDF and AES-128 key wrap;
/// recipient by subject key identifier; content type 1.3.6.1.4.1.90417.1.1)
/// to the empty memory BIO `out`. The content is sealed byte for byte. Throws
/// OpenSSLException on any failure; `out` is then not to be used.
void SealContent(BIO* in, X509* cert, BIO* out);

/// Seals `content` (the password's UTF-8 bytes) for `cert` as SealContent
/// does and returns the DER bytes. Throws OpenSSLException on failure.
std::vector<unsigned char> SealBytes(const std::string& content, X509* cert);
