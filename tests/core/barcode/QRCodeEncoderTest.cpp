/*
 * Checks that QRCodeEncoder draws symbols a scanner reads back byte for byte, and that a failed
 * call drops the old image and names its cause. Input goes in through SetText, SetBinaryData or
 * Encode; the result is then judged by its PNG size and pixels (InspectPng) or by its decoded
 * content (Scan). The encoder keeps its rendering settings apart from its input: a setting changed
 * through Redraw applies to the input already held, and stays stored even when drawing with it
 * fails.
 */
#include "core/barcode/QRCodeEncoder.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/output/OutputDefaults.h"
#include "support/BarcodeWitness.h"
#include "support/PngInspect.h"
#include "support/TestSupport.h"

namespace {

using testsupport::DecodeBarcode;
using testsupport::TempDir;

/// Saves the encoder's PNG and reads it back with zbarimg.
std::string Scan(const QRCodeEncoder& encoder) {
    TempDir dir;
    const std::string path = dir.File("code.png");
    // A PNG contains zero bytes, so the string is built from pointer and length; built from the
    // pointer alone it would end at the first of them.
    testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(encoder.GetPngData()),
                                             encoder.GetPngLength()));
    return DecodeBarcode(path);
}

/// Draws the input held anew with one setting of its rendering changed.
template <typename Change>
Status Redraw(QRCodeEncoder& encoder, Change change) {
    // SetRendering takes the whole struct, so the change is made on a copy of the settings held.
    // The other fields, bad ones included, keep their values.
    QRCodeEncoder::Rendering rendering = encoder.GetRendering();
    change(rendering);
    return encoder.SetRendering(rendering);
}

TEST(QRCodeEncoder, NewEncoderHoldsNothing) {
    QRCodeEncoder encoder;
    EXPECT_FALSE(encoder.HasImage());
    EXPECT_EQ(encoder.GetPngData(), nullptr);
    EXPECT_EQ(encoder.GetPngLength(), 0u);
    const unsigned char* bytes = nullptr;
    // 99 is a marker that no successful call here would leave: finding it again below shows that a
    // refused GetBinaryData does not write to its outputs.
    std::uint32_t length = 99;
    EXPECT_FALSE(encoder.GetBinaryData(&bytes, &length));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(encoder.GetDpi(), 300);
}

TEST(QRCodeEncoder, DrawsWithTheOutputDefaultsUntilToldOtherwise) {
    QRCodeEncoder encoder;
    const QRCodeEncoder::Rendering& rendering = encoder.GetRendering();
    EXPECT_EQ(rendering.moduleSize, OutputDefaults::kModuleSize);
    EXPECT_EQ(rendering.margin, OutputDefaults::kMargin);
    EXPECT_EQ(rendering.dpi, OutputDefaults::kDpi);
    EXPECT_EQ(rendering.compression, PngCompression::Speed);
    ASSERT_TRUE(encoder.SetText("abc"));
    const PngInfo info = InspectPng(encoder.GetPngData(), encoder.GetPngLength());
    // Version 1: 21 modules plus the margin on each side.
    EXPECT_EQ(info.width, (21u + 2u * OutputDefaults::kMargin) * OutputDefaults::kModuleSize);
}

TEST(QRCodeEncoder, OneCallReportsAnInputTooLarge) {
    QRCodeEncoder::Rendering rendering;
    rendering.dpi = 600;
    // One byte more than the largest symbol holds, so both rows give the same reason, whether the
    // input is text or binary.
    const std::vector<unsigned char> bytes(2954, 0x80);
    const struct {
        const char* name;
        std::function<Status(QRCodeEncoder&)> encode;
    } cases[] = {
        {"text", [&](QRCodeEncoder& e) { return e.Encode(std::string(2954, 'x'), rendering); }},
        {"bytes",
         [&](QRCodeEncoder& e) {
             return e.Encode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), rendering);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRCodeEncoder encoder;
        // There must be an image to lose. On a fresh encoder the checks below would pass even if a
        // failed Encode left the old symbol standing.
        ASSERT_TRUE(encoder.SetText("an earlier symbol"));
        const Status status = c.encode(encoder);
        EXPECT_EQ(status.Reason(), "Too long for a QR code: 2954 bytes, at most 2953");
        EXPECT_FALSE(encoder.HasImage());
        EXPECT_EQ(encoder.GetPngData(), nullptr);
        EXPECT_TRUE(encoder.GetOverflow().has_value());
        // The rendering is kept for the next input that fits.
        EXPECT_EQ(encoder.GetDpi(), 600);
    }
}

