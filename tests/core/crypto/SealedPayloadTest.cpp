#include "core/crypto/SealedPayload.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/crypto/OpenSSLX509.h"
#include "support/CryptoWitness.h"

namespace {

using cryptotest::Fixture;

// The payload carries the envelope that the device's key opens to the
// password, and the sizes the window and the command line report.
TEST(SealPayload, TheDeviceKeyOpensTheEnvelopeToThePassword) {
    for (const auto& [cert, key] :
         {std::pair("rsa-cert.pem", "rsa-key.pem"), std::pair("ec-cert.pem", "ec-key.pem"),
          std::pair("ec384-cert.pem", "ec384-key.pem")}) {
        SCOPED_TRACE(cert);
        OpenSSLX509 device;
        ASSERT_TRUE(device.LoadFromFile(Fixture(cert)));
        const std::string password = "Grüße, 東京 \r\n";
        const Result<BarcodePayload> sealed = SealPayload(password, device.GetX509());
        ASSERT_TRUE(sealed) << sealed.Reason();
        const BarcodePayload& payload = sealed.Value();
        EXPECT_TRUE(payload.IsSealed());
        EXPECT_EQ(payload.PasswordBytes(), password.size());
        EXPECT_EQ(payload.Bytes(), payload.Envelope().size());
        EXPECT_EQ(
            cryptotest::WitnessDecrypt(cryptotest::ToString(payload.Envelope()), Fixture(key)),
            password);
    }
}

struct RefusedCase {
    const char* label;
    const char* fixture;
};

class SealPayloadRefused : public ::testing::TestWithParam<RefusedCase> {};

// A certificate that cannot be a recipient gives a failure with OpenSSL's
// step, as the window and the sheet show it; nothing is thrown.
TEST_P(SealPayloadRefused, IsAFailureWithItsReason) {
    OpenSSLX509 device;
    ASSERT_TRUE(device.LoadFromFile(Fixture(GetParam().fixture)));
    const Result<BarcodePayload> sealed = SealPayload("secret", device.GetX509());
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.Reason(),
              "Unable to add recipient: the certificate needs a sound RSA key or an EC key on "
              "P-256, P-384 or P-521, and a subject key identifier");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealPayloadRefused,
    ::testing::Values(RefusedCase{"elliptic_curve_secp256k1", "ec-k1-cert.pem"},
                      RefusedCase{"no_subject_key_identifier", "rsa-noskid-cert.pem"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

}  // namespace
