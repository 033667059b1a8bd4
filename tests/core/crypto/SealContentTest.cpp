#include "core/crypto/SealContent.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/crypto/CipherTable.h"
#include "core/crypto/OpenSSLCMS.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLMemBIO.h"
#include "core/crypto/OpenSSLX509.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Asn1Node;
using cryptotest::Children;
using cryptotest::Fixture;
using cryptotest::ToString;
using cryptotest::WitnessDecrypt;
using cryptotest::WitnessParse;

class SealTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_device.LoadFromFile(Fixture("rsa-cert.pem"))); }

    std::string Seal(const std::string& content) {
        return ToString(SealBytes(content, m_device.GetX509()));
    }

    OpenSSLX509 m_device;
    const std::string m_deviceKey = Fixture("rsa-key.pem");
};

// ---- What the device reads back --------------------------------------------

struct ContentCase {
    const char* label;
    std::string content;
    std::size_t encryptedLength;  // AES-128-CBC with PKCS #7 padding
};

void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.label;
}

class SealContentCaseTest : public SealTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(SealContentCaseTest, DeviceKeyOpensExactlyTheContentBytes) {
    const ContentCase& c = GetParam();
    const std::string der = Seal(c.content);

    EXPECT_EQ(WitnessDecrypt(der, m_deviceKey), c.content);

    // Last element of EncryptedContentInfo: [0] IMPLICIT OCTET STRING.
    const std::vector<Asn1Node> nodes = WitnessParse(der);
    ASSERT_FALSE(nodes.empty());
    const Asn1Node& encrypted = nodes.back();
    EXPECT_EQ(encrypted.tag, "cont [ 0 ]");
    EXPECT_FALSE(encrypted.constructed);
    EXPECT_EQ(encrypted.length, c.encryptedLength);
}

INSTANTIATE_TEST_SUITE_P(
    SealBytes, SealContentCaseTest,
    ::testing::Values(ContentCase{"Ascii", "abc", 16},
                      ContentCase{"Utf8", "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC \xE6\xBC\xA2", 32},
                      // Line ends are sealed as typed, not rewritten to CR LF.
                      ContentCase{"Cr", "pass\rword", 16}, ContentCase{"Lf", "pass\nword", 16},
                      ContentCase{"CrLf", "pass\r\nword", 16},
                      ContentCase{"TrailingLf", "password\n", 16}, ContentCase{"LoneCr", "\r", 16},
                      ContentCase{"Mixed", "\n\r\n\r\r\n\n", 16},
                      ContentCase{"Nul", std::string("a\0b", 3), 16},
                      ContentCase{"Fifteen", "0123456789abcde", 16},
                      ContentCase{"Sixteen", "0123456789abcdef", 32},
                      ContentCase{"SixteenUtf8",
                                  "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"
                                  "abcdefgh",
                                  32},
                      ContentCase{"Long", std::string(255, 'x'), 256},
                      ContentCase{"Empty", "", 16}),
    [](const ::testing::TestParamInfo<ContentCase>& info) {
        return std::string(info.param.label);
    });

// ---- The structure -----------------------------------------------------------

