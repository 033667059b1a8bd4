/*
 * Compares what CertificateDetails reads from a certificate with what the openssl command line
 * prints for the same file, so that most expected values come from a second reader; only the
 * device name is written out in the table. Witness and WitnessKey cut the wanted value out of
 * openssl's output, and OpenSSLDate turns a time into openssl's spelling. Validity and days left
 * are tested on fields set by hand, with the time passed in.
 */
#include "core/crypto/CertificateDetails.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using testsupport::Quote;
using testsupport::Run;

/// What `openssl x509 -noout OPTIONS` prints after "LABEL=" on its line.
std::string Witness(const std::string& cert, const std::string& options, const std::string& label) {
    const std::string out = Run("openssl x509 -noout " + options + " -in " + Quote(cert)).out;
    const std::size_t at = out.find(label + "=");
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void. The
    // early return then keeps npos out of the arithmetic below.
    EXPECT_NE(at, std::string::npos) << out;
    if (at == std::string::npos) {
        return std::string();
    }
    const std::size_t start = at + label.size() + 1;
    // If the line has no newline at its end, find gives npos; less start that is still more than
    // what remains, so substr takes the rest.
    return out.substr(start, out.find('\n', start) - start);
}

/// The key as openssl's text dump tells it: the algorithm and the bits, or
/// the NIST curve.
std::string WitnessKey(const std::string& cert) {
    const std::string text = Run("openssl x509 -noout -text -in " + Quote(cert)).out;
    // The curve is looked for first because an EC key's dump has a "Public-Key: (" line as well.
    // "NIST CURVE: P-256" gives "EC P-256"; the 12 is the length of the label.
    const std::size_t curve = text.find("NIST CURVE: ");
    if (curve != std::string::npos) {
        const std::size_t start = curve + 12;
        return "EC " + text.substr(start, text.find('\n', start) - start);
    }
    const std::size_t bits = text.find("Public-Key: (");
    EXPECT_NE(text.find("rsaEncryption"), std::string::npos) << text;
    // Takes what stands between "Public-Key: (", 13 characters long, and " bit)": "(2048 bit)"
    // gives "RSA 2048".
    return "RSA " + text.substr(bits + 13, text.find(" bit)", bits) - bits - 13);
}

/// "Nov 21 19:18:18 2126 GMT", as openssl prints a date.
std::string OpenSSLDate(std::time_t seconds) {
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[40];
    // %e pads a one-digit day with a space, as openssl does; %d would write a zero and fail on the
    // first nine days of a month.
    std::strftime(text, sizeof text, "%b %e %H:%M:%S %Y GMT", &tm);
    return text;
}