TEST(QRCodeEncoder, SettingsBeforeInputAreKeptForTheFirstSymbol) {
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 8;
    rendering.dpi = 600;
    // With no input there is nothing to draw, so the call fails, yet it stores the settings.
    // SetText below then draws with them, without being given them again.
    EXPECT_FALSE(encoder.SetRendering(rendering));
    EXPECT_FALSE(encoder.HasImage());
    ASSERT_TRUE(encoder.SetText("abc"));
    ASSERT_TRUE(encoder.HasImage());
    const PngInfo info = InspectPng(encoder.GetPngData(), encoder.GetPngLength());
    // Version 1: 21 modules plus 4 on each side, 8 pixels each.
    EXPECT_EQ(info.width, (21u + 8u) * 8u);
    // PNG stores its resolution in pixels per metre: 600 / 0.0254 = 23622.05, kept as 23622.
    EXPECT_EQ(info.ppmX, 23622u);
    EXPECT_EQ(encoder.GetDpi(), 600);
    // The margin of 4 modules at 8 pixels covers pixels 0 to 31, so the symbol's first dark module
    // starts at pixel 32.
    EXPECT_TRUE(info.Black(32, 32));   // top-left finder corner
    EXPECT_FALSE(info.Black(31, 32));  // quiet zone
}

TEST(QRCodeEncoder, TextRoundTripsThroughAScanner) {
    // The inputs differ in what a QR code can pack them as: digits alone, letters with lower case,
    // which the alphanumeric mode lacks, punctuation, and UTF-8 characters of two and three bytes.
    const std::string cases[] = {
        "abc",
        "Correct Horse Battery Staple",
        "0123456789",
        "ÄÖÜ äöü ß € 漢字",
        "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?",
        "mixed CASE 123 http://example.test/",
    };
    for (const std::string& text : cases) {
        QRCodeEncoder encoder;
        ASSERT_TRUE(encoder.SetText(text)) << text;
        EXPECT_EQ(Scan(encoder), text);
    }
}

TEST(QRCodeEncoder, EmptyTextClearsAnEarlierSymbol) {
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetText("abc"));
    // Empty text is a failure, but not one that leaves things as they were: the symbol for "abc"
    // goes, so a caller cannot show a code for input that has since been deleted.
    EXPECT_FALSE(encoder.SetText(""));
    EXPECT_FALSE(encoder.HasImage());
    EXPECT_EQ(encoder.GetPngLength(), 0u);
    EXPECT_EQ(encoder.GetPngData(), nullptr);
}

TEST(QRCodeEncoder, BinaryDataReplacesTextUntilTextIsSetAgain) {
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetText("the text"));
    // The 15 bytes are seven given as escapes, the seven of " binary" and the literal's own
    // closing NUL. The data thus has a NUL both inside and at its end, and a line break that must
    // come back from the scanner unchanged.
    const std::string bytes("\x30\x82\x00\xff\r\n\x01 binary", 15);
    ASSERT_TRUE(encoder.SetBinaryData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<std::uint32_t>(bytes.size())));
    const unsigned char* held = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(encoder.GetBinaryData(&held, &length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held), length), bytes);
    EXPECT_EQ(Scan(encoder), bytes);

    ASSERT_TRUE(encoder.SetText("new text"));
    // Once text is set there is no binary data to hand out. The return value tells the caller so;
    // held must not be read after a refusal.
    EXPECT_FALSE(encoder.GetBinaryData(&held, &length));
    EXPECT_EQ(Scan(encoder), "new text");
}

TEST(QRCodeEncoder, EnvelopeThatAlsoLooksLikeA1DCodeScansExactly) {
    // The directory macro is joined to the file name by the preprocessor's neighbour, literal
    // concatenation, so it has to expand to a string literal.
    const std::string bytes =
        testsupport::ReadFile(QUORELL_FIXTURES_DIR "/barcode/envelope-with-1d-lookalike.der");
    // Pins the fixture: if its content were swapped for something shorter or longer, the scan
    // could still pass without testing the case meant here.
    ASSERT_EQ(bytes.size(), 397u);
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetBinaryData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<std::uint32_t>(bytes.size())));
    EXPECT_EQ(Scan(encoder), bytes);
}

TEST(QRCodeEncoder, EmptyBinaryDataFails) {
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetText("abc"));
    // The pointer is valid and only the length is zero, so it is the length that makes the call
    // fail.
    const unsigned char none = 0;
    EXPECT_FALSE(encoder.SetBinaryData(&none, 0));
    EXPECT_FALSE(encoder.HasImage());
    EXPECT_EQ(encoder.GetPngData(), nullptr);
}