TEST_F(SealTest, StructureIsEnvelopedDataForOneKeyTransportRecipient) {
    const std::string der = Seal("correct horse");
    const std::vector<Asn1Node> n = WitnessParse(der);
    ASSERT_GE(n.size(), 4u);

    // ContentInfo: definite lengths throughout, nothing after it.
    EXPECT_EQ(n[0].tag, "SEQUENCE");
    EXPECT_EQ(n[0].headerLength + n[0].length, der.size());
    const auto info = Children(n, 0);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(n[info[0]].value, "pkcs7-envelopedData");
    EXPECT_EQ(n[info[1]].tag, "cont [ 0 ]");

    // EnvelopedData: version, recipientInfos, encryptedContentInfo; no
    // originatorInfo, no unprotectedAttrs. Version 2 as RFC 5652 gives for a
    // key-identifier recipient.
    const auto enveloped = Children(n, info[1]);
    ASSERT_EQ(enveloped.size(), 1u);
    const auto ed = Children(n, enveloped[0]);
    ASSERT_EQ(ed.size(), 3u);
    EXPECT_EQ(n[ed[0]].tag, "INTEGER");
    EXPECT_EQ(n[ed[0]].value, "02");
    EXPECT_EQ(n[ed[1]].tag, "SET");
    EXPECT_EQ(n[ed[2]].tag, "SEQUENCE");

    // Exactly one RecipientInfo, an untagged SEQUENCE: the KeyTransRecipientInfo choice.
    const auto recipients = Children(n, ed[1]);
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(n[recipients[0]].tag, "SEQUENCE");
    const auto ktri = Children(n, recipients[0]);
    ASSERT_EQ(ktri.size(), 4u);
    EXPECT_EQ(n[ktri[0]].value, "02");
    // rid: [0] subjectKeyIdentifier, the certificate's own.
    const Asn1Node& rid = n[ktri[1]];
    EXPECT_EQ(rid.tag, "cont [ 0 ]");
    EXPECT_FALSE(rid.constructed);
    EXPECT_EQ(der.substr(rid.offset + rid.headerLength, rid.length),
              cryptotest::WitnessSubjectKeyId(Fixture("rsa-cert.pem")));
    const auto keyAlgorithm = Children(n, ktri[2]);
    ASSERT_FALSE(keyAlgorithm.empty());
    EXPECT_EQ(n[keyAlgorithm[0]].value, "rsaEncryption");
    EXPECT_EQ(n[ktri[3]].tag.rfind("OCTET STRING", 0), 0u);
    EXPECT_EQ(n[ktri[3]].length, 256u);  // the 2048-bit modulus

    // EncryptedContentInfo: Quorell's content type, AES-128-CBC with a 16-byte IV.
    const auto eci = Children(n, ed[2]);
    ASSERT_EQ(eci.size(), 3u);
    EXPECT_EQ(n[eci[0]].value, "1.3.6.1.4.1.90417.1.1");
    const auto contentAlgorithm = Children(n, eci[1]);
    ASSERT_EQ(contentAlgorithm.size(), 2u);
    EXPECT_EQ(n[contentAlgorithm[0]].value, "aes-128-cbc");
    EXPECT_EQ(n[contentAlgorithm[1]].length, 16u);
    EXPECT_EQ(n[eci[2]].tag, "cont [ 0 ]");
}

// ---- Elliptic-curve devices ---------------------------------------------------

struct CurveCase {
    const char* label;
    std::function<std::string(const testsupport::TempDir&)> cert;  // its key: <name>-key.pem
    std::function<std::string(const testsupport::TempDir&)> key;
    std::size_t pointLength;  // the uncompressed ephemeral public key
};

void PrintTo(const CurveCase& c, std::ostream* os) {
    *os << c.label;
}

class SealCurveTest : public ::testing::TestWithParam<CurveCase> {};

std::string DerBytes(const std::string& der, const Asn1Node& node) {
    return der.substr(node.offset + node.headerLength, node.length);
}

