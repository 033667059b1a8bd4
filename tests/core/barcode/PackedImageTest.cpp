/*
 * Checks the one-bit picture decoded from the encoder's PNG: its pixels, its scaling and its dark
 * areas as boxes. QRCodeEncoder supplies the pictures, and InspectPng reads the same bytes
 * separately as a witness for the decoded pixels. The tests build on each other: scaled RGB output
 * is compared with the decoded pixels, and then serves as the reference for the boxes. Bad input
 * must leave the image empty, even when it held a picture before.
 */
#include "core/barcode/PackedImage.h"

#include <png.h>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"
#include "support/PngInspect.h"

namespace {

// The bytes are copied out because the encoder, which owns them, ends with this function. EXPECT
// is used since ASSERT can't return from a function that gives a value.
std::vector<unsigned char> EncoderPng(const std::string& text, int moduleSize) {
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = moduleSize;
    EXPECT_TRUE(encoder.Encode(text, rendering));
    return std::vector<unsigned char>(encoder.GetPngData(),
                                      encoder.GetPngData() + encoder.GetPngLength());
}

/// An 8-bit greyscale PNG, which the packed form does not take.
std::vector<unsigned char> GreyPng() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_GRAY;
    const std::vector<unsigned char> pixels(16, 0x80);
    // libpng's simplified API is called twice: with a null buffer it only reports the size needed,
    // then it writes into a buffer of that size.
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    return out;
}

TEST(PackedImage, DecodesTheEncodersPngPixelForPixel) {
    for (int moduleSize : {1, 3, 8}) {
        const std::vector<unsigned char> png = EncoderPng("packed pixels", moduleSize);
        PackedImage image;
        ASSERT_TRUE(image.DecodePng(png.data(), png.size()));
        const PngInfo witness = InspectPng(png);
        ASSERT_EQ(std::uint32_t(image.GetWidth()), witness.width);
        ASSERT_EQ(std::uint32_t(image.GetHeight()), witness.height);
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                // Rows and columns are checked singly, so a failure names the first wrong pixel.
                // The sizes asserted above keep the witness within its bounds.
                ASSERT_EQ(image.IsWhite(x, y), !witness.Black(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(PackedImage, RefusesWhatItCannotHoldAndStaysEmpty) {
    const std::vector<unsigned char> good = EncoderPng("abc", 4);
    // Half the file keeps a valid PNG signature and header, so the failure has to be noticed
    // later, in the picture data.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> corrupted = good;
    corrupted[corrupted.size() / 2] ^= 0x55;  // inside IDAT: the CRC no longer holds
    const std::string text = "not a picture at all";
    const std::vector<std::vector<unsigned char>> bad = {
        {}, std::vector<unsigned char>(text.begin(), text.end()), truncated, corrupted, GreyPng()};
    for (const auto& bytes : bad) {
        PackedImage image;
        // A good picture is decoded first, so that the check for an empty image below proves the
        // failed call cleared it and didn't merely leave a new object as it was.
        ASSERT_TRUE(image.DecodePng(good.data(), good.size()));
        EXPECT_FALSE(image.DecodePng(bytes.data(), bytes.size())) << bytes.size() << " bytes";
        EXPECT_FALSE(image.IsOk());
    }
}

TEST(PackedImage, ScalingPicksNearestPixels) {
    const std::vector<unsigned char> png = EncoderPng("scale", 2);
    PackedImage image;
    ASSERT_TRUE(image.DecodePng(png.data(), png.size()));
    // A QR code is square, so the width serves for both sides.
    const int w = image.GetWidth();
    // Doubling repeats every pixel twice in both directions.
    std::vector<unsigned char> rgb(std::size_t(2 * w) * (2 * w) * 3);
    image.ScaleToRgb(2 * w, 2 * w, rgb.data());
    for (int y = 0; y < 2 * w; ++y) {
        for (int x = 0; x < 2 * w; ++x) {
            const unsigned char* p = &rgb[(std::size_t(y) * 2 * w + x) * 3];
            // Integer division maps each pair back to its source pixel: columns 6 and 7 both come
            // from column 3.
            const unsigned char expected = image.IsWhite(x / 2, y / 2) ? 255 : 0;
            ASSERT_EQ(p[0], expected);
            ASSERT_EQ(p[1], expected);
            ASSERT_EQ(p[2], expected);
        }
    }
}

TEST(PackedImage, DarkBoxesCoverExactlyTheScaledDarkPixels) {
    // Module size 3 gives rows that end inside a byte; the sides shrink,
    // keep and grow the image, by whole and by uneven factors.
    for (int moduleSize : {1, 3, 8}) {
        const std::vector<unsigned char> png = EncoderPng(std::string(40, 'b'), moduleSize);
        PackedImage image;
        ASSERT_TRUE(image.DecodePng(png.data(), png.size()));
        const int w = image.GetWidth();
        // Side 1 leaves a single pixel for the whole picture, and w - 1 and w + 1 drop or repeat
        // pixels at uneven places, where rounding in DarkBoxes and ScaleToRgb could drift apart.
        for (int side : {1, 7, w / 3, w - 1, w, w + 1, 2 * w, 2 * w + 5, 3 * w - 1}) {
            std::vector<unsigned char> rgb(std::size_t(side) * side * 3);
            image.ScaleToRgb(side, side, rgb.data());
            std::vector<PackedImage::Box> boxes{{1, 2, 3, 4}};  // replaced, not added to
            image.DarkBoxes(side, side, boxes);
            // Counts how many boxes cover each pixel: an overlap shows as 2 and a gap as 0, which
            // a plain flag couldn't tell from a correct cover.
            std::vector<int> cover(std::size_t(side) * side, 0);
            for (const PackedImage::Box& box : boxes) {
                // Empty boxes are refused, and the bounds are asserted before the loops because
                // they keep the index into cover within range.
                ASSERT_GT(box.width, 0);
                ASSERT_GT(box.height, 0);
                ASSERT_GE(box.x, 0);
                ASSERT_GE(box.y, 0);
                ASSERT_LE(box.x + box.width, side);
                ASSERT_LE(box.y + box.height, side);
                for (int y = box.y; y < box.y + box.height; ++y) {
                    for (int x = box.x; x < box.x + box.width; ++x) {
                        ++cover[std::size_t(y) * side + x];
                    }
                }
            }
            // Reading the red channel is enough, since the scaling test holds all three channels
            // equal.
            for (std::size_t i = 0; i < cover.size(); ++i) {
                // Each dark pixel exactly once, no light one.
                ASSERT_EQ(cover[i], rgb[i * 3] == 0 ? 1 : 0)
                    << "module " << moduleSize << ", side " << side << ", pixel " << i % side << ","
                    << i / side;
            }
        }
    }
}

}  // namespace