TEST(QRCodeEncoder, CapacityLimitAtVersion40) {
    // Lowercase letters are neither numeric nor alphanumeric, so every one
    // takes a byte: 2953 is the most that version 40-L holds.
    QRCodeEncoder encoder;
    const std::string longest(2953, 'x');
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 4;
    ASSERT_TRUE(encoder.Encode(longest, rendering));
    const PngInfo info = InspectPng(encoder.GetPngData(), encoder.GetPngLength());
    // A symbol has 17 + 4 * version modules a side, so version 40 has 177. With the margin of 4 on
    // both sides and 4 pixels a module the width is 185 * 4 = 740.
    EXPECT_EQ(info.width, (177u + 8u) * 4u);
    EXPECT_EQ(Scan(encoder), longest);

    // Starts from a symbol that fits, so the step from 2953 to 2954 bytes also shows the old image
    // being dropped.
    EXPECT_FALSE(encoder.SetText(longest + "x"));
    EXPECT_FALSE(encoder.HasImage());
    EXPECT_EQ(encoder.GetPngLength(), 0u);
}

// The modules made without an image are the symbol the encoder's PNG shows,
// up to the largest; what does not fit fails as it does there.
TEST(QRCodeEncoder, ModulesWithoutAnImageAreTheSameSymbol) {
    // The smallest input, a middling one, the largest that fits and one byte too many; only the
    // last takes the failure branch below.
    for (const std::size_t length : {1u, 300u, 2953u, 2954u}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) {
            // 131 is odd, so i * 131 modulo 256 takes every byte value once in 256 steps: 0, 131,
            // 6, 137 and so on. The single-byte input is therefore a lone NUL, and the longer ones
            // hold all values.
            bytes += static_cast<char>((i * 131) % 256);
        }
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto size = static_cast<std::uint32_t>(length);
        QRCodeEncoder encoder;
        const Status set = encoder.SetBinaryData(data, size);
        const Result<QRCodeEncoder::Modules> modules = QRCodeEncoder::EncodeBinary(data, size);
        // Both ways must agree on success before either result is read: Value() is only used after
        // this check and the branch below.
        ASSERT_EQ(modules.IsOk(), set.IsOk()) << length;
        if (!set) {
            EXPECT_EQ(modules.Reason(), set.Reason());
            EXPECT_EQ(modules.Reason(), "Too long for a QR code: 2954 bytes, at most 2953");
            continue;
        }
        const QRCodeEncoder::Modules shown = encoder.GetModules();
        EXPECT_EQ(modules.Value().width, shown.width) << length;
        EXPECT_EQ(modules.Value().dark, shown.dark) << length;
    }
    EXPECT_EQ(QRCodeEncoder::EncodeBinary(nullptr, 0).Reason(), "Nothing to encode");
}

