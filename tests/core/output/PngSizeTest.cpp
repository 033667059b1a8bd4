/*
 * Checks that the pixel size is read from an encoded PNG's header and that cut, altered or missing
 * data is refused.
 */
#include "core/output/PngSize.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"

namespace {

TEST(PngSize, ReadsTheSizeFromThePngHeader) {
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 3;
    rendering.margin = 2;
    ASSERT_TRUE(encoder.Encode("abc", rendering));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPngSize(encoder.GetPngData(), encoder.GetPngLength(), &width, &height));
    EXPECT_EQ(width, 75u);  // (21 + 4) x 3
    EXPECT_EQ(height, 75u);

    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, 4 of width and 4 of height.
    const std::vector<unsigned char> png(encoder.GetPngData(), encoder.GetPngData() + 24);
    EXPECT_FALSE(ReadPngSize(png.data(), 23, &width, &height)) << "cut inside IHDR";
    std::vector<unsigned char> other = png;
    // Long enough, but the signature no longer matches.
    other[1] = 'J';
    EXPECT_FALSE(ReadPngSize(other.data(), other.size(), &width, &height));
    EXPECT_FALSE(ReadPngSize(nullptr, 0, &width, &height));
}

}  // namespace
