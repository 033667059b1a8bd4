#include "core/crypto/SealedPayload.h"

#include <string>

#include <gtest/gtest.h>

#include "core/crypto/OpenSSLX509.h"
#include "support/CryptoWitness.h"

namespace {

using cryptotest::Fixture;

// The payload carries the envelope that the device's key opens to the
// password, and the sizes the window and the command line report.
TEST(SealPayload, TheDeviceKeyOpensTheEnvelopeToThePassword) {
    OpenSSLX509 device;
    ASSERT_TRUE(device.LoadFromFile(Fixture("rsa-cert.pem")));
    const std::string password = "Grüße, 東京 \r\n";
    const Result<BarcodePayload> sealed = SealPayload(password, device.GetX509());
    ASSERT_TRUE(sealed) << sealed.Reason();
    const BarcodePayload& payload = sealed.Value();
    EXPECT_TRUE(payload.IsSealed());
    EXPECT_EQ(payload.PasswordBytes(), password.size());
    EXPECT_EQ(payload.Bytes(), payload.Envelope().size());
    EXPECT_EQ(cryptotest::WitnessDecrypt(cryptotest::ToString(payload.Envelope()),
                                         Fixture("rsa-key.pem")),
              password);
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
              "Unable to add recipient: the certificate needs a sound RSA key and a subject key "
              "identifier");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealPayloadRefused,
    ::testing::Values(RefusedCase{"elliptic_curve", "ec-cert.pem"},
                      RefusedCase{"no_subject_key_identifier", "rsa-noskid-cert.pem"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

}  // namespace