TEST(QRCodeEncoder, FailuresNameTheirCause) {
    // The limits each reason names are the real ones: one more fails.
    const auto text = [](std::string s) { return [s](QRCodeEncoder& e) { return e.SetText(s); }; };
    const auto bytes = [](std::size_t n) {
        return [n](QRCodeEncoder& e) {
            const std::vector<unsigned char> data(n, 0x80);
            return e.SetBinaryData(data.data(), static_cast<std::uint32_t>(n));
        };
    };
    // The unit and the limit follow the kind of input: 7089 digits, 4296 alphanumeric characters
    // or 2953 bytes. The pairs at a limit and one above it pin the limit from both sides. A module
    // size of 0 passes the check for negative values and fails with libpng's own wording.
    const struct {
        const char* name;
        std::function<Status(QRCodeEncoder&)> set;
        const char* reason;  // empty: it succeeds
    } cases[] = {
        {"most bytes", text(std::string(2953, 'x')), ""},
        {"one byte more", text(std::string(2954, 'x')),
         "Too long for a QR code: 2954 bytes, at most 2953"},
        {"far more", text(std::string(3000, 'x')),
         "Too long for a QR code: 3000 bytes, at most 2953"},
        {"most digits", text(std::string(7089, '7')), ""},
        {"one digit more", text(std::string(7090, '7')),
         "Too long for a QR code: 7090 digits, at most 7089"},
        {"most alphanumerics", text(std::string(4296, 'Q')), ""},
        {"one alphanumeric more", text(std::string(4297, 'Q')),
         "Too long for a QR code: 4297 characters, at most 4296"},
        {"counted up to the NUL byte", text(std::string(2954, 'x') + '\0' + "tail"),
         "Too long for a QR code: 2954 bytes, at most 2953"},
        {"binary digits are bytes", bytes(2954),
         "Too long for a QR code: 2954 bytes, at most 2953"},
        {"empty text", text(""), "Nothing to encode"},
        {"text that starts with NUL", text(std::string("\0abc", 4)), "Nothing to encode"},
        {"no binary data", bytes(0), "Nothing to encode"},
        {"negative margin",
         [](QRCodeEncoder& e) { return Redraw(e, [](auto& r) { r.margin = -3; }); },
         "Negative margin: -3"},
        {"negative module size",
         [](QRCodeEncoder& e) { return Redraw(e, [](auto& r) { r.moduleSize = -2; }); },
         "Negative module size: -2"},
        {"no pixels", [](QRCodeEncoder& e) { return Redraw(e, [](auto& r) { r.moduleSize = 0; }); },
         "Invalid IHDR data (Image height is zero in IHDR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRCodeEncoder encoder;
        // The Redraw rows need an input to draw anew; without one they would fail for having
        // nothing to encode. It also gives the failing rows an image to lose.
        ASSERT_TRUE(encoder.SetText("abc"));
        const Status status = c.set(encoder);
        EXPECT_EQ(status.IsOk(), *c.reason == '\0');
        EXPECT_EQ(status.Reason(), c.reason);
        EXPECT_EQ(encoder.HasImage(), status.IsOk());

        // The window words the same overflow in its own language.
        const auto& overflow = encoder.GetOverflow();
        // rfind with position 0 tests for a prefix, so the overflow must be set for the "Too long"
        // rows and unset for the others, successes and bad settings alike.
        ASSERT_EQ(overflow.has_value(), std::string(c.reason).rfind("Too long", 0) == 0);
        if (overflow) {
            using Unit = QRCodeEncoder::Overflow::Unit;
            // The sentence is rebuilt from the overflow's fields and compared with the reason, so
            // the two cannot drift apart in length, unit or limit.
            const char* unit = overflow->unit == Unit::kDigits       ? "digits"
                               : overflow->unit == Unit::kCharacters ? "characters"
                                                                     : "bytes";
            EXPECT_EQ("Too long for a QR code: " + std::to_string(overflow->length) + " " + unit +
                          ", at most " + std::to_string(overflow->most),
                      c.reason);
            // Gone with the next input that fits.
            ASSERT_TRUE(encoder.SetText("fits"));
            EXPECT_FALSE(encoder.GetOverflow().has_value());
        }
    }
}

TEST(QRCodeEncoder, TextStopsAtTheFirstNulByte) {
    QRCodeEncoder encoder;
    // The length 12 counts 6 + 1 + 5 bytes. Without it the string would be cut at the NUL before
    // reaching the encoder, and the test would prove nothing.
    ASSERT_TRUE(encoder.SetText(std::string("before\0after", 12)));
    EXPECT_EQ(Scan(encoder), "before");
}

TEST(QRCodeEncoder, CopyIsIndependentOfItsSource) {
    QRCodeEncoder source;
    ASSERT_TRUE(source.SetText("shared"));
    // The bytes are copied out so that they can be compared after the copy has been redrawn,
    // independently of either encoder's buffer.
    const std::vector<unsigned char> original(source.GetPngData(),
                                              source.GetPngData() + source.GetPngLength());

    QRCodeEncoder copy(source);
    ASSERT_TRUE(copy.HasImage());
    EXPECT_EQ(
        std::vector<unsigned char>(copy.GetPngData(), copy.GetPngData() + copy.GetPngLength()),
        original);

    // Redrawing needs the input, not just the PNG, so this succeeds only if the copy took the text
    // along. A changed length shows that the copy really was redrawn while the source kept its
    // bytes.
    ASSERT_TRUE(Redraw(copy, [](auto& r) { r.moduleSize = 2; }));
    EXPECT_NE(copy.GetPngLength(), source.GetPngLength());
    EXPECT_EQ(std::vector<unsigned char>(source.GetPngData(),
                                         source.GetPngData() + source.GetPngLength()),
              original);
    EXPECT_EQ(Scan(copy), "shared");
}

TEST(QRCodeEncoder, UnrenderableSettingsFailButAreStored) {
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetText("abc"));
    // Follows one encoder through four settings: size 0 fails, margin -1 is stored on top of it,
    // size 3 still fails on that margin, and margin 2 finally draws. The text is set just once, so
    // it too survives the failures.
    EXPECT_FALSE(Redraw(encoder, [](auto& r) { r.moduleSize = 0; }));
    EXPECT_FALSE(encoder.HasImage());
    EXPECT_FALSE(Redraw(encoder, [](auto& r) { r.margin = -1; }));
    EXPECT_FALSE(Redraw(encoder, [](auto& r) { r.moduleSize = 3; }));  // margin -1 still stored
    EXPECT_TRUE(Redraw(encoder, [](auto& r) { r.margin = 2; }));
    const PngInfo info = InspectPng(encoder.GetPngData(), encoder.GetPngLength());
    // Made of the two settings stored last: 21 modules plus 2 on both sides, at 3 pixels each,
    // gives 75.
    EXPECT_EQ(info.width, (21u + 4u) * 3u);
}

}  // namespace