// One key-agreement recipient: ephemeral-static ECDH on the device's curve,
// the SHA-256 KDF rather than OpenSSL's SHA-1, AES-128 key wrap, the device
// named by its subject key identifier; the content as for RSA.
TEST_P(SealCurveTest, DeviceKeyOpensAKeyAgreementEnvelope) {
    const CurveCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string certPath = c.cert(dir);
    OpenSSLX509 device;
    ASSERT_TRUE(device.LoadFromFile(certPath));
    ASSERT_TRUE(device.CheckSealable()) << device.CheckSealable().Reason();

    for (const std::string& content :
         {std::string("p\xC3\xA4ss\r\nword"), std::string(), std::string(200, 'x')}) {
        EXPECT_EQ(WitnessDecrypt(ToString(SealBytes(content, device.GetX509())), c.key(dir)),
                  content);
    }

    const std::string der = ToString(SealBytes("correct horse", device.GetX509()));
    const std::vector<Asn1Node> n = WitnessParse(der);
    ASSERT_GE(n.size(), 4u);
    EXPECT_EQ(n[0].headerLength + n[0].length, der.size());
    const auto info = Children(n, 0);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(n[info[0]].value, "pkcs7-envelopedData");
    const auto ed = Children(n, Children(n, info[1]).at(0));
    ASSERT_EQ(ed.size(), 3u);
    EXPECT_EQ(n[ed[0]].value, "02");

    // recipientInfos: one [1] KeyAgreeRecipientInfo, version 3.
    const auto recipients = Children(n, ed[1]);
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(n[recipients[0]].tag, "cont [ 1 ]");
    const auto kari = Children(n, recipients[0]);
    ASSERT_EQ(kari.size(), 4u);  // no ukm
    EXPECT_EQ(n[kari[0]].value, "03");
    // originator [0] > originatorKey [1]: id-ecPublicKey and the ephemeral point.
    EXPECT_EQ(n[kari[1]].tag, "cont [ 0 ]");
    const auto originator = Children(n, kari[1]);
    ASSERT_EQ(originator.size(), 1u);
    EXPECT_EQ(n[originator[0]].tag, "cont [ 1 ]");
    const auto originatorKey = Children(n, originator[0]);
    ASSERT_EQ(originatorKey.size(), 2u);
    EXPECT_EQ(n[Children(n, originatorKey[0]).at(0)].value, "id-ecPublicKey");
    EXPECT_EQ(n[originatorKey[1]].tag, "BIT STRING");
    EXPECT_EQ(n[originatorKey[1]].length, c.pointLength + 1);  // the unused-bits byte
    // keyEncryptionAlgorithm: the KDF with SHA-256, the wrap as its parameter.
    const auto keyAlgorithm = Children(n, kari[2]);
    ASSERT_EQ(keyAlgorithm.size(), 2u);
    EXPECT_EQ(n[keyAlgorithm[0]].value, "dhSinglePass-stdDH-sha256kdf-scheme");
    const auto wrap = Children(n, keyAlgorithm[1]);
    ASSERT_EQ(wrap.size(), 1u);
    EXPECT_EQ(n[wrap[0]].value, "id-aes128-wrap");
    // recipientEncryptedKeys: one, by rKeyId [0] = the certificate's identifier.
    const auto keys = Children(n, kari[3]);
    ASSERT_EQ(keys.size(), 1u);
    const auto rek = Children(n, keys[0]);
    ASSERT_EQ(rek.size(), 2u);
    EXPECT_EQ(n[rek[0]].tag, "cont [ 0 ]");
    const auto keyId = Children(n, rek[0]);
    ASSERT_EQ(keyId.size(), 1u);  // no date, no other attribute
    EXPECT_EQ(DerBytes(der, n[keyId[0]]), cryptotest::WitnessSubjectKeyId(certPath));
    EXPECT_EQ(n[rek[1]].length, 24u);  // a wrapped 16-byte key

    const auto eci = Children(n, ed[2]);
    ASSERT_EQ(eci.size(), 3u);
    EXPECT_EQ(n[eci[0]].value, "1.3.6.1.4.1.90417.1.1");
    EXPECT_EQ(n[Children(n, eci[1]).at(0)].value, "aes-128-cbc");
    EXPECT_EQ(n[eci[2]].tag, "cont [ 0 ]");
    EXPECT_EQ(n[eci[2]].length, 16u);

    // Each seal agrees on a fresh ephemeral key.
    const std::string again = ToString(SealBytes("correct horse", device.GetX509()));
    const std::vector<Asn1Node> m = WitnessParse(again);
    ASSERT_EQ(m.size(), n.size());
    EXPECT_NE(DerBytes(again, m[originatorKey[1]]), DerBytes(der, n[originatorKey[1]]));
}

