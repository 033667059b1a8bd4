/*
 * Composes a small barcode with various captions, fonts and scale boxes, then decodes the result
 * and checks its size, pixels, density and scanned text. SmallCode makes the source, Captioned the
 * options and Compose the image, which DecodeGray and Scan read back. The test font gives every
 * character the same advance, so the expected width of a captioned image follows from its number
 * of characters. The last test changes ImageMagick's memory limit, which the whole process shares.
 */
#include "core/output/CaptionedImage.h"

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"
#include "support/BarcodeWitness.h"
#include "support/GrayPixels.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

const std::string kFont = QUORELL_TEST_FONT;
// Inconsolata at 18 points: every character advances 9 pixels.
constexpr std::uint32_t kAdvance = 9;

/// "abc" at 8 pixels per module with a 4-module margin: 232 x 232.
QRCodeEncoder SmallCode() {
    QRCodeEncoder encoder;
    encoder.SetModuleSize(8).IgnoreError();
    EXPECT_TRUE(encoder.SetText("abc"));
    return encoder;
}

std::vector<unsigned char> Png(const QRCodeEncoder& encoder) {
    return std::vector<unsigned char>(encoder.GetPngData(),
                                      encoder.GetPngData() + encoder.GetPngLength());
}

std::vector<unsigned char> Compose(const std::vector<unsigned char>& png,
                                   const CaptionedImage::Options& options) {
    const Result<std::vector<unsigned char>> out =
        CaptionedImage::Compose(png.data(), png.size(), options);
    EXPECT_TRUE(out) << out.Reason();
    // A failure has been recorded above; the empty result spares reading a value that is not
    // there.
    return out ? out.Value() : std::vector<unsigned char>();
}

CaptionedImage::Options Captioned(const std::string& caption, std::size_t scaleWidth = 0,
                                  std::size_t scaleHeight = 0) {
    CaptionedImage::Options options;
    options.caption = caption;
    options.fontPath = kFont;
    options.scaleWidth = scaleWidth;
    options.scaleHeight = scaleHeight;
    options.densityX = options.densityY = 300;
    return options;
}

std::string Scan(const std::vector<unsigned char>& png) {
    // The decoder takes a file name, so the bytes go through a temporary file.
    TempDir dir;
    testsupport::WriteFile(dir.File("c.png"), std::string(png.begin(), png.end()));
    return testsupport::DecodeBarcode(dir.File("c.png"));
}