// One row of the comparison. Either fixture or subject is set and the other is null; the test
// takes a null fixture as the order to make a certificate.
struct DetailsCase {
    const char* label;
    // A fixture, or the -subj of a certificate openssl makes with an RSA key.
    const char* fixture;
    const char* subject;
    const char* name;  // what the window names the device by
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row
// instead of the struct's raw bytes.
void PrintTo(const DetailsCase& c, std::ostream* os) {
    *os << c.label;
}

class CertificateDetailsOf : public testing::TestWithParam<DetailsCase> {};

TEST_P(CertificateDetailsOf, SaysWhatOpenSSLSays) {
    const DetailsCase& c = GetParam();
    testsupport::TempDir dir;
    std::string cert;
    if (c.fixture != nullptr) {
        cert = Fixture(c.fixture);
    } else {
        cert = dir.File("made.pem");
        // The empty configuration keeps the machine's own openssl settings out, -utf8 makes the
        // accented name be read as UTF-8, and the added key identifier gives the last check below
        // something to compare.
        ASSERT_EQ(testsupport::Run(
                      "openssl req -config /dev/null -x509 -nodes -days 30 -utf8 -newkey rsa:3072 "
                      "-addext subjectKeyIdentifier=hash "
                      "-subj " +
                      Quote(c.subject) + " -keyout " + Quote(dir.File("key.pem")) + " -out " +
                      Quote(cert) + " 2>/dev/null")
                      .exitCode,
                  0);
    }
    OpenSSLX509 certificate;
    ASSERT_TRUE(certificate.LoadFromFile(cert));
    const CertificateDetails details = CertificateDetails::Of(certificate);

    EXPECT_EQ(details.name, c.name);
    // RFC2253 lists the name from its last part to its first and escapes bytes above 127; -esc_msb
    // switches off that escaping, so "é" is compared as plain UTF-8.
    const std::string names = "-nameopt RFC2253 -nameopt -esc_msb";
    EXPECT_EQ(details.subject, Witness(cert, "-subject " + names, "subject"));
    EXPECT_EQ(details.issuer, Witness(cert, "-issuer " + names, "issuer"));
    EXPECT_EQ(OpenSSLDate(details.notBefore), Witness(cert, "-dates", "notBefore"));
    EXPECT_EQ(OpenSSLDate(details.notAfter), Witness(cert, "-dates", "notAfter"));
    EXPECT_EQ(details.sha1, Witness(cert, "-fingerprint -sha1", "sha1 Fingerprint"));
    EXPECT_EQ(details.sha256, Witness(cert, "-fingerprint -sha256", "sha256 Fingerprint"));
    EXPECT_EQ(details.key, WitnessKey(cert));
    // openssl prints a heading and then the identifier, indented. sed strips the indent and prints
    // the second line alone, whose newline is why one is added in the comparison below.
    const std::string id = testsupport::Run("openssl x509 -noout -ext subjectKeyIdentifier -in " +
                                            Quote(cert) + " | sed -n 's/^ *//;2p'")
                               .out;
    EXPECT_EQ(details.keyIdentifier + "\n", id);
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateDetailsOf,
    testing::Values(DetailsCase{"Rsa2048", "rsa-cert.pem", nullptr, "Quorell test device"},
                    DetailsCase{"EcP256", "ec-cert.pem", nullptr, "Quorell test EC device"},
                    DetailsCase{"EcP384", "ec384-cert.pem", nullptr, "Quorell test P-384 device"},
                    DetailsCase{"Rsa3072WithOrganisationAndAccents", nullptr,
                                "/O=Kestrovane/OU=Lobby, east/CN=caf\xC3\xA9 door 3",
                                "caf\xC3\xA9 door 3"},
                    DetailsCase{"NoCommonNameNamesTheWholeSubject", nullptr,
                                "/O=Kestrovane/OU=Lobby", "OU=Lobby,O=Kestrovane"}),
    [](const testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.label); });

TEST(CertificateDetails, NoneWithoutACertificate) {
    const OpenSSLX509 none;
    const CertificateDetails details = CertificateDetails::Of(none);
    EXPECT_EQ(details.name, "");
    EXPECT_EQ(details.sha256, "");
}

struct ValidityCase {
    const char* label;
    std::time_t now;  // against a certificate valid from 1000000 to 9000000
    CertificateDetails::Validity validity;
    int daysLeft;
};

TEST(CertificateDetails, ValidityAtItsEdges) {
    using V = CertificateDetails::Validity;
    // No certificate is loaded: ValidityAt and DaysLeft are expected to work from the two dates
    // alone.
    CertificateDetails details;
    details.notBefore = 1000000;
    details.notAfter = 9000000;
    // 9000000 - 2592000 = 6408000. Days are rounded down, so one second later 2591999 / 86400
    // gives 29 and the warning starts, while exactly 30 days is still plain valid. The last second
    // itself still counts as within validity.
    const std::time_t soon = 9000000 - 30 * 86400;
    const ValidityCase cases[] = {
        {"before its start", 999999, V::kNotYetValid, 92},
        {"at its start", 1000000, V::kValid, 92},
        {"a second before thirty days left", soon - 1, V::kValid, 30},
        {"thirty days left", soon, V::kValid, 30},
        {"a second under thirty days", soon + 1, V::kExpiresSoon, 29},
        {"its last second", 9000000, V::kExpiresSoon, 0},
        {"a second past its end", 9000001, V::kExpired, 0},
    };
    for (const ValidityCase& c : cases) {
        EXPECT_EQ(details.ValidityAt(c.now), c.validity) << c.label;
        EXPECT_EQ(details.DaysLeft(c.now), c.daysLeft) << c.label;
    }
}

TEST(CertificateDetails, ExpiredFixtureIsExpiredNow) {
    OpenSSLX509 certificate;
    ASSERT_TRUE(certificate.LoadFromFile(Fixture("rsa-expired-cert.pem")));
    // Uses the real clock, which is sound here because a certificate that has expired stays so.
    EXPECT_EQ(CertificateDetails::Of(certificate).ValidityAt(std::time(nullptr)),
              CertificateDetails::Validity::kExpired);
}

}  // namespace
