/*
 * Covers the two steps of preparing a code for print: reading a PNG's size from its header, and
 * choosing how many pixels a module gets for a given printed side and size limit.
 */
#include "core/output/PrintSourceSize.h"

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"

namespace {

TEST(PrintSourceSize, ReadsTheSizeFromThePngHeader) {
    QRCodeEncoder encoder;
    encoder.SetModuleSize(3).IgnoreError();
    encoder.SetMargin(2).IgnoreError();
    ASSERT_TRUE(encoder.SetText("abc"));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPngSize(encoder.GetPngData(), encoder.GetPngLength(), &width, &height));
    EXPECT_EQ(width, 75u);  // (21 + 4) x 3
    EXPECT_EQ(height, 75u);

    // These 24 bytes end with the height field, so 23 is the longest cut that has to fail.
    const std::vector<unsigned char> png(encoder.GetPngData(), encoder.GetPngData() + 24);
    EXPECT_FALSE(ReadPngSize(png.data(), 23, &width, &height)) << "cut inside IHDR";
    std::vector<unsigned char> other = png;
    other[1] = 'J';
    EXPECT_FALSE(ReadPngSize(other.data(), other.size(), &width, &height));
    EXPECT_FALSE(ReadPngSize(nullptr, 0, &width, &height));
}

// The result is the larger of what fits into maxSide and what printedSide needs, but at least 1
// and at most the wanted size.
TEST(PrintSourceSize, ModuleSizeShrinksOnlyAsFarAsTheLimitAndThePrinterAllow) {
    const struct {
        const char* name;
        std::uint32_t modules;
        int wanted;
        std::uint32_t printedSide;
        std::uint32_t maxSide;
        // With 193 modules, 3861 / 193 allows 20 pixels each. A printed side of 4800 needs 24.9,
        // rounded up to 25, and that wins although 193 x 25 = 4825 is over the limit.
        int expected;
    } cases[] = {
        {"fits as configured", 193, 64, 600, 12352, 64},
        {"version 40 at defaults: largest that fits", 193, 64, 600, 3861, 20},
        {"printer needs more than fits", 193, 64, 4800, 3861, 25},
        {"printer needs exactly a multiple", 193, 64, 193 * 30, 3861, 30},
        {"never larger than configured", 193, 10, 4800, 1000, 10},
        {"limit below one pixel per module", 193, 64, 100, 100, 1},
        {"small symbol untouched", 29, 255, 600, 7395, 255},
        {"one pixel over", 29, 255, 600, 7394, 254},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitPrintModuleSize(c.modules, c.wanted, c.printedSide, c.maxSide), c.expected)
            << c.name;
    }
}

}  // namespace
