/*
 * Reads an X.509 certificate through OpenSSL into plain strings and times that can be shown
 * without going back to the library. The factory fills the fields one after another using the
 * file-local helpers. A name or digest OpenSSL cannot produce becomes an empty string, and an
 * unreadable time becomes 0, so one bad field does not stop the rest. The validity questions are
 * then answered from the two stored times alone, against a moment the caller passes in.
 */
#include "core/crypto/CertificateDetails.h"

#include <cstdio>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/crypto/OpenSSLMemBIO.h"

namespace {

std::string Fingerprint(X509* cert, const EVP_MD* digest) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, digest, bytes, &length) != 1) {
        return std::string();
    }
    return CertificateDetails::ColonHex(bytes, length);
}

/// One line of UTF-8, as the subject is shown everywhere else.
std::string OneLine(const X509_NAME* name) {
    OpenSSLMemBIO out;
    // Clearing ESC_MSB leaves UTF-8 letters such as "é" as they are; with it set they would come
    // out as backslash hex escapes.
    if (X509_NAME_print_ex(out.GetBIO(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return std::string();
    }
    const std::vector<unsigned char> bytes = out.GetContents();
    return std::string(bytes.begin(), bytes.end());
}

/// The last common name, the most specific one, in UTF-8; empty without one.
std::string CommonName(const X509_NAME* name) {
    int found = -1;
    // Each search resumes after the index passed in, so starting at -1 covers the first entry, and
    // a negative result ends the loop with the last match in `found`.
    for (int at = -1; (at = X509_NAME_get_index_by_NID(name, NID_commonName, at)) >= 0;) {
        found = at;
    }
    if (found < 0) {
        return std::string();
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, found));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        return std::string();
    }
    // Built from the returned length because the value may contain a NUL byte; the buffer is
    // OpenSSL's allocation and has to be freed here.
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

std::time_t Seconds(const ASN1_TIME* time) {
    std::tm tm{};
    // The null test must come first: ASN1_TIME_to_tm takes a null time to mean the current time.
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) {
        return 0;
    }
    // The broken-down time is in UTC, so mktime would shift it by the local zone.
    return timegm(&tm);
}

std::string KeyText(const EVP_PKEY* key) {
    if (key == nullptr) {
        return std::string();
    }
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        char group[80];
        if (EVP_PKEY_get_group_name(key, group, sizeof group, nullptr) != 1) {
            return "EC";
        }
        // "P-256" rather than "prime256v1", as the curves are refused by name.
        const int nid = OBJ_sn2nid(group);
        // Curves without a NIST name, such as secp256k1, give null here and keep OpenSSL's group
        // name.
        const char* nist = nid != NID_undef ? EC_curve_nid2nist(nid) : nullptr;
        return std::string("EC ") + (nist != nullptr ? nist : group);
    }
    const char* type = EVP_PKEY_get0_type_name(key);
    return std::string(type != nullptr ? type : "unknown") + " " +
           std::to_string(EVP_PKEY_get_bits(key));
}

}  // namespace

std::string CertificateDetails::ColonHex(const unsigned char* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        char hex[4];
        // Four chars hold the longest piece, ":0A" and its NUL; bytes 4F 0A give "4F:0A".
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", bytes[i]);
        text += hex;
    }
    return text;
}

CertificateDetails CertificateDetails::Of(const OpenSSLX509& certificate) {
    CertificateDetails details;
    X509* cert = certificate.GetX509();
    if (cert == nullptr) {
        return details;
    }
    const X509_NAME* subject = X509_get_subject_name(cert);
    details.subject = OneLine(subject);
    details.name = CommonName(subject);
    if (details.name.empty()) {
        details.name = details.subject;
    }
    details.issuer = OneLine(X509_get_issuer_name(cert));
    details.notBefore = Seconds(X509_get0_notBefore(cert));
    details.notAfter = Seconds(X509_get0_notAfter(cert));
    details.key = KeyText(X509_get0_pubkey(cert));
    if (const ASN1_OCTET_STRING* id = X509_get0_subject_key_id(cert)) {
        details.keyIdentifier = CertificateDetails::ColonHex(
            ASN1_STRING_get0_data(id), static_cast<std::size_t>(ASN1_STRING_length(id)));
    }
    details.sha1 = Fingerprint(cert, EVP_sha1());
    details.sha256 = Fingerprint(cert, EVP_sha256());
    return details;
}

CertificateDetails::Validity CertificateDetails::ValidityAt(std::time_t now) const {
    if (now > notAfter) {
        return Validity::kExpired;
    }
    if (now < notBefore) {
        return Validity::kNotYetValid;
    }
    // Neither earlier test matched, so the difference is not negative. With 30 days the limit is
    // 2592000 seconds: exactly that much left is still kValid, one second less is kExpiresSoon.
    return notAfter - now < std::time_t{kSoonDays} * 86400 ? Validity::kExpiresSoon
                                                           : Validity::kValid;
}

int CertificateDetails::DaysLeft(std::time_t now) const {
    // The division rounds down: 90000 seconds left give 1, and the last 86399 give 0 although the
    // certificate has not expired yet.
    return now >= notAfter ? 0 : static_cast<int>((notAfter - now) / 86400);
}
