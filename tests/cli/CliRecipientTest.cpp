// What seal, png --cert and sheet say of the certificate they seal for: a
// key too weak to hide anything is refused with the reason, and what the
// window warns of in amber is a line on standard error. openssl and zbarimg
// read back what was written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/crypto/OpenSSLX509.h"
#include "support/BarcodeWitness.h"
#include "support/CertificateTexts.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using cryptotest::kExpired;
using cryptotest::kNoEncipherment;
using cryptotest::kNotYetValid;
using cryptotest::kShorterThan2048;
using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;

// Runs the tool's three commands against each certificate in a table and checks exit status,
// standard error and output. A case builds its certificate in a temporary folder when the test
// runs, and the resulting paths then feed both the command line and the expected messages. A
// refusal must be the whole of standard error and leave the output folder empty. An accepted
// certificate must give exactly the listed warnings, and the seal and png output must decrypt to
// the password with the device's key.
const char kRsa[] = "-newkey rsa:2048 -addext subjectKeyIdentifier=hash";

// The key may stay empty only where the case expects a refusal, since the test then never
// decrypts. A case that seals needs the private key matching the certificate the tool picks.
struct Device {
    std::string cert;
    std::string key;  // opens what is sealed for it
};

// The table is built before any test runs, so it holds functions rather than finished
// certificates: make gets the folder of the running test, and warnings gets the device made there,
// because a text may depend on it. With a refusal set, the warnings are still computed but not
// compared.
struct RecipientCase {
    const char* name;
    std::function<Device(const TempDir&)> make;
    std::string refusal;  // why nothing is sealed; empty: it seals
    std::function<std::vector<std::string>(const Device&)> warnings;
};

// GoogleTest finds this overload by argument type and shows the case's name in its output instead
// of the raw bytes of the struct.
void PrintTo(const RecipientCase& c, std::ostream* os) {
    *os << c.name;
}

/// A certificate made by openssl req, and its key.
std::function<Device(const TempDir&)> Made(const char* name, const std::string& options) {
    // Captures by copy, because the options string is often a temporary that is gone when the test
    // calls this. The name is copied as a pointer only, so it must be a string literal or live as
    // long.
    return [=](const TempDir& dir) {
        const std::string cert = cryptotest::MakeCertificate(dir, name, options);
        // Relies on the key being left beside the certificate under the same name: "sound" gives
        // sound-key.pem.
        return Device{cert, dir.File(std::string(name) + "-key.pem")};
    };
}

std::function<std::vector<std::string>(const Device&)> Warns(std::vector<std::string> lines) {
    return [lines](const Device&) { return lines; };
}

// Joins a thumbprint broken over two lines into one. Only the first line break goes, and there
// must be one: without it find gives npos and erase throws std::out_of_range.
std::string OneLine(std::string thumbprint) {
    thumbprint.erase(thumbprint.find('\n'), 1);
    return thumbprint;
}

/// Runs the tool; standard error lands in `err`.
int RunCli(const std::string& args, const std::string& input, const std::string& err) {
    // The shell splits args, so callers must quote each path in it themselves; only the path of
    // standard error is quoted here.
    return testsupport::Run(std::string(QUORELL_CLI) + " " + args + " 2>" + Quote(err), input)
        .exitCode;
}

class CliRecipients : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(CliRecipients, SealPngAndSheetRefuseOrWarnAlike) {
    const RecipientCase& c = GetParam();
    TempDir certs;
    // Made once and shared by the three commands, so they are compared on the very same
    // certificate. Its files last as long as certs, which outlives the loop.
    const Device device = c.make(certs);
    const std::vector<std::string> warnings = c.warnings(device);
    const std::string password = "correct horse";

