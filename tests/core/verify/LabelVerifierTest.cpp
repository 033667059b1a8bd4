// What a label's code is judged to be, from the bytes a decoder gives:
// envelopes sealed for certificates openssl made, opened with their keys.

#include "core/verify/LabelVerifier.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/crypto/CertificateDetails.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealedPayload.h"
#include "core/verify/CodeImage.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<unsigned char> SealedFor(const std::string& password, const std::string& certPath) {
    OpenSSLX509 cert;
    EXPECT_TRUE(cert.LoadFromFile(certPath));
    Result<BarcodePayload> sealed = SealPayload(password, cert.GetX509());
    EXPECT_TRUE(sealed) << sealed.Reason();
    return sealed ? sealed.Value().Envelope() : std::vector<unsigned char>();
}

/// The key identifier as openssl prints it.
std::string KeyId(const std::string& cert) {
    const std::string bytes = cryptotest::WitnessSubjectKeyId(cert);
    return CertificateDetails::ColonHex(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size());
}

// Devices may share one certificate (a fleet of one model): the code is the
// device's whose password it holds, and one that holds none of theirs names
// them all without failing once for each.
TEST(LabelVerifier, DevicesSharingACertificateAreToldApartByTheirPasswords) {
    const TempDir dir;
    const std::string cert = cryptotest::MakeCertificate(
        dir, "shared", "-newkey rsa:2048 -addext subjectKeyIdentifier=hash");
    WriteFile(dir.File("devices.csv"),
              "name,certificate\ndoor-1,shared.pem\ndoor-2,shared.pem\ndoor-3,shared.pem\n"
              "door-4,shared.pem\n");
    WriteFile(dir.File("record.csv"),
              "name,thumbprint,password\ndoor-1,,first\ndoor-2,,second\ndoor-3,,third\n"
              "door-4,,fourth\n");
    LabelVerifier verifier;
    ASSERT_TRUE(verifier.UseManifest(dir.File("devices.csv")));
    ASSERT_TRUE(verifier.UseRecord(dir.File("record.csv")));
    ASSERT_TRUE(verifier.UseKey(dir.File("shared-key.pem")));
    const std::string id = KeyId(cert);
    const std::string key = "'" + dir.File("shared-key.pem") + "'";

    const LabelVerifier::Verdict second = verifier.Check(SealedFor("second", cert));
    EXPECT_TRUE(second.held);
    EXPECT_EQ(second.line,
              "door-2: sealed for " + id + ", opened with " + key + ", matches the record");

    const LabelVerifier::Verdict stranger = verifier.Check(SealedFor("fifth", cert));
    EXPECT_FALSE(stranger.held);
    EXPECT_EQ(stranger.line, "door-1 or door-2 or 2 more: sealed for " + id + ", opened with " +
                                 key + ": FAILED: the password differs from the record's");
}

// A record from another sheet of the same names: the line says that its
// thumbprint is another certificate's, beside the password that differs.
TEST(LabelVerifier, ARecordOfAnotherCertificateIsNamedAsSuch) {
    const TempDir dir;
    const std::string cert = cryptotest::MakeCertificate(
        dir, "door",
        "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -addext subjectKeyIdentifier=hash");
    const std::string thumbprint = cryptotest::WitnessThumbprint(cert);
    const std::string mine = thumbprint.substr(0, 20) + thumbprint.substr(21);
    WriteFile(dir.File("devices.csv"), "name,certificate\ndoor-1,door.pem\n");
    WriteFile(dir.File("mine.csv"), "name,thumbprint,password\ndoor-1," + mine + ",right\n");
    WriteFile(dir.File("other.csv"),
              "name,thumbprint,password\ndoor-1,0000000000000000000000000000000000000000,right\n");
    const std::string id = KeyId(cert);
    const std::string key = "'" + dir.File("door-key.pem") + "'";
    const struct {
        const char* record;
        const char* password;
        bool held;
        std::string after;  // the line after "door-1: sealed for ID, opened with KEY"
    } cases[] = {
        {"mine.csv", "right", true, ", matches the record"},
        {"mine.csv", "wrong", false, ": FAILED: the password differs from the record's"},
        {"other.csv", "wrong", false,
         ": FAILED: the record gives it another certificate's thumbprint; the password differs "
         "from the record's"},
    };
    for (const auto& c : cases) {
        LabelVerifier verifier;
        ASSERT_TRUE(verifier.UseManifest(dir.File("devices.csv")));
        ASSERT_TRUE(verifier.UseRecord(dir.File(c.record)));
        ASSERT_TRUE(verifier.UseKey(dir.File("door-key.pem")));
        const LabelVerifier::Verdict verdict = verifier.Check(SealedFor(c.password, cert));
        EXPECT_EQ(verdict.held, c.held) << c.record << " " << c.password;
        EXPECT_EQ(verdict.line, "door-1: sealed for " + id + ", opened with " + key + c.after);
    }
}

TEST(CodeImage, AFileIsTakenForWhatItsFirstBytesAre) {
    const struct {
        std::string bytes;
        CodeFileKind kind;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n....", CodeFileKind::kPng},
        {"\xFF\xD8\xFF\xE0....", CodeFileKind::kJpeg},
        {"%PDF-1.4\n", CodeFileKind::kPdf},
        // Viewers open a PDF whose header comes after some bytes of junk.
        {std::string(1000, ' ') + "%PDF-1.7", CodeFileKind::kPdf},
        {std::string(1100, ' ') + "%PDF-1.7", CodeFileKind::kOther},
        // ImageMagick's other formats are never tried.
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", CodeFileKind::kOther},
        {"GIF89a", CodeFileKind::kOther},
        {"\x89PNG", CodeFileKind::kOther},
        {"", CodeFileKind::kOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeImage::KindOf(c.bytes), c.kind) << c.bytes.substr(0, 20);
    }
}

}  // namespace
