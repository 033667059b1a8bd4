/*
 * Checks what a QR code carries for a plain password and for a sealed envelope, from the payload
 * down to the scanned picture. Payloads are encoded into a QRCodeEncoder, whose PNG goes through a
 * temporary file to an outside reader, so the result doesn't rest on the encoder's own account of
 * itself. The modules a payload gives directly are compared with those of an encoder. Further
 * tests pin the size limit with its messages, and moving and replacing payloads.
 */
#include "core/barcode/BarcodePayload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/BarcodeWitness.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

// The encoder must already hold an encoded symbol. The temporary directory lives until the return,
// so the file is still there while it is being decoded.
std::string Scan(const QRCodeEncoder& encoder) {
    const TempDir dir;
    const std::string path = dir.File("code.png");
    testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(encoder.GetPngData()),
                                             encoder.GetPngLength()));
    return testsupport::DecodeBarcode(path);
}

std::vector<unsigned char> Bytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // 151 is odd, so any 256 bytes in a row are all different: 7, 158, 53 and so on. From 256
    // bytes up the block holds every value, zero included, which shows up any step that treats the
    // envelope as text or stops at a zero.
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 151 + 7);
    }
    return bytes;
}

struct PlainCase {
    const char* label;
    std::string password;
};

class PlainPayload : public ::testing::TestWithParam<PlainCase> {};

// The password goes in as text, split into modes as the window has always
// encoded it, and zbarimg reads it back as typed.
TEST_P(PlainPayload, CarriesThePasswordAsText) {
    const std::string& password = GetParam().password;
    const BarcodePayload payload = BarcodePayload::Plain(password);
    EXPECT_FALSE(payload.IsSealed());
    // Sizes count bytes, not characters: the utf8 case has 11 characters but 19 bytes.
    EXPECT_EQ(payload.PasswordBytes(), password.size());
    EXPECT_EQ(payload.Bytes(), password.size());
    EXPECT_TRUE(payload.Envelope().empty());

    QRCodeEncoder encoder;
    ASSERT_TRUE(payload.EncodeInto(encoder));
    const unsigned char* bytes = nullptr;
    std::uint32_t length = 0;
    EXPECT_FALSE(encoder.GetBinaryData(&bytes, &length)) << "held as text";
    EXPECT_EQ(Scan(encoder), password);

    // A second encoder gets the password straight through SetText as the reference. Equal modules
    // mean that the payload leaves the split into modes, and so the size of the symbol, as SetText
    // makes it.
    QRCodeEncoder text;
    ASSERT_TRUE(text.SetText(password));
    const Result<QRCodeEncoder::Modules> modules = payload.Modules();
    ASSERT_TRUE(modules) << modules.Reason();
    EXPECT_EQ(modules.Value().width, text.GetModules().width);
    EXPECT_EQ(modules.Value().dark, text.GetModules().dark);
}

INSTANTIATE_TEST_SUITE_P(Table, PlainPayload,
                         ::testing::Values(PlainCase{"letters", "hunter2"},
                                           PlainCase{"digits", "0123456789012345"},
                                           PlainCase{"alphanumeric", "ABC 123 $%*+-./:"},
                                           PlainCase{"utf8", "Grüße, 東京 €"},
                                           PlainCase{"punctuation", "a,b\"c'd;e\\f"}),
                         [](const ::testing::TestParamInfo<PlainCase>& info) {
                             return info.param.label;
                         });

// The envelope goes in as one block of bytes, read back byte for byte.
TEST(BarcodePayload, ASealedOneCarriesTheEnvelopeAsBytesDrawnAsAsked) {
    // The 12 is simply the password length handed to Sealed. It differs from the 700 bytes of the
    // envelope, so the two counts below can't be mixed up unnoticed.
    const std::vector<unsigned char> envelope = Bytes(700);
    const BarcodePayload payload = BarcodePayload::Sealed(12, envelope);
    EXPECT_TRUE(payload.IsSealed());
    EXPECT_EQ(payload.PasswordBytes(), 12u);
    EXPECT_EQ(payload.Bytes(), 700u);
    EXPECT_EQ(payload.Envelope(), envelope);

    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 7;
    rendering.margin = 2;
    ASSERT_TRUE(payload.EncodeInto(encoder, rendering));
    EXPECT_EQ(encoder.GetModuleSize(), 7);
    EXPECT_EQ(encoder.GetRendering().margin, 2);
    const unsigned char* bytes = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(encoder.GetBinaryData(&bytes, &length));
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + length), envelope);
    // The string is built from iterators, so zero bytes inside the envelope are compared too and
    // don't end it.
    EXPECT_EQ(Scan(encoder), std::string(envelope.begin(), envelope.end()));
    const Result<QRCodeEncoder::Modules> modules = payload.Modules();
    ASSERT_TRUE(modules) << modules.Reason();
    // Modules() is given no rendering, yet must match the encoder drawn at size 7 and margin 2:
    // those change the picture, not the pattern of modules.
    EXPECT_EQ(modules.Value().dark, encoder.GetModules().dark);
}