    const struct {
        const char* command;
        std::string refused;  // the whole of standard error when refused
        std::string prefix;   // of each warning line
    } commands[] = {
        {"seal",
         "quorell-cli: certificate '" + device.cert + "' cannot be a recipient: " + c.refusal +
             "\n",
         "quorell-cli: "},
        {"png",
         "quorell-cli: certificate '" + device.cert + "' cannot be a recipient: " + c.refusal +
             "\n",
         "quorell-cli: "},
        {"sheet",
         "quorell-cli: device 'door' (line 2): certificate '" + device.cert + "': " + c.refusal +
             "\n",
         "quorell-cli: device 'door' (line 2): "},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.command);
        TempDir dir;
        const std::string out = dir.File("out");
        // Kept in certs and not in dir: the redirection creates this file even when the tool
        // refuses, and dir must then be empty.
        const std::string err = certs.File("err");
        std::string args = std::string(command.command) + " --cert " + Quote(device.cert);
        // For seal and png the password is a line on standard input. The sheet takes it from the
        // manifest's third column, so its input is cleared below.
        std::string input = password + "\n";
        if (std::string(command.command) == "sheet") {
            const std::string manifest = certs.File("devices.csv");
            testsupport::WriteFile(
                manifest, "name,certificate,password\ndoor," + device.cert + "," + password + "\n");
            // The manifest holds a password, so only its owner may read it by the time the tool
            // opens it.
            ASSERT_EQ(::chmod(manifest.c_str(), 0600), 0);
            args = "sheet " + Quote(manifest);
            input.clear();
        }
        const int status = RunCli(args + " -o " + Quote(out), input, err);
        if (!c.refusal.empty()) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(ReadFile(err), command.refused);
            EXPECT_TRUE(boost::filesystem::is_empty(dir.Path())) << "wrote a file";
            // Nothing was sealed, so the checks of warnings and output below do not apply; the
            // loop goes on to the next command.
            continue;
        }
        // Stops the test here, since the checks below need the output file. The remaining commands
        // are then not run for this case.
        ASSERT_EQ(status, 0) << ReadFile(err);
        std::string expected;
        for (const std::string& warning : warnings) {
            expected += command.prefix + warning + "\n";
        }
        EXPECT_EQ(ReadFile(err), expected);
        if (std::string(command.command) == "seal") {
            EXPECT_EQ(cryptotest::WitnessDecrypt(ReadFile(out), device.key),
                      std::optional<std::string>(password));
        } else if (std::string(command.command) == "png") {
            // The barcode is decoded first, and what it holds must open just like the file that
            // seal writes.
            EXPECT_EQ(cryptotest::WitnessDecrypt(testsupport::DecodeBarcode(out), device.key),
                      std::optional<std::string>(password));
        } else {
            // Only the start of the PDF is checked: rfind with position 0 can match nowhere but at
            // the first byte.
            EXPECT_EQ(ReadFile(out).rfind("%PDF-", 0), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliRecipients,
    ::testing::Values(
        RecipientCase{"Rsa2048", Made("sound", kRsa), "", Warns({})},
        // Exponent 1 would leave the content key in the envelope in clear.
        RecipientCase{
            "ExponentOne",
            [](const TempDir& dir) {
                return Device{cryptotest::MakeRsaCertificateWithExponent(dir, "e1", 1), ""};
            },
            OpenSSLX509::kWeakExponent, Warns({})},
        RecipientCase{
            "ExponentEven",
            [](const TempDir& dir) {
                // An even exponent shares the factor 2 with p - 1 and q - 1, so it has no inverse
                // and no private exponent exists to decrypt with.
                return Device{cryptotest::MakeRsaCertificateWithExponent(dir, "e65536", 65536), ""};
            },
            OpenSSLX509::kWeakExponent, Warns({})},
        RecipientCase{"Rsa512", Made("short", "-newkey rsa:512 -addext subjectKeyIdentifier=hash"),
                      OpenSSLX509::kShortKey, Warns({})},
        RecipientCase{"Rsa1024",
                      Made("short", "-newkey rsa:1024 -addext subjectKeyIdentifier=hash"), "",
                      Warns({kShorterThan2048})},
        RecipientCase{"Expired",
                      [](const TempDir&) {
                          return Device{Fixture("rsa-expired-cert.pem"), Fixture("rsa-key.pem")};
                      },
                      "", Warns({kExpired})},
        RecipientCase{"NotYetValid",
                      [](const TempDir& dir) {
                          // Validity starts in 2090, so the certificate stays not yet valid
                          // whenever the test runs before then.
                          return Device{cryptotest::MakeDatedCertificate(
                                            dir, "later", "20900101000000Z", "20910101000000Z"),
                                        dir.File("later-key.pem")};
                      },
                      "", Warns({kNotYetValid})},
        RecipientCase{"SigningOnly",
                      Made("signing", std::string(kRsa) + " -addext keyUsage=digitalSignature"), "",
                      Warns({kNoEncipherment})},
        // Elliptic-curve devices on the NIST curves get a key-agreement recipient.
        RecipientCase{"EllipticCurveP256",
                      [](const TempDir&) {
                          return Device{Fixture("ec-cert.pem"), Fixture("ec-key.pem")};
                      },
                      "", Warns({})},
        RecipientCase{"EllipticCurveP384",
                      [](const TempDir&) {
                          return Device{Fixture("ec384-cert.pem"), Fixture("ec384-key.pem")};
                      },
                      "", Warns({})},
        RecipientCase{"EllipticCurveP521",
                      Made("p521",
                           "-newkey ec -pkeyopt ec_paramgen_curve:P-521 "
                           "-addext subjectKeyIdentifier=hash"),
                      "", Warns({})},
        RecipientCase{"EllipticCurveSigningOnly",
                      Made("ecsign",
                           "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                           "-addext subjectKeyIdentifier=hash "
                           "-addext keyUsage=digitalSignature"),
                      "",
                      Warns({"Warning: this certificate's key usage does not allow key "
                             "agreement."})},
        RecipientCase{"EllipticCurveWithoutKeyIdentifier",
                      Made("ecnoski",
                           "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                           "-addext subjectKeyIdentifier=none"),
                      "This certificate has no subject key identifier.", Warns({})},
        RecipientCase{"Secp256k1",
                      [](const TempDir&) {
                          // No key is given, as the case must be refused before there is anything
                          // to open.
                          return Device{Fixture("ec-k1-cert.pem"), ""};
                      },
                      "This certificate's key is EC on secp256k1; the device certificate must "
                      "have an RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                      Warns({})},
        RecipientCase{"BrainpoolP384r1",
                      Made("bp",
                           "-newkey ec -pkeyopt ec_paramgen_curve:brainpoolP384r1 "
                           "-addext subjectKeyIdentifier=hash"),
                      "This certificate's key is EC on brainpoolP384r1; the device certificate "
                      "must have an RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                      Warns({})},
        RecipientCase{"Ed25519", Made("ed", "-newkey ed25519 -addext subjectKeyIdentifier=hash"),
                      "This certificate's key is ED25519; the device certificate must have an "
                      "RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                      Warns({})},
        // The first is used, and the warning says which it is.
        RecipientCase{"TwoCertificates",
                      [](const TempDir& dir) {
                          // Both are made with the same options, so only the name, the key and the
                          // place in the file tell them apart.
                          const std::string first = cryptotest::MakeCertificate(dir, "first", kRsa);
                          const std::string second =
                              cryptotest::MakeCertificate(dir, "second", kRsa);
                          const std::string both = dir.File("both.pem");
                          testsupport::WriteFile(both, ReadFile(first) + ReadFile(second));
                          // Returns the first certificate's key, so decryption also proves which
                          // of the two was sealed for, whatever the warning says.
                          return Device{both, dir.File("first-key.pem")};
                      },
                      "",
                      [](const Device& device) {
                          // The keys are new on each run, so the thumbprint cannot be written into
                          // the table and is worked out from the joined file.
                          return std::vector<std::string>{
                              "Warning: this file holds more than one certificate; the one used "
                              "is CN=first, thumbprint " +
                              OneLine(cryptotest::WitnessThumbprint(device.cert)) + "."};
                      }}),
    [](const ::testing::TestParamInfo<RecipientCase>& info) { return info.param.name; });

}  // namespace
