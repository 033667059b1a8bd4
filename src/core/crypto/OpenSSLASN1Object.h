#pragma once

#include <string>

#include "core/crypto/OpenSSLPtr.h"

/// Owns at most one ASN.1 object identifier. Not copied.
class OpenSSLASN1Object {
public:
    OpenSSLASN1Object() = default;
    OpenSSLASN1Object(const OpenSSLASN1Object&) = delete;
    OpenSSLASN1Object& operator=(const OpenSSLASN1Object&) = delete;

    /// Replaces the held identifier with the one written as dotted decimals in
    /// `text`; names such as "rsaEncryption" are not looked up. Returns false,
    /// holding nothing, when the text does not parse.
    bool FromText(const std::string& text);

    /// Returns the held identifier for OpenSSL calls, or nullptr; ownership stays here.
    ASN1_OBJECT* GetASN1Object() const { return m_object.get(); }

private:
    ASN1ObjectPtr m_object;
};
