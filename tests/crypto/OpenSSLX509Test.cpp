/*
 * Checks how OpenSSLX509 loads a certificate from a file, reports failure and formats the
 * thumbprint. A table of file contents and names is written to temporary directories and loaded,
 * and the result is compared with the thumbprint WitnessThumbprint gives for a fixture. Further
 * tests reuse one holder across loads and resets, to show that no certificate outlives a failed
 * load, a replacement or a Reset.
 */
#include "core/crypto/OpenSSLX509.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using cryptotest::WitnessThumbprint;
using testsupport::ReadFile;

struct LoadCase {
    const char* label;
    const char* fileName;                  // the name the content is saved under
    std::function<std::string()> content;  // nullptr: the file does not exist
    const char* expectedCert;              // fixture whose thumbprint results; nullptr: none
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class LoadFromFileTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromFileTest, ContentDecidesNotTheName) {
    const LoadCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File(c.fileName);
    // A null content skips the write, so the path names nothing. EmptyFile differs: its function
    // is set but returns "", so an empty file is created and the load must fail on parsing, not on
    // reading.
    if (c.content) {
        testsupport::WriteFile(path, c.content());
    }

    OpenSSLX509 cert;
    const Status status = cert.LoadFromFile(path);
    const bool loaded = status.IsOk();
    // The status, IsValid and GetX509 must agree, so a caller may rely on whichever it has at
    // hand.
    EXPECT_EQ(loaded, c.expectedCert != nullptr);
    EXPECT_EQ(cert.IsValid(), loaded);
    EXPECT_EQ(cert.GetX509() != nullptr, loaded);
    if (c.expectedCert != nullptr) {
        EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture(c.expectedCert)));
        EXPECT_EQ(status.Reason(), "");
    } else if (c.content) {
        EXPECT_EQ(status.Reason(), "not a DER or PEM certificate");
    } else {
        // The system's own text for ENOENT is built here rather than spelled out, since its
        // wording belongs to the C library.
        EXPECT_EQ(status.Reason(), std::string("cannot be read: ") + std::strerror(ENOENT));
    }
}

std::string Read(const char* fixture) {
    return ReadFile(Fixture(fixture));
}

// The contents are functions, so fixtures are read when a case runs, not when the table is
// registered. The DER cases expect the thumbprint of rsa-cert.pem, because the encoding must not
// change which certificate results. In OnlyTheFirstOfTwo the two certificates differ, so the
// thumbprint shows which one was taken.
INSTANTIATE_TEST_SUITE_P(
    OpenSSLX509, LoadFromFileTest,
    ::testing::Values(
        LoadCase{"PemAsPem", "device.pem", [] { return Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"DerAsDer", "device.der", [] { return Read("rsa-cert.der"); }, "rsa-cert.pem"},
        LoadCase{"DerAsPem", "device.pem", [] { return Read("rsa-cert.der"); }, "rsa-cert.pem"},
        LoadCase{"PemAsCer", "device.cer", [] { return Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"PemNoExtension", "device", [] { return Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"KeyBeforeCertificate", "device.pem",
                 [] { return Read("rsa-key.pem") + Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"TextBeforePem", "device.pem",
                 [] { return "Issued to the lab printer\n" + Read("rsa-cert.pem"); },
                 "rsa-cert.pem"},
        LoadCase{"OnlyTheFirstOfTwo", "chain.pem",
                 [] { return Read("rsa-noskid-cert.pem") + Read("rsa-cert.pem"); },
                 "rsa-noskid-cert.pem"},
        LoadCase{"EcCertificate", "ec.pem", [] { return Read("ec-cert.pem"); }, "ec-cert.pem"},
        LoadCase{"KeyOnly", "key.pem", [] { return Read("rsa-key.pem"); }, nullptr},
        LoadCase{"Garbage", "device.pem", [] { return std::string("not a certificate\n"); },
                 nullptr},
        LoadCase{"TruncatedDer", "device.der", [] { return Read("rsa-cert.der").substr(0, 300); },
                 nullptr},
        LoadCase{"EmptyFile", "device.pem", [] { return std::string(); }, nullptr},
        LoadCase{"MissingFile", "missing.pem", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST(OpenSSLX509, NewHolderIsEmpty) {
    OpenSSLX509 cert;
    EXPECT_FALSE(cert.IsValid());
    EXPECT_EQ(cert.GetX509(), nullptr);
    EXPECT_EQ(cert.FormatThumbprint(), "Thumbprint not available.");
}

// A failed load must also drop the certificate held before; otherwise a caller that ignored the
// status would go on with the old one. Both ways to fail are tried: content that does not parse
// and a file that is not there.
TEST(OpenSSLX509, BadFileAfterGoodLeavesTheHolderEmpty) {
    testsupport::TempDir dir;
    const std::string bad = dir.File("bad.pem");
    testsupport::WriteFile(bad, "garbage");

    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_FALSE(cert.LoadFromFile(bad));
    EXPECT_FALSE(cert.IsValid());

    // Filled again, since the failure above emptied the holder and the second case would otherwise
    // prove nothing.
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_FALSE(cert.LoadFromFile(dir.File("missing.pem")));
    EXPECT_FALSE(cert.IsValid());
}

TEST(OpenSSLX509, LoadingAnotherCertificateReplacesTheFirst) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    ASSERT_TRUE(cert.LoadFromFile(Fixture("ec-cert.pem")));
    EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture("ec-cert.pem")));
}

TEST(OpenSSLX509, ResetEmptiesTheHolder) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.der")));
    cert.Reset();
    EXPECT_FALSE(cert.IsValid());
    EXPECT_EQ(cert.FormatThumbprint(), "Thumbprint not available.");
    // Resetting a holder that is already empty must do no harm.
    cert.Reset();
}

class ThumbprintTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ThumbprintTest, TwentyHexDigitsLineBreakTwentyMoreAsOpensslShows) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture(GetParam())));
    const std::string text = cert.FormatThumbprint();
    // Twenty digits, one line break and twenty digits make 41 characters: the break sits at index
    // 20 and the second half runs from 21 to 40.
    ASSERT_EQ(text.size(), 41u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 20) {
            EXPECT_EQ(text[i], '\n');
        } else {
            // isxdigit accepts both cases, so islower rules out 'a' to 'f' while the digits 0 to 9
            // still pass. The casts matter because these functions are undefined for negative char
            // values.
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) &&
                        !std::islower(static_cast<unsigned char>(text[i])))
                << "position " << i << " in " << text;
        }
    }
    EXPECT_EQ(text, WitnessThumbprint(Fixture(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(OpenSSLX509, ThumbprintTest,
                         ::testing::Values("rsa-cert.pem", "rsa-cert.der", "rsa-noskid-cert.pem",
                                           "ec-cert.pem"));

}  // namespace
