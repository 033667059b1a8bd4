#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// Helpers for the crypto tests: fixture paths and the openssl command-line
/// tool as an independent witness of what the library wrote.
namespace testsupport {
class TempDir;
}

namespace cryptotest {

/// Path of a file in tests/fixtures/crypto.
std::string Fixture(const std::string& name);

std::string ToString(const std::vector<unsigned char>& bytes);

/// A self-signed certificate made by `openssl req` with `options` (key and
/// extensions), as <dir>/<name>.pem with its key in <name>-key.pem; the
/// certificate's path. Fails the calling test when openssl does.
std::string MakeCertificate(const testsupport::TempDir& dir, const std::string& name,
                            const std::string& options);

/// Like MakeCertificate (RSA 2048, a subject key identifier, key
/// encipherment), but valid from `start` to `end` ("20200101000000Z"):
/// `openssl req` only dates from now, so a one-time CA signs it.
std::string MakeDatedCertificate(const testsupport::TempDir& dir, const std::string& name,
                                 const std::string& start, const std::string& end);

/// A certificate for CN=`name` whose RSA key is the modulus of the
/// rsa-key.pem fixture with public exponent `exponent`, which openssl's
/// tools never make (below 3, or even); it has a subject key identifier and
/// is signed by the fixture's key. <dir>/<name>.pem; its path.
std::string MakeRsaCertificateWithExponent(const testsupport::TempDir& dir, const std::string& name,
                                           unsigned long exponent);

/// `openssl x509 -noout -fingerprint -sha1`, colons removed, split 20/20 by "\n".
std::string WitnessThumbprint(const std::string& certPath);

/// The certificate's subject key identifier bytes as `openssl x509 -ext` shows them.
std::string WitnessSubjectKeyId(const std::string& certPath);

/// `openssl cms -decrypt -inform DER -binary` with `keyPath`: the content
/// bytes, or nothing when openssl fails.
std::optional<std::string> WitnessDecrypt(const std::string& der, const std::string& keyPath);

/// `openssl cms -cmsout -print` of a DER envelope with the bytes of every
/// hex dump masked ("0010 - .."), so that two seals for one key and one
/// content length print alike; the offsets still show each field's length.
std::string WitnessOutline(const std::string& der);

/// One line of `openssl asn1parse`.
struct Asn1Node {
    std::size_t offset = 0;
    int depth = 0;
    std::size_t headerLength = 0;
    std::size_t length = 0;
    bool constructed = false;
    std::string tag;    // "SEQUENCE", "OBJECT", "cont [ 0 ]", ...
    std::string value;  // after the colon: ":02" gives "02"
};

/// `openssl asn1parse -inform DER`, line by line. Fails the calling test when
/// a line does not parse (an indefinite length among them).
std::vector<Asn1Node> WitnessParse(const std::string& der);

/// Indexes of the direct children of nodes[parent].
std::vector<std::size_t> Children(const std::vector<Asn1Node>& nodes, std::size_t parent);

}  // namespace cryptotest