struct SizeCase {
    const char* label;
    bool sealed;
    std::size_t bytes;
    std::string tooLarge;  // empty: it fits
};

class PayloadSize : public ::testing::TestWithParam<SizeCase> {};

// At the limit of version 40 at level L the payload fits; a byte more is
// too large, and says so in the unit that limits it.
TEST_P(PayloadSize, FitsUpToTheLimitAndSaysWhenItIsTooLarge) {
    const SizeCase& c = GetParam();
    // The sealed password length of 3 is far from any envelope size here, so a message built from
    // the wrong count would fail. The plain text is lowercase because QR's denser digit and
    // alphanumeric modes have no lowercase letters; each a takes a full byte, and the limit is the
    // same 2953 as for an envelope.
    const BarcodePayload payload = c.sealed ? BarcodePayload::Sealed(3, Bytes(c.bytes))
                                            : BarcodePayload::Plain(std::string(c.bytes, 'a'));
    QRCodeEncoder encoder;
    const Status encoded = payload.EncodeInto(encoder);
    const Result<QRCodeEncoder::Modules> modules = payload.Modules();
    if (c.tooLarge.empty()) {
        EXPECT_TRUE(encoded) << encoded.Reason();
        EXPECT_TRUE(modules) << modules.Reason();
        EXPECT_FALSE(encoder.GetOverflow());
        return;
    }
    EXPECT_FALSE(encoded);
    EXPECT_FALSE(modules);
    // Must be an ASSERT, since the lines below dereference the overflow.
    ASSERT_TRUE(encoder.GetOverflow());
    EXPECT_EQ(encoder.GetOverflow()->length, c.bytes);
    EXPECT_EQ(encoder.GetOverflow()->most, 2953u);
    EXPECT_EQ(payload.TooLarge(), c.tooLarge);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PayloadSize,
    ::testing::Values(SizeCase{"plain_at_the_limit", false, 2953, ""},
                      SizeCase{"plain_a_byte_over", false, 2954,
                               "the password (2954 bytes) is too large for a QR code"},
                      SizeCase{"sealed_at_the_limit", true, 2953, ""},
                      SizeCase{"sealed_a_byte_over", true, 2954,
                               "the sealed password (2954 bytes) is too large for a QR code"},
                      SizeCase{"sealed_far_over", true, 4000,
                               "the sealed password (4000 bytes) is too large for a QR code"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.label; });

// A payload moved keeps what it carries; the window replaces one by another.
TEST(BarcodePayload, MovedPayloadsKeepWhatTheyCarry) {
    // From here on only the moved-to payload is used; nothing is expected of the one moved from.
    BarcodePayload payload = BarcodePayload::Plain("first secret");
    BarcodePayload other = std::move(payload);
    QRCodeEncoder encoder;
    ASSERT_TRUE(other.EncodeInto(encoder));
    EXPECT_EQ(Scan(encoder), "first secret");
    const std::vector<unsigned char> envelope = Bytes(40);
    // Assigning over a plain payload must change its kind as well as its contents.
    other = BarcodePayload::Sealed(6, envelope);
    EXPECT_TRUE(other.IsSealed());
    EXPECT_EQ(other.PasswordBytes(), 6u);
    // The encoder still holds the first text, so this also shows that encoding again replaces the
    // earlier symbol.
    ASSERT_TRUE(other.EncodeInto(encoder));
    EXPECT_EQ(Scan(encoder), std::string(envelope.begin(), envelope.end()));
}

}  // namespace
