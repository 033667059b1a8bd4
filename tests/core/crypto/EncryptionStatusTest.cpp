/*
 * Checks how the encryption switch, the chosen certificate file and a time turn into the status
 * shown to the user. DeviceCertificate::Load reads the file and ends up holding either a
 * certificate that can be sealed for or, when a file was unfit, a problem with its reason.
 * EncryptionStatus::Of then judges that device at the time it is given: off, ready, ready with
 * warnings, or blocked. Thumbprints are compared with the ones openssl reads from the same file.
 */
#include "core/crypto/EncryptionStatus.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CertificateTexts.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using cryptotest::kChoose;
using cryptotest::kExpired;
using cryptotest::kNoEncipherment;
using cryptotest::kNotYetValid;
using cryptotest::kShorterThan2048;
using Level = EncryptionStatus::Level;
using Problem = DeviceCertificate::Problem;

const char kOff[] = "Password WILL NOT be encrypted.";
// Ends in a newline because the thumbprint follows it on display; the status hands that out
// separately, through Thumbprint().
const char kSealing[] = "Password will be encrypted. Encryption Certificate Thumbprint:\n";

/// The warnings as quorell-cli writes them.
std::vector<std::string> Lines(const std::vector<EncryptionStatus::Warning>& warnings) {
    std::vector<std::string> lines;
    for (const EncryptionStatus::Warning& warning : warnings) {
        lines.push_back(warning.AsWritten());
    }
    return lines;
}

// Joins a two-line thumbprint for use inside a warning's sentence. Only the first newline is
// removed, and there must be one: without it find gives npos and erase throws std::out_of_range.
std::string OneLine(std::string thumbprint) {
    thumbprint.erase(thumbprint.find('\n'), 1);
    return thumbprint;
}

