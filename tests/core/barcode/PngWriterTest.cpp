/*
 * Checks the PNG written for a QR symbol: pixels, row padding, chunks, resolution and failures.
 * The symbols are made up here from pseudo-random modules, so the writer is tested without a real
 * encoder, and InspectPng reads the finished bytes back. Pixel positions are worked out again from
 * margin and module size and compared one by one. Failed calls must give an exact reason and leave
 * the caller's buffer alone.
 */
#include "core/barcode/PngWriter.h"

#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "support/PngInspect.h"
#include "support/TestNames.h"

namespace {

/// A symbol of width w with a pseudo-random module pattern; only bit 0 of
/// each byte means dark, so the other bits are set at random too.
struct FakeSymbol {
    std::vector<unsigned char> modules;
    // Its data pointer refers to the modules vector above, so that vector must keep its storage
    // for as long as the code is in use; a copied FakeSymbol would still point into the first one.
    QRcode code{};
    explicit FakeSymbol(int w, unsigned seed = 7) : modules(std::size_t(w) * w) {
        std::mt19937 rng(seed);
        // The fixed seed and the standard's exact definition of mt19937 give the same pattern on
        // every run and platform.
        for (auto& m : modules) {
            m = static_cast<unsigned char>(rng());
        }
        code.version = 1;
        code.width = w;
        code.data = modules.data();
    }
    bool Dark(int x, int y) const { return modules[std::size_t(y) * code.width + x] & 1; }
};

// The side is (width + 2 * margin) * moduleSize pixels, and a row takes that many bits rounded up
// to bytes. Width 21, margin 4 and module size 3 give 29 * 3 = 87 pixels and 11 bytes.
struct GeometryCase {
    int width;
    std::uint32_t margin;
    std::uint32_t moduleSize;
    std::uint32_t expectedSide;
    std::size_t expectedRowBytes;
};

class PngWriterGeometry
    : public ::testing::TestWithParam<std::tuple<GeometryCase, PngCompression>> {};

TEST_P(PngWriterGeometry, PixelsMatchModulesAndQuietZoneIsWhite) {
    const GeometryCase c = std::get<0>(GetParam());
    FakeSymbol symbol(c.width);
    std::vector<unsigned char> png;
    ASSERT_TRUE(
        WriteQRCodePng(symbol.code, c.margin, c.moduleSize, 300, &png, std::get<1>(GetParam())));

    const PngInfo info = InspectPng(png);
    ASSERT_EQ(info.width, c.expectedSide);
    ASSERT_EQ(info.height, c.expectedSide);
    ASSERT_EQ(info.rawRows.size(), c.expectedSide);
    ASSERT_EQ(info.rawRows[0].size(), c.expectedRowBytes);

    // The quiet zone in pixels; the margin is given in modules.
    const std::uint32_t offset = c.margin * c.moduleSize;
    for (std::uint32_t y = 0; y < c.expectedSide; ++y) {
        for (std::uint32_t x = 0; x < c.expectedSide; ++x) {
            bool dark = false;
            // Everything outside this square is quiet zone and stays expected white. The test
            // comes before the subtraction below, which would wrap round for unsigned values left
            // of or above the symbol.
            if (x >= offset && y >= offset && x < offset + c.width * c.moduleSize &&
                y < offset + c.width * c.moduleSize) {
                // With an offset of 12 and module size 3, pixel 17 falls in module (17 - 12) / 3 =
                // 1.
                dark = symbol.Dark((x - offset) / c.moduleSize, (y - offset) / c.moduleSize);
            }
            ASSERT_EQ(info.Black(x, y), dark) << "pixel " << x << "," << y;
        }
        // Padding bits after the last pixel are stored as 1.
        const std::uint32_t padding = c.expectedRowBytes * 8 - c.expectedSide;
        const unsigned char last = info.storedRows[y].back();
        // The mask covers the unused low bits: a side of 21 in 3 bytes leaves 3 bits and the mask
        // 7. A side of 232 fills its 29 bytes, so the mask is 0 and the check holds of itself.
        ASSERT_EQ(last & ((1u << padding) - 1), (1u << padding) - 1) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PngWriterGeometry,
    ::testing::Combine(
        ::testing::Values(GeometryCase{21, 4, 8, 232, 29}, GeometryCase{21, 4, 3, 87, 11},
                          GeometryCase{21, 0, 1, 21, 3}, GeometryCase{25, 0, 5, 125, 16},
                          GeometryCase{177, 4, 1, 185, 24}, GeometryCase{21, 3, 11, 297, 38}),
        ::testing::Values(PngCompression::Speed, PngCompression::Size)),
    [](const ::testing::TestParamInfo<std::tuple<GeometryCase, PngCompression>>& info) {
        const GeometryCase& c = std::get<0>(info.param);
        const bool speed = std::get<1>(info.param) == PngCompression::Speed;
        return testsupport::CaseName("Width", c.width, "_Margin", c.margin, "_Module", c.moduleSize,
                                     speed ? "_Speed" : "_Size");
    });

TEST(PngWriter, SizeCompressionMakesSmallerFilesOfTheSameImage) {
    FakeSymbol symbol(177);
    std::vector<unsigned char> fast;
    std::vector<unsigned char> small;
    ASSERT_TRUE(WriteQRCodePng(symbol.code, 4, 8, 300, &fast, PngCompression::Speed));
    ASSERT_TRUE(WriteQRCodePng(symbol.code, 4, 8, 300, &small, PngCompression::Size));
    // The file must shrink to under a quarter. Each row of modules is drawn as eight equal pixel
    // rows, which gives the compressor much to save.
    EXPECT_LT(small.size() * 4, fast.size());
    EXPECT_EQ(InspectPng(small).rawRows, InspectPng(fast).rawRows);
}

TEST(PngWriter, WritesOnlyTheExpectedChunksAndHeader) {
    FakeSymbol symbol(21);
    std::vector<unsigned char> png;
    ASSERT_TRUE(WriteQRCodePng(symbol.code, 4, 8, 300, &png));
    const PngInfo info = InspectPng(png);
    // IHDR, pHYs, at least one IDAT and IEND. Asserted first because the lines below index into
    // the list.
    ASSERT_GE(info.chunks.size(), 4u);
    EXPECT_EQ(info.chunks.front(), "IHDR");
    EXPECT_EQ(info.chunks[1], "pHYs");
    EXPECT_EQ(info.chunks.back(), "IEND");
    for (std::size_t i = 2; i + 1 < info.chunks.size(); ++i) {
        EXPECT_EQ(info.chunks[i], "IDAT");
    }
    EXPECT_EQ(info.bitDepth, 1);
    // Colour type 0 is greyscale in PNG; with one bit a pixel, 0 is black and 1 white.
    EXPECT_EQ(info.colourType, 0);
    EXPECT_EQ(info.interlace, 0);
    EXPECT_EQ(info.storedRows.size(), info.height);
}

TEST(PngWriter, RecordsResolutionInPixelsPerMetre) {
    // Pixels per metre are dpi / 0.0254, cut and not rounded: 72 dpi is 2834.6 and is stored as
    // 2834.
    const struct {
        std::uint32_t dpi;
        std::uint32_t ppm;
    } cases[] = {{300, 11811}, {600, 23622}, {72, 2834}, {0, 0}};
    FakeSymbol symbol(21);
    for (const auto& c : cases) {
        std::vector<unsigned char> png;
        ASSERT_TRUE(WriteQRCodePng(symbol.code, 4, 2, c.dpi, &png));
        const PngInfo info = InspectPng(png);
        EXPECT_EQ(info.ppmX, c.ppm) << c.dpi << " dpi";
        EXPECT_EQ(info.ppmY, c.ppm) << c.dpi << " dpi";
        EXPECT_EQ(info.unit, 1);
    }
}

TEST(PngWriter, FailsWithoutTouchingTheOutput) {
    FakeSymbol symbol(21);
    const std::vector<unsigned char> sentinel{1, 2, 3};
    // Each row breaks one limit. In the second, (21 + 2 * 2147483647) * 8 = 34359738520 doesn't
    // fit 32 bits, so the reason must be worked out in a wider type. In the third, 21 * 47620 =
    // 1000020 just passes libpng's default limit of a million pixels a side.
    const struct {
        std::uint32_t margin;
        std::uint32_t moduleSize;
        std::uint32_t dpi;
        const char* reason;
    } cases[] = {
        // zero-sized image: the words libpng gives, with the warning that explains them
        {4, 0, 300, "Invalid IHDR data (Image height is zero in IHDR)"},
        // side beyond what PNG can hold
        {0x7FFFFFFF, 8, 300,
         "Too large for a PNG image: 34359738520 pixels on a side, at most 2147483647"},
        // a side beyond what PNG readers take by default
        {0, 47620, 300, "Invalid IHDR data (Image height exceeds user limit in IHDR)"},
        // resolution beyond what pHYs can hold
        {4, 8, 0xFFFFFFFF, "Too fine a resolution for a PNG image: 4294967295 dpi"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> png = sentinel;
        const Status written = WriteQRCodePng(symbol.code, c.margin, c.moduleSize, c.dpi, &png);
        EXPECT_FALSE(written);
        EXPECT_EQ(written.Reason(), c.reason);
        EXPECT_EQ(png, sentinel);
    }
    // Its data pointer is null as well, so the width has to be refused before any module is read.
    QRcode negative{};
    negative.width = -1;
    std::vector<unsigned char> png = sentinel;
    const Status written = WriteQRCodePng(negative, 4, 8, 300, &png);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Reason(), "Not a QR code symbol: width -1");
    EXPECT_EQ(png, sentinel);
}

}  // namespace
