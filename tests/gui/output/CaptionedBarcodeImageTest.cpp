/*
 * Checks how a barcode and a caption are composed into one wxImage, and what comes back when that
 * cannot be done. The tests get an encoder from PanelEncoder, and EncoderImage decodes its PNG so
 * that the composed picture can be compared with the encoder's own, pixel by pixel. An unusable
 * caption is expected to cost a warning and the caption; a failed composition costs an error and
 * the image. A LogRecorder has to exist before the call whose messages it is to catch.
 */
#include "gui/output/CaptionedBarcodeImage.h"

#include <cstring>

#include <wx/mstream.h>

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"
#include "support/LogRecorder.h"
#include "support/TestSupport.h"
#include "support/WxPixels.h"

namespace {

const std::string kFont = QUORELL_TEST_FONT;
constexpr std::uint32_t kAdvance = 9;  // Inconsolata at 18 points

/// As the main panel holds it: the output defaults.
QRCodeEncoder PanelEncoder(const std::string& text) {
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // an encoder cannot do.
    QRCodeEncoder encoder;
    EXPECT_TRUE(encoder.SetText(text));
    return encoder;
}

// The stream reads the encoder's buffer in place, so the encoder has to outlive the decoding; the
// image then holds pixels of its own.
wxImage EncoderImage(const QRCodeEncoder& encoder) {
    wxMemoryInputStream stream(encoder.GetPngData(), encoder.GetPngLength());
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

TEST(CaptionedBarcodeImage, WithoutCaptionOrFontItIsTheEncodersImageUnscaled) {
    const QRCodeEncoder encoder = PanelEncoder("abc");
    const wxImage plain = EncoderImage(encoder);
    testsupport::TempDir dir;
    // The name looks like a font's, so only the contents can give the file away.
    const std::string garbage = dir.File("inconsolata.otf");
    testsupport::WriteFile(garbage, "not a font");
    const struct {
        const char* name;
        wxString caption;
        std::string font;
        std::vector<wxString> warnings;
    } cases[] = {
        {"no caption", "", kFont, {}},
        {"no caption, no font", "", "", {}},
        {"no font", "Wi-Fi", "", {"Caption font not found: inconsolata; the caption is left out"}},
        // Never a caption in a font ImageMagick picks instead.
        {"a file that is no font",
         "Wi-Fi",
         garbage,
         {"Caption font unusable: " + garbage + " (not a font file); the caption is left out"}},
        {"a directory",
         "Wi-Fi",
         dir.Path().string(),
         {"Caption font unusable: " + dir.Path().string() +
          " (not a regular file); the caption is left out"}},
        // What the font cannot draw would print as nothing.
        {"a dash the font lacks",
         wxString::FromUTF8("floor \xE2\x80\x94 caf\xC3\xA9"),
         kFont,
         {wxString::FromUTF8("Caption font cannot draw \xE2\x80\x94; the caption is left out")}},
        {"Hebrew",
         wxString::FromUTF8("\xD7\x93\xD7\x9C\xD7\xAA"),
         kFont,
         {wxString::FromUTF8("Caption font cannot draw \xD7\x93 \xD7\x9C \xD7\xAA; the caption is "
                             "left out")}},
        {"Chinese, once each",
         wxString::FromUTF8("\xE5\x89\x8D\xE9\x97\xA8 \xE5\x89\x8D"),
         kFont,
         {wxString::FromUTF8("Caption font cannot draw \xE5\x89\x8D \xE9\x97\xA8; the caption is "
                             "left out")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        const wxImage image =
            BuildCaptionedBarcodeImage(encoder, c.caption, c.font, wxSize(300, 200));
        ASSERT_TRUE(image.IsOk());
        // 21 modules and a quiet zone of 4 a side make 29, at 8 pixels each 232. The 300 by 200
        // panel would give 6 pixels a module, so this size shows that nothing was scaled. It is
        // fatal because memcmp below reads that many pixels.
        ASSERT_EQ(image.GetSize(), wxSize(232, 232));
        EXPECT_EQ(std::memcmp(image.GetData(), plain.GetData(), 232 * 232 * 3), 0);
        EXPECT_EQ(log.Messages(wxLOG_Warning), c.warnings);
        EXPECT_TRUE(log.Errors().empty());
    }
}

TEST(CaptionedBarcodeImage, CaptionGoesUnderTheBarcodeScaledIntoThePanel) {
    const QRCodeEncoder encoder = PanelEncoder("abc");
    const wxImage image = BuildCaptionedBarcodeImage(encoder, wxString::FromUTF8("Caf\xC3\xA9 5G"),
                                                     kFont, wxSize(300, 200));
    ASSERT_TRUE(image.IsOk());
    const GrayPixels pixels = ToGray(image);
    // 29 modules of 6 pixels: the largest whole size within 200.
    ASSERT_EQ(pixels.width, 174u);
    EXPECT_GE(pixels.height, 174u + 18 + 4);
    EXPECT_LE(pixels.height, 174u + 2 * 18 + 4);
    EXPECT_EQ(ScanImage(image), "abc");
    const GrayPixels plain = ToGray(EncoderImage(encoder));
    for (std::uint32_t y = 0; y < 174; ++y) {
        for (std::uint32_t x = 0; x < 174; ++x) {
            // Maps a pixel back to the first pixel of its module in the encoder's image: x = 13
            // lies in module 13 / 6 = 2, which starts at 2 * 8 = 16 there.
            ASSERT_EQ(pixels.At(x, y), plain.At(x / 6 * 8, y / 6 * 8)) << x << "," << y;
        }
    }
    GrayPixels::Box ink;
    ASSERT_TRUE(pixels.DarkBox(174, pixels.height, &ink)) << "blank caption strip";
    // The strip's ink is centred under the 174 pixels of the barcode, give or take half a
    // character cell, as glyphs do not fill their cells evenly.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 87, kAdvance / 2.0 + 1);
}

TEST(CaptionedBarcodeImage, CaptionReachesImageMagickAsUtf8) {
    // 40 characters outside ASCII measure like 40 x in a monospaced font;
    // any narrow conversion on the way would change their number.
    const QRCodeEncoder encoder = PanelEncoder("abc");
    for (const wxUniChar c : {wxUniChar(0xE9), wxUniChar(0xDF), wxUniChar('x')}) {
        const wxImage image =
            BuildCaptionedBarcodeImage(encoder, wxString(c, 40), kFont, wxDefaultSize);
        ASSERT_TRUE(image.IsOk());
        // 40 * 9 + 4 = 364 pixels, wider than the 232 of the unscaled barcode, so the width is the
        // caption's. Two bytes taken for two characters would double the count.
        EXPECT_EQ(image.GetWidth(), static_cast<int>(40 * kAdvance + 4)) << c.GetValue();
    }
}

TEST(CaptionedBarcodeImage, FailuresGiveNoImage) {
    const QRCodeEncoder encoder = PanelEncoder("abc");
    {
        // ImageMagick's resource policy refuses an image that wide.
        const MagickCore::MagickSizeType width =
            MagickCore::GetMagickResourceLimit(MagickCore::WidthResource);
        MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, 100);
        testsupport::LogRecorder log;
        const bool ok = BuildCaptionedBarcodeImage(encoder, "Wi-Fi", kFont, wxDefaultSize).IsOk();
        // Restored before the first assertion: the limit is global to the process, and a fatal
        // failure would otherwise leave it lowered for later tests.
        MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, width);
        EXPECT_FALSE(ok);
        ASSERT_EQ(log.Errors().size(), 1u);
        // The building block's reason on the second line.
        wxString reason;
        EXPECT_TRUE(
            log.Errors()[0].StartsWith("Unable to add the caption to the barcode.\n", &reason))
            << log.Errors()[0];
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.Find('\n'), wxNOT_FOUND) << reason;
    }
    {
        testsupport::LogRecorder log;
        EXPECT_FALSE(
            BuildCaptionedBarcodeImage(QRCodeEncoder(), "Wi-Fi", kFont, wxDefaultSize).IsOk());
        EXPECT_TRUE(log.Errors().empty()) << "no barcode is no error";
    }
}

}  // namespace