// The status follows the switch and what the chosen file gave, and nothing
// else; the thumbprint is the one openssl reads from the same file.
TEST(EncryptionStatus, FollowsTheSwitchAndWhatTheFileGave) {
    const struct {
        const char* name;
        bool encrypt;
        // A function rather than a fixed path, because some rows first have to make their file in
        // the directory created for that run.
        std::function<std::string(const testsupport::TempDir&)> path;  // "" chooses none
        Level level;
        const char* text;
        std::vector<std::string> warnings;
        // Problem and reason as expected with the switch on; the loop below expects neither when
        // it is off.
        Problem problem;
        std::string reason;
    } cases[] = {
        {"off, a good certificate chosen",
         false,
         [](const testsupport::TempDir&) { return Fixture("rsa-cert.pem"); },
         Level::kOff,
         kOff,
         {},
         Problem::kNone,
         ""},
        {"off, nothing chosen",
         false,
         [](const testsupport::TempDir&) { return ""; },
         Level::kOff,
         kOff,
         {},
         Problem::kNone,
         ""},
        {"on, nothing chosen",
         true,
         [](const testsupport::TempDir&) { return ""; },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kNone,
         ""},
        {"on, RSA",
         true,
         [](const testsupport::TempDir&) { return Fixture("rsa-cert.pem"); },
         Level::kReady,
         kSealing,
         {},
         Problem::kNone,
         ""},
        {"on, DER under any name",
         true,
         [](const testsupport::TempDir&) { return Fixture("rsa-cert.der"); },
         Level::kReady,
         kSealing,
         {},
         Problem::kNone,
         ""},
        {"on, expired",
         true,
         [](const testsupport::TempDir&) { return Fixture("rsa-expired-cert.pem"); },
         Level::kCaution,
         kSealing,
         {kExpired},
         Problem::kNone,
         ""},
        {"on, signing only",
         true,
         [](const testsupport::TempDir& dir) {
             // A key usage of digitalSignature alone leaves out key encipherment. That is a
             // warning and not a refusal: the level is caution and a thumbprint is still given.
             return cryptotest::MakeCertificate(
                 dir, "signing",
                 "-newkey rsa:2048 -addext subjectKeyIdentifier=hash "
                 "-addext keyUsage=digitalSignature");
         },
         Level::kCaution,
         kSealing,
         {kNoEncipherment},
         Problem::kNone,
         ""},
        {"on, RSA of 1024 bits",
         true,
         [](const testsupport::TempDir& dir) {
             // Together with the next row this shows the two grades of a short RSA key: 1024 bits
             // warns and still seals, 512 bits is refused with a reason.
             return cryptotest::MakeCertificate(
                 dir, "short", "-newkey rsa:1024 -addext subjectKeyIdentifier=hash");
         },
         Level::kCaution,
         kSealing,
         {kShorterThan2048},
         Problem::kNone,
         ""},
        {"on, RSA of 512 bits",
         true,
         [](const testsupport::TempDir& dir) {
             return cryptotest::MakeCertificate(
                 dir, "short", "-newkey rsa:512 -addext subjectKeyIdentifier=hash");
         },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kNotSealable,
         OpenSSLX509::kShortKey},
        {"on, public exponent 1",
         true,
         [](const testsupport::TempDir& dir) {
             // With exponent 1 RSA encryption changes nothing, as m to the power 1 is m, so the
             // certificate is refused outright instead of drawing a warning.
             return cryptotest::MakeRsaCertificateWithExponent(dir, "e1", 1);
         },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kNotSealable,
         OpenSSLX509::kWeakExponent},
        {"on, not valid yet",
         true,
         [](const testsupport::TempDir& dir) {
             // The dates are far enough ahead for this row to run against the real clock like the
             // others.
             return cryptotest::MakeDatedCertificate(dir, "later", "20900101000000Z",
                                                     "20910101000000Z");
         },
         Level::kCaution,
         kSealing,
         {kNotYetValid},
         Problem::kNone,
         ""},
        {"on, elliptic curve P-256",
         true,
         [](const testsupport::TempDir&) { return Fixture("ec-cert.pem"); },
         Level::kReady,
         kSealing,
         {},
         Problem::kNone,
         ""},
        {"on, elliptic curve signing only",
         true,
         [](const testsupport::TempDir& dir) {
             // Sealing to an elliptic-curve key rests on key agreement where RSA uses key
             // encipherment, so the same signing-only usage draws a differently worded warning.
             return cryptotest::MakeCertificate(
                 dir, "ec-signing",
                 "-newkey ec -pkeyopt ec_paramgen_curve:P-384 -addext subjectKeyIdentifier=hash "
                 "-addext keyUsage=digitalSignature");
         },
         Level::kCaution,
         kSealing,
         {"Warning: this certificate's key usage does not allow key agreement."},
         Problem::kNone,
         ""},
        {"on, elliptic curve secp256k1",
         true,
         [](const testsupport::TempDir& dir) {
             // The curve is a known one but not among the three accepted, so the file counts as a
             // readable certificate that cannot be sealed for, not as an unusable file.
             return cryptotest::MakeCertificate(dir, "k1",
                                                "-newkey ec -pkeyopt ec_paramgen_curve:secp256k1");
         },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kNotSealable,
         "This certificate's key is EC on secp256k1; the device certificate must have an RSA key "
         "or an elliptic-curve key on P-256, P-384 or P-521."},
        {"on, no key identifier",
         true,
         [](const testsupport::TempDir&) { return Fixture("rsa-noskid-cert.pem"); },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kNotSealable,
         OpenSSLX509::kNoKeyIdentifier},
        {"on, not a certificate",
         true,
         [](const testsupport::TempDir& dir) {
             const std::string path = dir.File("notes.pem");
             // Has the opening line of a PEM certificate but no valid body, so the file cannot
             // pass on its marker alone.
             testsupport::WriteFile(path, "-----BEGIN CERTIFICATE-----\nnot base64\n");
             return path;
         },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kUnusableFile,
         "not a DER or PEM certificate"},
        {"on, missing file",
         true,
         [](const testsupport::TempDir& dir) { return dir.File("gone.pem"); },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kUnusableFile,
         OpenSSLX509::kUnreadable + std::string(std::strerror(ENOENT))},
        // Opening a FIFO to read would wait for a writer: refused unopened.
        {"on, a FIFO",
         true,
         [](const testsupport::TempDir& dir) {
             const std::string path = dir.File("device.pem");
             // EXPECT, since ASSERT cannot be used in a lambda that returns a string.
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         Level::kBlocked,
         kChoose,
         {},
         Problem::kUnusableFile,
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row, so that two rows may use the same file name, as both short
        // RSA keys do.
        testsupport::TempDir dir;
        const std::string path = c.path(dir);
        DeviceCertificate device;
        device.Load(path);
        const EncryptionStatus status = EncryptionStatus::Of(c.encrypt, device, std::time(nullptr));
        EXPECT_EQ(status.GetLevel(), c.level);
        EXPECT_STREQ(status.Text(), c.text);
        EXPECT_EQ(Lines(status.Warnings()), c.warnings);
        EXPECT_EQ(status.GetProblem(), c.encrypt ? c.problem : Problem::kNone);
        EXPECT_EQ(status.Reason(), c.encrypt ? c.reason : "");
        const bool seals = c.level == Level::kReady || c.level == Level::kCaution;
        // The file is loaded whatever the switch says. With the switch off, a good certificate is
        // therefore held although the status does not seal; with no path there is none to hold.
        EXPECT_EQ(device.Certificate().IsValid(), seals || (!c.encrypt && !path.empty()));
        // A thumbprint is given only when the password would be sealed, so neither an off nor a
        // blocked status can suggest a certificate in use.
        EXPECT_EQ(status.Thumbprint(), seals ? cryptotest::WitnessThumbprint(path) : "");
    }
}

// An expired certificate warns only once it has expired: the time is the
// caller's.
TEST(EncryptionStatus, ExpiryIsJudgedAtTheTimeGiven) {
    DeviceCertificate device;
    device.Load(Fixture("rsa-expired-cert.pem"));
    // IsValid says that a certificate is held, not that it is in date: this one has expired and
    // still passes.
    ASSERT_TRUE(device.Certificate().IsValid()) << device.Reason();
    const std::time_t beforeExpiry = 1579046400;  // 2020-01-15, inside its month of validity
    const EncryptionStatus then = EncryptionStatus::Of(true, device, beforeExpiry);
    EXPECT_EQ(then.GetLevel(), Level::kReady);
    EXPECT_TRUE(then.Warnings().empty());
    // The same loaded device is judged a second time, so the verdict on its dates cannot have been
    // fixed when the file was read.
    EXPECT_EQ(EncryptionStatus::Of(true, device, std::time(nullptr)).GetLevel(), Level::kCaution);
}

// A certificate not valid yet warns until its first day has come.
TEST(EncryptionStatus, NotValidYetIsJudgedAtTheTimeGiven) {
    testsupport::TempDir dir;
    DeviceCertificate device;
    device.Load(
        cryptotest::MakeDatedCertificate(dir, "later", "20900101000000Z", "20910101000000Z"));
    ASSERT_TRUE(device.Certificate().IsValid()) << device.Reason();
    const std::time_t firstSecond = 3786912000;  // 2090-01-01 00:00:00 UTC
    // The start is inclusive: one second before it the warning stands, and at that very second the
    // level is ready.
    EXPECT_EQ(Lines(EncryptionStatus::Of(true, device, firstSecond - 1).Warnings()),
              std::vector<std::string>{kNotYetValid});
    EXPECT_EQ(EncryptionStatus::Of(true, device, firstSecond).GetLevel(), Level::kReady);
}

// Of a file holding several certificates the first is sealed for, and the
// warning names it by subject and thumbprint, as openssl reads them.
TEST(EncryptionStatus, SeveralCertificatesInOneFileNameTheOneUsed) {
    const struct {
        const char* name;
        const char* format;  // openssl x509 -outform
    } forms[] = {{"PEM", "PEM"}, {"DER", "DER"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        testsupport::TempDir dir;
        const std::string first = cryptotest::MakeCertificate(
            dir, "first", "-newkey rsa:2048 -addext subjectKeyIdentifier=hash");
        const std::string second = cryptotest::MakeCertificate(
            dir, "second", "-newkey rsa:2048 -addext subjectKeyIdentifier=hash");
        std::string both;
        // The order decides the outcome, as the first certificate in the file is the one used. For
        // DER the raw encodings simply follow one another.
        for (const std::string& cert : {first, second}) {
            both += testsupport::Run("openssl x509 -outform " + std::string(form.format) + " -in " +
                                     testsupport::Quote(cert))
                        .out;
        }
        const std::string path = dir.File("both");
        testsupport::WriteFile(path, both);
        DeviceCertificate device;
        device.Load(path);
        const EncryptionStatus status = EncryptionStatus::Of(true, device, std::time(nullptr));
        // Both certificates would be ready on their own; it is their number alone that brings the
        // level down to caution.
        EXPECT_EQ(status.GetLevel(), Level::kCaution);
        EXPECT_EQ(status.Thumbprint(), cryptotest::WitnessThumbprint(first));
        ASSERT_EQ(status.Warnings().size(), 1u);
        EXPECT_EQ(Lines(status.Warnings()),
                  std::vector<std::string>{
                      "Warning: this file holds more than one certificate; the one used is "
                      "CN=first, thumbprint " +
                      OneLine(cryptotest::WitnessThumbprint(first)) + "."});
    }
    // One certificate after a key is one certificate.
    DeviceCertificate alone;
    testsupport::TempDir dir;
    const std::string keyThenCert = dir.File("device.pem");
    // The private key comes first, so the reader has to pass over a PEM block of another kind to
    // reach the certificate, and must not count that block as a second one.
    testsupport::WriteFile(keyThenCert, testsupport::ReadFile(Fixture("rsa-key.pem")) +
                                            testsupport::ReadFile(Fixture("rsa-cert.pem")));
    alone.Load(keyThenCert);
    EXPECT_EQ(EncryptionStatus::Of(true, alone, std::time(nullptr)).GetLevel(), Level::kReady);
}

// A later choice replaces all of an earlier one: no certificate kept from a
// good file, no reason kept from a bad one.
TEST(DeviceCertificate, EachChoiceReplacesTheLast) {
    testsupport::TempDir dir;
    DeviceCertificate device;
    device.Load(Fixture("rsa-cert.pem"));
    ASSERT_TRUE(device.Certificate().IsValid());

    // This file is refused after a good one was loaded, so a certificate still held here would be
    // the earlier one, and passwords would be sealed for a device no longer chosen.
    device.Load(Fixture("ec-k1-cert.pem"));
    EXPECT_FALSE(device.Certificate().IsValid()) << "a certificate it cannot seal for is not held";
    EXPECT_EQ(device.GetProblem(), Problem::kNotSealable);

    device.Load(Fixture("rsa-cert.pem"));
    EXPECT_TRUE(device.Certificate().IsValid());
    EXPECT_EQ(device.GetProblem(), Problem::kNone);
    EXPECT_EQ(device.Reason(), "");

    // Takes an errno value instead of a path and must end in the same state as a file that Load
    // could not read, with the system's text for that error in the reason.
    device.RefuseUnreadable(EILSEQ);
    EXPECT_FALSE(device.Certificate().IsValid());
    EXPECT_EQ(device.GetProblem(), Problem::kUnusableFile);
    EXPECT_EQ(device.Reason(), OpenSSLX509::kUnreadable + std::string(std::strerror(EILSEQ)));

    // An empty path clears the choice. It follows a refusal here, so the old problem and reason
    // must go as well.
    device.Load("");
    EXPECT_EQ(device.GetProblem(), Problem::kNone) << "no file chosen is no problem";
    EXPECT_EQ(device.Reason(), "");
}

}  // namespace