std::function<std::string(const testsupport::TempDir&)> FixtureFile(const char* name) {
    return [name](const testsupport::TempDir&) { return Fixture(name); };
}

INSTANTIATE_TEST_SUITE_P(
    SealContent, SealCurveTest,
    ::testing::Values(
        CurveCase{"P256", FixtureFile("ec-cert.pem"), FixtureFile("ec-key.pem"), 65},
        CurveCase{"P384", FixtureFile("ec384-cert.pem"), FixtureFile("ec384-key.pem"), 97},
        CurveCase{"P521",
                  [](const testsupport::TempDir& d) {
                      return cryptotest::MakeCertificate(
                          d, "p521",
                          "-newkey ec -pkeyopt ec_paramgen_curve:P-521 "
                          "-addext subjectKeyIdentifier=hash");
                  },
                  [](const testsupport::TempDir& d) { return d.File("p521-key.pem"); }, 133}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.label); });

// What devices read today: every field of an RSA envelope but its random
// bytes, as openssl prints it, against the outline of envelopes sealed before
// elliptic-curve keys were taken.
TEST_F(SealTest, RsaEnvelopeKeepsItsOutline) {
    const std::string expected = testsupport::ReadFile(Fixture("rsa-envelope-outline.txt"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(cryptotest::WitnessOutline(Seal("correct horse")), expected);
    // The outline sees the content's length, so a longer password shows.
    EXPECT_NE(cryptotest::WitnessOutline(Seal("correct horse battery")), expected);
}

TEST_F(SealTest, TwoSealsOfOnePasswordDifferButHaveEqualLength) {
    const std::string first = Seal("same password");
    const std::string second = Seal("same password");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(WitnessDecrypt(first, m_deviceKey), "same password");
    EXPECT_EQ(WitnessDecrypt(second, m_deviceKey), "same password");
}

TEST_F(SealTest, SealContentWritesTheEnvelopeIntoTheOutputBIO) {
    OpenSSLMemBIO in;
    OpenSSLMemBIO out;
    const std::string password = "bio\r\npath";
    ASSERT_EQ(BIO_write(in.GetBIO(), password.data(), static_cast<int>(password.size())),
              static_cast<int>(password.size()));
    SealContent(in.GetBIO(), m_device.GetX509(), out.GetBIO());

    const std::string der = ToString(out.GetContents());
    EXPECT_EQ(der.size(), Seal(password).size());
    EXPECT_EQ(WitnessDecrypt(der, m_deviceKey), password);
}

TEST_F(SealTest, CertificateLoadedFromDerSealsAlike) {
    OpenSSLX509 der;
    ASSERT_TRUE(der.LoadFromFile(Fixture("rsa-cert.der")));
    EXPECT_EQ(WitnessDecrypt(ToString(SealBytes("from der", der.GetX509())), m_deviceKey),
              "from der");
}

// ---- Certificates that cannot be recipients ---------------------------------

struct RefusedCase {
    const char* label;
    std::function<std::string(const testsupport::TempDir&)> path;  // "": no certificate at all
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class RefusedRecipientTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRecipientTest, AddRecipientIsFalseAndTheSealThrows) {
    const RefusedCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = c.path(dir);
    OpenSSLX509 cert;
    if (!path.empty()) {
        ASSERT_TRUE(cert.LoadFromFile(path));
    }

    OpenSSLCMS cms(GetCipherByName("AES-128"));
    EXPECT_FALSE(cms.AddRecipient(cert.GetX509()));

    EXPECT_THROW(SealBytes("secret", cert.GetX509()), OpenSSLException);
    OpenSSLMemBIO in;
    OpenSSLMemBIO out;
    ASSERT_EQ(BIO_write(in.GetBIO(), "secret", 6), 6);
    EXPECT_THROW(SealContent(in.GetBIO(), cert.GetX509(), out.GetBIO()), OpenSSLException);
    EXPECT_TRUE(out.GetContents().empty());
}

std::function<std::string(const testsupport::TempDir&)> FixtureNamed(const char* name) {
    return [name](const testsupport::TempDir&) { return Fixture(name); };
}

INSTANTIATE_TEST_SUITE_P(
    SealContent, RefusedRecipientTest,
    ::testing::Values(
        // OpenSSL 3 would agree a key on it; devices only do the NIST curves.
        RefusedCase{"Secp256k1Key", FixtureNamed("ec-k1-cert.pem")},
        RefusedCase{"EllipticCurveWithoutKeyIdentifier",
                    [](const testsupport::TempDir& d) {
                        return cryptotest::MakeCertificate(
                            d, "ec",
                            "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                            "-addext subjectKeyIdentifier=none");
                    }},
        RefusedCase{"Ed25519Key",
                    [](const testsupport::TempDir& d) {
                        return cryptotest::MakeCertificate(
                            d, "ed", "-newkey ed25519 -addext subjectKeyIdentifier=hash");
                    }},
        RefusedCase{"NoSubjectKeyIdentifier", FixtureNamed("rsa-noskid-cert.pem")},
        RefusedCase{"NoCertificate", [](const testsupport::TempDir&) { return std::string(); }},
        RefusedCase{"EvenExponent",
                    [](const testsupport::TempDir& d) {
                        return cryptotest::MakeRsaCertificateWithExponent(d, "e2", 2);
                    }},
        RefusedCase{"Rsa512",
                    [](const testsupport::TempDir& d) {
                        return cryptotest::MakeCertificate(
                            d, "short", "-newkey rsa:512 -addext subjectKeyIdentifier=hash");
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
        return std::string(info.param.label);
    });

// ---- A key that hides nothing -------------------------------------------------

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    return hex;
}

/// The content of a DER envelope of one RSA recipient, read without any
/// private key, as an eavesdropper does when the key's public exponent is 1:
/// the encrypted key is then the PKCS #1 padded content key itself. Nothing
/// when the envelope does not give it away.
std::optional<std::string> ReadWithoutKey(const std::string& der) {
    const std::vector<Asn1Node> n = WitnessParse(der);
    const auto child = [&](std::size_t node, std::size_t index) -> std::optional<std::size_t> {
        const std::vector<std::size_t> children = Children(n, node);
        if (index >= children.size()) {
            return std::nullopt;
        }
        return children[index];
    };
    const auto bytes = [&](std::size_t node) {
        return der.substr(n[node].offset + n[node].headerLength, n[node].length);
    };
    // ContentInfo > [0] > EnvelopedData: recipientInfos, encryptedContentInfo.
    const auto enveloped = n.empty() ? std::nullopt : child(0, 1);
    const auto data = enveloped ? child(*enveloped, 0) : std::nullopt;
    const auto recipient = data ? child(*data, 1) : std::nullopt;
    const auto ktri = recipient ? child(*recipient, 0) : std::nullopt;
    const auto encryptedKey = ktri ? child(*ktri, 3) : std::nullopt;
    const auto content = data ? child(*data, 2) : std::nullopt;
    const auto algorithm = content ? child(*content, 1) : std::nullopt;
    const auto iv = algorithm ? child(*algorithm, 1) : std::nullopt;
    const auto sealed = content ? child(*content, 2) : std::nullopt;
    if (!encryptedKey || !iv || !sealed) {
        return std::nullopt;
    }
    // 00 02, padding without a zero byte, 00, the key.
    const std::string block = bytes(*encryptedKey);
    const std::size_t zero = block.find('\0', 2);
    if (block.compare(0, 2, std::string("\0\2", 2)) != 0 || zero == std::string::npos ||
        block.size() - zero - 1 != 16) {
        return std::nullopt;
    }
    testsupport::TempDir dir;
    const std::string file = dir.File("content.bin");
    testsupport::WriteFile(file, bytes(*sealed));
    const testsupport::CommandResult r =
        testsupport::Run("openssl enc -d -aes-128-cbc -K " + Hex(block.substr(zero + 1)) + " -iv " +
                         Hex(bytes(*iv)) + " -in " + testsupport::Quote(file) + " 2>/dev/null");
    if (r.exitCode != 0) {
        return std::nullopt;
    }
    return r.out;
}

// RSA with public exponent 1 leaves what it "encrypts" as it was: openssl
// seals for such a certificate all the same, and anyone reads the password
// from that envelope. Quorell refuses to seal for it.
TEST(SealContent, AnExponentOfOneIsRefusedForItHidesNothing) {
    testsupport::TempDir dir;
    const std::string cert = cryptotest::MakeRsaCertificateWithExponent(dir, "e1", 1);
    const testsupport::CommandResult witness =
        testsupport::Run("openssl cms -encrypt -binary -aes128 -keyid -outform DER " +
                             testsupport::Quote(cert) + " 2>/dev/null",
                         "hunter2");
    ASSERT_EQ(witness.exitCode, 0);
    EXPECT_EQ(ReadWithoutKey(witness.out), std::optional<std::string>("hunter2"));
    // A proper key gives nothing away.
    OpenSSLX509 sound;
    ASSERT_TRUE(sound.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_EQ(ReadWithoutKey(ToString(SealBytes("hunter2", sound.GetX509()))), std::nullopt);

    OpenSSLX509 device;
    ASSERT_TRUE(device.LoadFromFile(cert));
    EXPECT_FALSE(OpenSSLCMS(GetCipherByName("AES-128")).AddRecipient(device.GetX509()));
    try {
        const std::string der = ToString(SealBytes("hunter2", device.GetX509()));
        ADD_FAILURE() << "sealed for exponent 1; read without any key: "
                      << ReadWithoutKey(der).value_or("<not read>");
    } catch (const OpenSSLException&) {
    }
}

// ---- The envelope holder -----------------------------------------------------

TEST(OpenSSLCMS, NoCipherIsAnException) {
    try {
        OpenSSLCMS cms(GetCipherByName("aes-128"));
        FAIL() << "constructed without a cipher";
    } catch (const OpenSSLException& e) {
        EXPECT_STREQ(e.what(), "Unable to initialize enveloped data structure");
    }
}

TEST(OpenSSLCMS, HoldsAnEnvelopeForTheCipher) {
    OpenSSLCMS cms(GetCipherByName("AES-256"));
    ASSERT_NE(cms.GetCMS(), nullptr);
    EXPECT_EQ(OBJ_obj2nid(CMS_get0_type(cms.GetCMS())), NID_pkcs7_enveloped);

    OpenSSLX509 device;
    ASSERT_TRUE(device.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_TRUE(cms.AddRecipient(device.GetX509()));
    EXPECT_EQ(sk_CMS_RecipientInfo_num(CMS_get0_RecipientInfos(cms.GetCMS())), 1);
}

TEST(OpenSSLCMS, EnvelopeKeepsItsOwnReferenceToTheCertificate) {
    OpenSSLCMS cms(GetCipherByName("AES-128"));
    {
        OpenSSLX509 device;
        ASSERT_TRUE(device.LoadFromFile(Fixture("rsa-cert.pem")));
        ASSERT_TRUE(cms.AddRecipient(device.GetX509()));
    }
    // The holder is gone; finishing the envelope must not touch freed memory.
    OpenSSLMemBIO in;
    ASSERT_EQ(BIO_write(in.GetBIO(), "x", 1), 1);
    EXPECT_EQ(CMS_final(cms.GetCMS(), in.GetBIO(), nullptr, CMS_BINARY), 1);
}

}  // namespace
