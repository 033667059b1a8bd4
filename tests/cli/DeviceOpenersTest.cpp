// The envelopes as devices open them: openssl, wolfSSL and Bouncy Castle each
// open what seal, png --cert and sheet made, with the device's own key, and
// give the password back; NSS's cmsutil is measured beside them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetLabel.h"
#include "core/sheet/SheetLayout.h"
#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/DeviceOpeners.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kPassword = "correct horse battery staple";

struct Device {
    std::string cert;
    std::string key;
};

Device RsaDevice() {
    return {cryptotest::Fixture("rsa-cert.pem"), cryptotest::Fixture("rsa-key.pem")};
}

/// A device with a fresh key made by `options` for `openssl req`.
Device MadeDevice(const TempDir& dir, const std::string& name, const std::string& options) {
    return {cryptotest::MakeCertificate(dir, name, options + " -addext subjectKeyIdentifier=hash"),
            dir.File(name + "-key.pem")};
}

Device CurveDevice(const TempDir& dir, const std::string& curve) {
    return MadeDevice(
        dir, curve,
        "-newkey ec -pkeyopt ec_paramgen_curve:" + curve + " -addext keyUsage=keyAgreement");
}

CommandResult Cli(const std::string& args, const std::string& input) {
    return testsupport::Run(std::string(QUORELL_CLI) + " " + args + " 2>&1", input);
}

/// The envelope quorell-cli makes for `device` by `source` ("seal", "png",
/// "sheet"), as a DER file in `dir`; empty, with a failure, when it makes none.
std::string QuorellEnvelope(const std::string& source, const Device& device, const TempDir& dir) {
    const std::string der = dir.File(source + ".der");
    const std::string out = dir.File(source + ".out");
    CommandResult r;
    if (source == "seal") {
        r = Cli("seal --cert " + Quote(device.cert) + " -o " + Quote(der), kPassword + "\n");
    } else if (source == "png") {
        r = Cli("png --cert " + Quote(device.cert) + " -o " + Quote(out), kPassword + "\n");
        if (r.exitCode == 0) {
            WriteFile(der, testsupport::DecodeBarcode(out));
        }
    } else {
        const std::string manifest = dir.File("devices.csv");
        WriteFile(manifest,
                  "name,certificate,password\ndevice," + device.cert + "," + kPassword + "\n");
        testsupport::Run("chmod 600 " + Quote(manifest));
        r = Cli("sheet --paper a4 " + Quote(manifest) + " -o " + Quote(out), std::string());
        if (r.exitCode == 0) {
            const SheetLayout layout =
                SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
            WriteFile(der, clitest::ReadLabel(out, layout, 0, dir));
        }
    }
    EXPECT_EQ(r.exitCode, 0) << source << ": " << r.out;
    if (r.exitCode != 0 || ReadFile(der).empty()) {
        ADD_FAILURE() << source << " made no envelope";
        return std::string();
    }
    return der;
}

void ExpectEveryOpenerOpens(const std::string& der, const Device& device) {
    deviceopeners::ExpectEveryOpenerGives(der, device.cert, device.key, kPassword);
}

const std::vector<std::string> kSources = {"seal", "png", "sheet"};

TEST(DeviceOpeners, QuorellsRsaEnvelopesOpenInEveryLibrary) {
    const TempDir dir;
    const Device device = RsaDevice();
    const Device other = MadeDevice(dir, "other", "-newkey rsa:2048");
    for (const std::string& source : kSources) {
        SCOPED_TRACE(source);
        const std::string der = QuorellEnvelope(source, device, dir);
        if (der.empty()) {
            continue;
        }
        ExpectEveryOpenerOpens(der, device);
        // Another device's certificate and key open nothing.
        for (const std::string& opener : deviceopeners::Names()) {
            EXPECT_NE(deviceopeners::Open(opener, der, other.cert, other.key).content, kPassword)
                << opener;
        }
    }
}