TEST(CaptionedImage, CaptionGoesUnderTheBarcodeCentred) {
    const struct {
        const char* name;
        std::string caption;
        // Zero leaves the barcode unscaled. Otherwise it keeps its square shape inside the box, so
        // 300 x 200 gives 200 x 200.
        std::size_t boxW, boxH;
        std::uint32_t side;   // barcode side after scaling
        // The wider of barcode and caption, the latter with 4 pixels added: 40 characters need 40
        // * 9 + 4 = 364, while "Wi-Fi" needs 49 and leaves the barcode's 232.
        std::uint32_t width;  // of the whole image
    } cases[] = {
        {"unscaled, short caption", "Wi-Fi", 0, 0, 232, 232},
        {"scaled into 300 x 200", "Wi-Fi", 300, 200, 200, 200},
        {"caption wider than the barcode", std::string(40, 'x'), 0, 0, 232, 40 * kAdvance + 4},
        {"wide caption, odd margin", std::string(33, 'x'), 0, 0, 232, 33 * kAdvance + 4},
    };
    const QRCodeEncoder encoder = SmallCode();
    const GrayPixels source = DecodeGray(Png(encoder));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> png =
            Compose(Png(encoder), Captioned(c.caption, c.boxW, c.boxH));
        const GrayPixels image = DecodeGray(png);
        ASSERT_EQ(image.width, c.width);
        // One line of 18-point text and 4 pixels under the barcode.
        EXPECT_GE(image.height, c.side + 18 + 4);
        // For the unscaled barcode the height must lie between 254 and 272.
        EXPECT_LE(image.height, c.side + 2 * 18 + 4);

        // The barcode at the top, centred, white around it.
        const std::uint32_t x0 = (c.width - c.side) / 2;
        EXPECT_TRUE(image.White(0, 0, x0, c.side));
        // With 33 characters the image is 301 wide and the spare 69 pixels are odd: 34 go to the
        // left and 35 to the right.
        EXPECT_TRUE(image.White(x0 + c.side, 0, image.width, c.side));
        // Only an unscaled barcode can be compared with its source pixel by pixel.
        if (c.side == source.width) {
            for (std::uint32_t y = 0; y < c.side; ++y) {
                for (std::uint32_t x = 0; x < c.side; ++x) {
                    ASSERT_EQ(image.Dark(x0 + x, y), source.Dark(x, y)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(Scan(png), "abc");

        // Ink under the barcode, centred.
        GrayPixels::Box ink;
        ASSERT_TRUE(image.DarkBox(c.side, image.height, &ink)) << "blank caption strip";
        EXPECT_NEAR((ink.left + ink.right) / 2.0, image.width / 2.0, kAdvance / 2.0 + 1);
        EXPECT_LE(ink.right - ink.left, c.caption.size() * kAdvance);
        // Glyphs do not fill their whole advance, so the ink may fall short by less than two of
        // them: for "Wi-Fi", more than 27 and at most 45 pixels.
        EXPECT_GT(ink.right - ink.left, (c.caption.size() - 1) * kAdvance - kAdvance);
        // 300 / 0.0254 is 11811 pixels per metre, the unit in which PNG stores density.
        EXPECT_EQ(PngPixelsPerMetre(png), 11811u) << "300 dpi";
    }
}

TEST(CaptionedImage, CaptionIsLiteralUtf8Text) {
    TempDir dir;
    // Were "@file" taken as a reference, this would be drawn instead.
    const std::string referenced = dir.File("referenced.txt");
    // Read as a reference, the file's 200 characters would make the image 200 * 9 + 4 = 1804
    // pixels wide.
    testsupport::WriteFile(referenced, std::string(200, 'W'));
    // 41 characters, so 373 pixels if drawn as they stand. That is wider than the barcode's 232,
    // so an escape that expanded to another length would show in the width.
    const std::string escapes = "%wx%h %[exif:*] %% %[fx:1+1] %f %m ......";
    std::string accented;
    // Counted in bytes, this would be 80 characters and 724 pixels instead of 364.
    for (int i = 0; i < 40; ++i) {
        accented += "\xC3\xA9";  // e acute: two bytes, one character
    }
    const struct {
        std::string caption;
        std::size_t characters;
    } cases[] = {
        {"@" + referenced, 1 + referenced.size()},
        {escapes, escapes.size()},
        {accented, 40},
    };
    const QRCodeEncoder encoder = SmallCode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Monospaced, and wider than the barcode: the image is as wide as
        // the characters, whatever they are.
        const GrayPixels image = DecodeGray(Compose(Png(encoder), Captioned(c.caption)));
        EXPECT_EQ(image.width, c.characters * kAdvance + 4);
    }
}

TEST(CaptionedImage, WithoutCaptionOrFontOnlyScales) {
    const QRCodeEncoder encoder = SmallCode();
    const GrayPixels source = DecodeGray(Png(encoder));
    // Either one missing is enough to leave out the caption strip. With no scale box set, the
    // image must then match the source pixel for pixel.
    CaptionedImage::Options noCaption = Captioned("");
    CaptionedImage::Options noFont = Captioned("Wi-Fi");
    noFont.fontPath.clear();
    for (const auto& options : {noCaption, noFont}) {
        const GrayPixels image = DecodeGray(Compose(Png(encoder), options));
        EXPECT_EQ(image.width, source.width);
        EXPECT_EQ(image.height, source.height);
        EXPECT_EQ(image.pixels, source.pixels);
    }
}

TEST(CaptionedImage, FailuresAreReportedAndLeaveTheOutputAlone) {
    TempDir dir;
    testsupport::WriteFile(dir.File("garbage.otf"), "not a font at all");
    const QRCodeEncoder encoder = SmallCode();
    const std::vector<unsigned char> png = Png(encoder);
    // PNG's signature and IHDR chunk take 8 + 25 = 33 bytes, so the header is whole and the image
    // data is cut off.
    const std::vector<unsigned char> truncated(png.begin(), png.begin() + 40);

    // The first two cases have no caption, so their failure comes from the input. The others use a
    // good PNG and fail on the font or on the caption's width, 5000 * 9 + 4 = 45004 pixels.
    const struct {
        const char* name;
        std::vector<unsigned char> input;
        std::string caption;
        std::string font;
    } cases[] = {
        {"not a PNG", {'n', 'o', 'p', 'e'}, "", kFont},
        {"truncated PNG", truncated, "", kFont},
        {"font file that is no font", png, "Wi-Fi", dir.File("garbage.otf")},
        {"font file missing", png, "Wi-Fi", dir.File("missing.otf")},
        {"font path is a directory", png, "Wi-Fi", dir.Path().string()},
        {"caption wider than any image may be", png, std::string(5000, 'x'), kFont},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionedImage::Options options = Captioned(c.caption);
        options.fontPath = c.font;
        const Result<std::vector<unsigned char>> out =
            CaptionedImage::Compose(c.input.data(), c.input.size(), options);
        EXPECT_FALSE(out);
        EXPECT_FALSE(out.Reason().empty());
    }
}

TEST(CaptionedImage, ImagesUpToTheMaximumSideFitInMemory) {
    // Debian's policy; set here so the test means the same everywhere.
    const MagickCore::MagickSizeType memory = Magick::ResourceLimits::memory();
    Magick::ResourceLimits::memory(256 << 20);
    const std::uint32_t side = CaptionedImage::MaxImageSide();
    Magick::ResourceLimits::memory(64 << 20);
    // The pixel count grows with the square of the side, so a quarter of the memory allows half
    // the side; 1 is left for rounding.
    EXPECT_NEAR(CaptionedImage::MaxImageSide(), side / 2, 1) << "follows the memory limit";
    // `side` was worked out under this limit, so the image below must be composed under it too.
    Magick::ResourceLimits::memory(256 << 20);

    // A version 40 symbol with an 8-module margin (193 modules) as large as
    // the side allows.
    QRCodeEncoder encoder;
    encoder.SetMargin(8).IgnoreError();
    ASSERT_TRUE(encoder.SetText(std::string(2953, '#')));
    // Dividing rounds down, so the symbol's 193 modules never exceed `side`.
    ASSERT_TRUE(encoder.SetModuleSize(static_cast<int>(side / 193)));
    // The result is scaled down to 600 pixels, but the barcode still has to be read in at its full
    // size.
    const Result<std::vector<unsigned char>> out = CaptionedImage::Compose(
        encoder.GetPngData(), encoder.GetPngLength(), Captioned("Wi-Fi", 600, 600));
    EXPECT_TRUE(out) << out.Reason() << " at " << side;
    // Later tests in the same process would otherwise run under the limit set here.
    Magick::ResourceLimits::memory(memory);
}

}  // namespace
