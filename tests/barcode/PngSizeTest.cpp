/*
 * Checks ReadPngSize on a PNG fresh from QRCodeEncoder, then on input that is cut short, altered
 * or null.
 */
#include "core/output/PngSize.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"

namespace {

TEST(PngSize, ReadsTheSizeFromThePngHeader) {
    QRCodeEncoder encoder;
    encoder.SetModuleSize(3).IgnoreError();
    encoder.SetMargin(2).IgnoreError();
    ASSERT_TRUE(encoder.SetText("abc"));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPngSize(encoder.GetPngData(), encoder.GetPngLength(), &width, &height));
    EXPECT_EQ(width, 75u);  // (21 + 4) x 3
    EXPECT_EQ(height, 75u);

    // The size ends at byte 24: 8 of signature, 4 of chunk length, 4 of chunk type, 4 of width and
    // 4 of height. With 23 the height lacks its last byte.
    const std::vector<unsigned char> png(encoder.GetPngData(), encoder.GetPngData() + 24);
    EXPECT_FALSE(ReadPngSize(png.data(), 23, &width, &height)) << "cut inside IHDR";
    std::vector<unsigned char> other = png;
    // Byte 1 is the 'P' of the PNG signature.
    other[1] = 'J';
    EXPECT_FALSE(ReadPngSize(other.data(), other.size(), &width, &height));
    EXPECT_FALSE(ReadPngSize(nullptr, 0, &width, &height));
}

}  // namespace