TEST(DeviceOpeners, QuorellsEllipticCurveEnvelopesOpenInEveryLibrary) {
    const TempDir dir;
    for (const std::string curve : {"P-256", "P-384"}) {
        const Device device = CurveDevice(dir, curve);
        for (const std::string& source : kSources) {
            SCOPED_TRACE(curve + " " + source);
            const std::string der = QuorellEnvelope(source, device, dir);
            if (!der.empty()) {
                ExpectEveryOpenerOpens(der, device);
            }
        }
    }
}

/// `openssl cms -encrypt` for `device`, AES-128 content, with `options`.
std::string OpenSslEnvelope(const Device& device, const std::string& options, const TempDir& dir) {
    const std::string in = dir.File("password");
    const std::string der = dir.File("openssl.der");
    WriteFile(in, kPassword);
    EXPECT_EQ(testsupport::Run("openssl cms -encrypt -binary -aes128 -outform DER -recip " +
                               Quote(device.cert) + " " + options + " -in " + Quote(in) + " -out " +
                               Quote(der))
                  .exitCode,
              0);
    return der;
}

std::string Parsed(const std::string& der) {
    return testsupport::Run("openssl asn1parse -inform DER -in " + Quote(der)).out;
}

// The openers do key agreement: an envelope as openssl makes it for an EC
// certificate with the SHA-256 KDF, the recipient named by key identifier
// as Quorell names it, opens in each; named by issuer and serial number, as
// openssl names it by default, it opens in all but wolfSSL.
TEST(DeviceOpeners, OpenSslsEllipticCurveEnvelopesOpenWhereTheTableSays) {
    struct Case {
        std::string curve;
        std::string naming;
        std::vector<bool> opens;  // in the order of deviceopeners::Names()
    };
    const std::vector<Case> cases = {
        {"P-256", "-keyid", {true, true, true}},
        {"P-384", "-keyid", {true, true, true}},
        {"P-256", "", {true, false, true}},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve + " " + c.naming);
        const Device device = CurveDevice(dir, c.curve);
        const std::string der =
            OpenSslEnvelope(device, c.naming + " -keyopt ecdh_kdf_md:sha256", dir);
        const std::string parsed = Parsed(der);
        ASSERT_NE(parsed.find(":dhSinglePass-stdDH-sha256kdf-scheme"), std::string::npos) << parsed;
        ASSERT_NE(parsed.find(":id-aes128-wrap"), std::string::npos) << parsed;
        for (std::size_t i = 0; i < deviceopeners::Names().size(); ++i) {
            const std::string& opener = deviceopeners::Names()[i];
            const deviceopeners::Opened got =
                deviceopeners::Open(opener, der, device.cert, device.key);
            EXPECT_EQ(got.exitCode == 0 && got.content == kPassword, c.opens[i])
                << opener << " exit " << got.exitCode;
        }
    }
}

// NSS opens an envelope of id-data, but of Quorell's own content type it
// shows nothing: cmsutil writes only id-data content out, and says nothing
// of it either.
TEST(DeviceOpeners, NssShowsIdDataButNothingOfTheQuorellContentType) {
    const TempDir dir;
    const Device device = RsaDevice();
    const Device other = MadeDevice(dir, "other", "-newkey rsa:2048");
    const std::string data = OpenSslEnvelope(device, "-keyid", dir);
    ExpectEveryOpenerOpens(data, device);
    const deviceopeners::Opened opened = deviceopeners::OpenWithNss(data, device.cert, device.key);
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_EQ(opened.content, kPassword);
    // Another device's database is not a recipient.
    EXPECT_NE(deviceopeners::OpenWithNss(data, other.cert, other.key).exitCode, 0);

    const std::string ours = QuorellEnvelope("seal", device, dir);
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(Parsed(ours).find(":pkcs7-data"), std::string::npos) << Parsed(ours);
    const deviceopeners::Opened shown = deviceopeners::OpenWithNss(ours, device.cert, device.key);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.content, "");
}

}  // namespace
