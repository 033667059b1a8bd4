/*
 * Renders QR codes to PNG, passes them through CaptionedImage::Compose with a caption, a box and a
 * module size, and checks what comes back. Most tests decode the result to gray pixels and compare
 * its size and colours with plain arithmetic on modules and characters, and some also read the
 * barcode back. The helpers build the common input, so a table row names just what differs. Two
 * tests also set ImageMagick's resource limits, which are shared by the whole process, and must do
 * so before they ask for the largest side.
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

// Expected widths below are multiples of kAdvance, so this has to be a monospaced font with
// exactly that advance at the caption's size.
const std::string kFont = QUORELL_TEST_FONT;
// Inconsolata at 18 points: every character advances 9 pixels.
constexpr std::uint32_t kAdvance = 9;

/// "abc" at 8 pixels per module with a 4-module margin: 232 x 232.
QRCodeEncoder SmallCode() {
    // The margin stays at the encoder's default. The symbol is 21 modules wide, so with 4 on
    // either side it has 29, and 29 * 8 = 232 pixels.
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 8;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in functions returning void.
    EXPECT_TRUE(encoder.Encode("abc", rendering));
    return encoder;
}

// Copies the bytes, so the result stays valid when the encoder renders again or goes away.
std::vector<unsigned char> Png(const QRCodeEncoder& encoder) {
    return std::vector<unsigned char>(encoder.GetPngData(),
                                      encoder.GetPngData() + encoder.GetPngLength());
}

// A failure is recorded with its reason and gives an empty vector, so the calling test goes on.
// Tests that expect a refusal call CaptionedImage::Compose themselves.
std::vector<unsigned char> Compose(const std::vector<unsigned char>& png,
                                   const CaptionedImage::Options& options) {
    const Result<std::vector<unsigned char>> out =
        CaptionedImage::Compose(png.data(), png.size(), options);
    EXPECT_TRUE(out) << out.Reason();
    return out ? out.Value() : std::vector<unsigned char>();
}

// A box of 0 x 0 means no scaling. The module size and density describe SmallCode(), so a code
// rendered with other modules needs moduleSize set again when the result matters.
CaptionedImage::Options Captioned(const std::string& caption, std::size_t scaleWidth = 0,
                                  std::size_t scaleHeight = 0) {
    CaptionedImage::Options options;
    options.caption = caption;
    options.fontPath = kFont;
    options.scaleWidth = scaleWidth;
    options.scaleHeight = scaleHeight;
    options.moduleSize = 8;
    options.densityX = options.densityY = 300;
    return options;
}

/// Sets one of ImageMagick's resource limits for its lifetime. Debian's
/// policy values are set where a test depends on them, so that it means the
/// same everywhere.
class ResourceLimit {
public:
    // The old limit is read in the initializer list, before the body overwrites it. Nested objects
    // for one resource therefore unwind correctly: each puts back what it found.
    ResourceLimit(MagickCore::ResourceType type, MagickCore::MagickSizeType limit)
        : m_type(type), m_previous(MagickCore::GetMagickResourceLimit(type)) {
        MagickCore::SetMagickResourceLimit(type, limit);
    }
    ~ResourceLimit() { MagickCore::SetMagickResourceLimit(m_type, m_previous); }
    // A copy would restore the old limit a second time, possibly while the first object is still
    // meant to hold its own.
    ResourceLimit(const ResourceLimit&) = delete;
    ResourceLimit& operator=(const ResourceLimit&) = delete;

private:
    MagickCore::ResourceType m_type;
    MagickCore::MagickSizeType m_previous;
};

// 256 << 20 is 268435456 bytes, that is 256 MiB.
constexpr MagickCore::MagickSizeType kPolicyMemory = 256 << 20;
constexpr MagickCore::MagickSizeType kPolicyWidth = 16000;

// The barcode reader takes a path, so the image makes a detour through a temporary file that is
// needed no longer than this call.
std::string Scan(const std::vector<unsigned char>& png) {
    TempDir dir;
    testsupport::WriteFile(dir.File("c.png"), std::string(png.begin(), png.end()));
    return testsupport::DecodeBarcode(dir.File("c.png"));
}

TEST(CaptionedImage, CaptionGoesUnderTheBarcodeCentred) {
    const struct {
        const char* name;
        std::string caption;
        std::size_t boxW, boxH;
        // The code is fitted to the smaller side of the box in whole pixels per module: 200 / 29
        // gives 6, and 29 * 6 = 174.
        std::uint32_t side;   // barcode side after scaling
        // The wider of barcode and caption, where a caption takes 9 pixels per character and 4
        // more: 40 characters need 364, and 33 need 301. The latter leaves 301 - 232 = 69 pixels
        // beside the code, which cannot be halved evenly.
        std::uint32_t width;  // of the whole image
    } cases[] = {
        {"unscaled, short caption", "Wi-Fi", 0, 0, 232, 232},
        {"scaled into 300 x 200: 6-pixel modules", "Wi-Fi", 300, 200, 174, 174},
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
        // The height of a line comes from the font's metrics, so the strip is held to a range, 22
        // to 40 pixels, and not to one number.
        EXPECT_LE(image.height, c.side + 2 * 18 + 4);

        // The barcode at the top, centred, white around it.
        const std::uint32_t x0 = (c.width - c.side) / 2;
        // Rounding down puts the spare pixel of an odd margin on the right: 69 pixels split into
        // 34 and 35. Where image and barcode are equally wide, x0 is 0 and both strips are empty.
        EXPECT_TRUE(image.White(0, 0, x0, c.side));
        EXPECT_TRUE(image.White(x0 + c.side, 0, image.width, c.side));
        // Pixels can be compared one to one just where the code kept its size. The scaled row is
        // covered by its measurements and by the scan.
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
        // Glyphs do not fill their cells, so the middle of the ink may be off by about half a
        // character: 4.5 pixels plus 1 for rounding.
        EXPECT_NEAR((ink.left + ink.right) / 2.0, image.width / 2.0, kAdvance / 2.0 + 1);
        EXPECT_LE(ink.right - ink.left, c.caption.size() * kAdvance);
        // For the five characters of "Wi-Fi" the ink must be wider than 27 and at most 45 pixels,
        // which catches a cut or repeated caption. The arithmetic is unsigned, so captions in this
        // table need at least two characters.
        EXPECT_GT(ink.right - ink.left, (c.caption.size() - 1) * kAdvance - kAdvance);
    }
}

TEST(CaptionedImage, ScalingKeepsWholeEqualModulesAndTheirPrintedSize) {
    // "abc" is 29 modules of 8 pixels, 300 dpi: 11811 pixels per metre.
    const struct {
        const char* name;
        std::size_t boxW, boxH;
        // The smaller box side divided by 29 and rounded down, but at least 1: 370 / 29 gives 12
        // and 100 / 29 gives 3. A box of 20 would give 0, so the code keeps one pixel per module
        // and is larger than its box.
        std::uint32_t module;  // pixels per module afterwards
    } cases[] = {
        {"up into 370 x 370", 370, 370, 12},
        {"down into 300 x 200", 300, 200, 6},
        {"down, odd size", 100, 130, 3},
        {"box as large as the code", 232, 232, 8},
        {"up, tall box", 464, 1000, 16},
        {"box smaller than the modules: one pixel each", 20, 20, 1},
    };
    const QRCodeEncoder encoder = SmallCode();
    const GrayPixels source = DecodeGray(Png(encoder));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> png =
            Compose(Png(encoder), Captioned("Wi-Fi", c.boxW, c.boxH));
        const GrayPixels image = DecodeGray(png);
        const std::uint32_t side = 29 * c.module;
        // Must hold before x0 is computed, since the subtraction is unsigned and would wrap in an
        // image narrower than the code.
        ASSERT_GE(image.width, side);
        ASSERT_GT(image.height, side);
        const std::uint32_t x0 = (image.width - side) / 2;
        // Pure black and white, each pixel its module's colour: modules of
        // equal size, none smeared into its neighbour.
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                const std::uint8_t v = image.At(x0 + x, y);
                ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << ": " << int(v);
                // Dividing by the new module size gives the module's index, and times 8 the first
                // pixel of that module in the source. With 12-pixel modules, x = 30 lies in module
                // 2 and is compared with source pixel 16.
                ASSERT_EQ(v, source.At(x / c.module * 8, y / c.module * 8)) << x << "," << y;
            }
        }
        if (c.module >= 2) {
            EXPECT_EQ(Scan(png), "abc");
        }
        // A module is as large on paper as in the unscaled 300-dpi image.
        const double ppm = PngPixelsPerMetre(png);
        ASSERT_GT(ppm, 0);
        // Both sides are metres per module, about 0.68 mm, so the density has to change along with
        // the module size. The tolerance is half a pixel on paper.
        EXPECT_NEAR(c.module / ppm, 8 / 11811.0, 0.5 / ppm) << ppm;
    }
}

TEST(CaptionedImage, TooLargeImagesAreRefusedBeforeImageMagickHoldsThem) {
    const ResourceLimit memory(MagickCore::MemoryResource, kPolicyMemory);
    const ResourceLimit width(MagickCore::WidthResource, kPolicyWidth);
    // Asked for after the memory limit is set, because the answer depends on it.
    const std::uint32_t side = CaptionedImage::MaxImageSide();
    const std::uint64_t widest = kPolicyWidth;
    const struct {
        const char* name;
        std::uint64_t width, height;
        // Width is limited apart from the number of pixels: 16001 x 1 is a tiny image and still
        // refused.
        bool fits;
    } sizes[] = {
        {"the largest square", side, side, true},
        {"one pixel wider and higher", side + 1, side + 1, false},
        {"one line, as wide as allowed", widest, 1, true},
        {"one line, wider than allowed", widest + 1, 1, false},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        const Status fits = CaptionedImage::FitsInMemory(c.width, c.height);
        EXPECT_EQ(fits.IsOk(), c.fits);
        if (!c.fits) {
            EXPECT_EQ(fits.Reason(), "the image would be too large: " +
                                         std::to_string(c.width * c.height) + " pixels");
        }
    }

    // The source, the scaled code and the captioned canvas are each checked.
    QRCodeEncoder big;
    ASSERT_TRUE(big.SetText(std::string(2953, '#')));  // 177 + 8 modules
    QRCodeEncoder::Rendering bigRendering;
    // The smallest whole module size that exceeds the limit. Were side 5000, 5000 / 185 would give
    // 27, and 28-pixel modules make 5180. The box for the scaled case is found the same way with
    // 29 modules.
    bigRendering.moduleSize = static_cast<int>(side / 185 + 1);
    ASSERT_TRUE(big.SetRendering(bigRendering));
    const std::uint64_t bigSide = 185 * (side / 185 + 1);
    const QRCodeEncoder small = SmallCode();
    const std::uint64_t upSide = 29 * (side / 29 + 1);
    // Wider than allowed by one character, and much wider.
    const std::size_t wideCaption = (widest - 4) / kAdvance + 1;
    const struct {
        const char* name;
        std::vector<unsigned char> png;
        CaptionedImage::Options options;
        std::uint64_t width;  // of the refused image; 0: only wider than allowed
        std::uint64_t minHeight, maxHeight;
    } cases[] = {
        {"source", Png(big), Captioned("Wi-Fi"), bigSide, bigSide, bigSide},
        {"scaled up", Png(small), Captioned("Wi-Fi", upSide, upSide), upSide, upSide, upSide},
        {"caption wider than allowed", Png(small), Captioned(std::string(wideCaption, 'x')),
         wideCaption * kAdvance + 4, 232 + 18 + 4, 232 + 2 * 18 + 4},
        // ImageMagick measures such a line shorter than its characters.
        {"caption far wider", Png(small), Captioned(std::string(5000, 'x')), 0, 232 + 18 + 4,
         232 + 2 * 18 + 4},
    };
    const std::string prefix = "the image would be too large: ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::vector<unsigned char>> out =
            CaptionedImage::Compose(c.png.data(), c.png.size(), c.options);
        ASSERT_FALSE(out);
        const std::string& reason = out.Reason();
        // Searching backwards from position 0 can match just at the start, so this asks whether
        // the reason begins with the prefix.
        ASSERT_EQ(reason.rfind(prefix, 0), 0u) << reason;
        std::size_t end = 0;
        // stoull stores in end how many characters the number took, so the rest can be compared
        // exactly.
        const std::uint64_t pixels = std::stoull(reason.substr(prefix.size()), &end);
        EXPECT_EQ(reason.substr(prefix.size() + end), " pixels");
        if (c.width == 0) {
            EXPECT_GT(pixels, widest * c.minHeight);
            continue;
        }
        // The reason names the product alone. Dividing it by the known width gives the height
        // back, which for a caption may lie between 254 and 272.
        EXPECT_EQ(pixels % c.width, 0u) << pixels;
        EXPECT_GE(pixels / c.width, c.minHeight);
        EXPECT_LE(pixels / c.width, c.maxHeight);
    }
}

TEST(CaptionedImage, CaptionIsLiteralUtf8Text) {
    TempDir dir;
    // Were "@file" taken as a reference, this would be drawn instead.
    const std::string referenced = dir.File("referenced.txt");
    // Drawn in place of its name, this text would make the image 200 * 9 + 4 = 1804 pixels wide.
    testsupport::WriteFile(referenced, std::string(200, 'W'));
    const std::string escapes = "%wx%h %[exif:*] %% %[fx:1+1] %f %m ......";
    std::string accented;
    for (int i = 0; i < 40; ++i) {
        accented += "\xC3\xA9";  // e acute: two bytes, one character
    }
    const struct {
        std::string caption;
        // Counted apart from the bytes: the accented caption has 80 bytes but 40 characters, so
        // 364 pixels are right and 724 would mean bytes were counted. A new row needs at least 26
        // characters, or the barcode sets the width.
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
    CaptionedImage::Options noCaption = Captioned("");
    CaptionedImage::Options noFont = Captioned("Wi-Fi");
    // The caption stays, so it is the missing font path alone that leaves the image without text.
    noFont.fontPath.clear();
    for (const auto& options : {noCaption, noFont}) {
        const GrayPixels image = DecodeGray(Compose(Png(encoder), options));
        EXPECT_EQ(image.width, source.width);
        EXPECT_EQ(image.height, source.height);
        // Decoded pixels are compared, not files, so the PNG may be encoded differently. No box is
        // set here, hence the source's own size.
        EXPECT_EQ(image.pixels, source.pixels);
    }
}

TEST(CaptionedImage, FailuresAreReportedAndLeaveTheOutputAlone) {
    TempDir dir;
    testsupport::WriteFile(dir.File("garbage.otf"), "not a font at all");
    const QRCodeEncoder encoder = SmallCode();
    const std::vector<unsigned char> png = Png(encoder);
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 40 keep the dimensions
    // readable and cut off the image data.
    const std::vector<unsigned char> truncated(png.begin(), png.begin() + 40);

    const struct {
        const char* name;
        std::vector<unsigned char> input;
        std::string caption;
        // The first two rows have no caption, so the input must be what fails; the others pair a
        // good PNG with an unusable font.
        std::string font;
    } cases[] = {
        {"not a PNG", {'n', 'o', 'p', 'e'}, "", kFont},
        {"truncated PNG", truncated, "", kFont},
        {"font file that is no font", png, "Wi-Fi", dir.File("garbage.otf")},
        {"font file missing", png, "Wi-Fi", dir.File("missing.otf")},
        {"font path is a directory", png, "Wi-Fi", dir.Path().string()},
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
    const ResourceLimit memory(MagickCore::MemoryResource, kPolicyMemory);
    const std::uint32_t side = CaptionedImage::MaxImageSide();
    {
        // Pixels grow with the square of the side, so a quarter of the memory allows half the
        // side, give or take 1 for rounding. The block ends here so that the full limit is back
        // for the rest of the test.
        const ResourceLimit quarter(MagickCore::MemoryResource, kPolicyMemory / 4);
        EXPECT_NEAR(CaptionedImage::MaxImageSide(), side / 2, 1) << "follows the memory limit";
    }

    // A version 40 symbol with an 8-module margin (193 modules) as large as
    // the side allows.
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.margin = 8;
    ASSERT_TRUE(encoder.Encode(std::string(2953, '#'), rendering));
    // Rounded down, so the code is never larger than side: were that 5000, 25-pixel modules would
    // make 4825.
    rendering.moduleSize = static_cast<int>(side / 193);
    ASSERT_TRUE(encoder.SetRendering(rendering));
    CaptionedImage::Options options = Captioned("Wi-Fi", 600, 600);
    // Replaces the 8 that Captioned() filled in, which describes SmallCode() and not this symbol.
    options.moduleSize = encoder.GetModuleSize();
    const Result<std::vector<unsigned char>> out =
        CaptionedImage::Compose(encoder.GetPngData(), encoder.GetPngLength(), options);
    EXPECT_TRUE(out) << out.Reason() << " at " << side;
}

}  // namespace
