#include "core/sheet/SheetCheckImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/output/OutputDefaults.h"
#include "core/sheet/SheetLayout.h"
#include "core/sheet/SheetPdf.h"
#include "core/sheet/SheetReadBack.h"

namespace {

QRCodeEncoder::Modules ModulesFor(const std::string& payload) {
    QRCodeEncoder encoder;
    const Status set = encoder.SetBinaryData(reinterpret_cast<const unsigned char*>(payload.data()),
                                             static_cast<std::uint32_t>(payload.size()));
    EXPECT_TRUE(set) << set.Reason();
    return encoder.GetModules();
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Square {
    std::size_t payload;  // bytes, hence the symbol's version
    double side;          // millimetres
    int dpi;
};

/// How near the centre of pixel `p` lies to a module edge, in modules.
double FromAnEdge(int p, int modules, double side, int dpi) {
    const double pixelsPerModule = side * dpi / 25.4 / (modules + 2 * OutputDefaults::kMargin);
    const double at = (p + 0.5) / pixelsPerModule;
    return std::abs(at - std::round(at));
}

// The image the labels are checked on is the barcode as cairo renders the
// sheet's drawing, pixel for pixel, whatever the symbol, label and resolution;
// only where a pixel's centre lies a hair from a module edge may cairo's
// fixed-point steps put it on the other side.
class SheetCheckImageSquares : public ::testing::TestWithParam<Square> {};

TEST_P(SheetCheckImageSquares, AreTheSquareCairoRendersPixelForPixel) {
    const Square& c = GetParam();
    SheetLabel label{ModulesFor(std::string(c.payload, 'q')), "x", "x\nx"};
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), c.side).Value();
    const Result<LabelImage> cairo = SheetPdf::Render(label, layout, QUORELL_TEST_FONT, c.dpi);
    ASSERT_TRUE(cairo) << cairo.Reason();
    const GreyImage grey = SheetCheckImage::Draw(label.modules, layout.LabelSize(), c.dpi);
    ASSERT_EQ(grey.width, cairo.Value().width);
    ASSERT_EQ(grey.height, grey.width);
    ASSERT_GE(cairo.Value().height, grey.height);
    const int modules = label.modules.width;
    int different = 0;
    int dark = 0;
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            const std::uint8_t* bgrx =
                &cairo.Value().pixels[static_cast<std::size_t>(y * cairo.Value().stride + x * 4)];
            const std::uint8_t g = grey.pixels[static_cast<std::size_t>(y * grey.width + x)];
            dark += g == 0;
            if (bgrx[0] == g && bgrx[1] == g && bgrx[2] == g) {
                continue;
            }
            const double near = std::min(FromAnEdge(x, modules, c.side, c.dpi),
                                         FromAnEdge(y, modules, c.side, c.dpi));
            different += near > 0.002;
            EXPECT_LE(near, 0.002) << x << ", " << y;
        }
    }
    EXPECT_EQ(different, 0);
    EXPECT_GT(dark, grey.width);  // a symbol was drawn at all
}

INSTANTIATE_TEST_SUITE_P(Labels, SheetCheckImageSquares,
                         ::testing::Values(Square{20, 38.1, 300}, Square{400, 38.1, 300},
                                           Square{400, 25.4, 300}, Square{700, 50.8, 300},
                                           Square{1200, 63.5, 300}, Square{400, 38.1, 600},
                                           Square{100, 31.0, 300}, Square{250, 44.3, 150}));

// What the check reads is what the modules carry; a symbol that would not
// read is refused, not guessed at.
TEST(SheetCheckImage, ReadsTheModulesBackAndRefusesADamagedSymbol) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    const QRCodeEncoder::Modules modules = ModulesFor(all);
    const Result<std::vector<unsigned char>> read =
        SheetCheckImage::Decode(SheetCheckImage::Draw(modules, 38.1, 300));
    ASSERT_TRUE(read) << read.Reason();
    EXPECT_EQ(Text(read.Value()), all);

    const int width = modules.width;
    const auto damaged = [&](auto&& damage) {
        QRCodeEncoder::Modules broken = modules;
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < width; ++x) {
                auto module = broken.dark.begin() + y * width + x;
                *module = damage(x, y, bool(*module));
            }
        }
        return SheetCheckImage::Decode(SheetCheckImage::Draw(broken, 38.1, 300));
    };
    // Far more modules wrong than the error correction mends: the data
    // half-way down the symbol, away from its finder patterns, inverted.
    const auto band = [&](int, int y, bool dark) { return y >= 9 && y < width - 9 ? !dark : dark; };
    EXPECT_EQ(damaged(band).Reason(), "no QR code found");
    // The top left finder pattern gone.
    const auto finder = [](int x, int y, bool dark) { return x < 8 && y < 8 ? false : dark; };
    EXPECT_EQ(damaged(finder).Reason(), "no QR code found");
    // Nothing at all.
    EXPECT_EQ(damaged([](int, int, bool) { return false; }).Reason(), "no QR code found");
    // A few modules wrong are what the error correction is for.
    const auto few = [](int x, int y, bool dark) {
        return x == 12 && y >= 12 && y < 15 ? !dark : dark;
    };
    const Result<std::vector<unsigned char>> mended = damaged(few);
    ASSERT_TRUE(mended) << mended.Reason();
    EXPECT_EQ(Text(mended.Value()), all);
}

// Whatever the label's size, and so however many pixels and which fraction
// of one a module takes at 300 dpi, the check reads every label that ZXing's
// full detector reads from cairo's drawing of it, and reads the same bytes.
TEST(SheetCheckImage, ReadsEveryLabelTheFullReaderReadsFromCairosDrawing) {
    for (const std::size_t payload : {40u, 400u, 1200u}) {
        const std::string bytes(payload, 'q');
        const SheetLabel label{ModulesFor(bytes), "x", "x\nx"};
        int read = 0;
        for (double side = 12; side <= 60; side += 0.5) {
            const SheetLayout layout =
                SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), side).Value();
            const Result<LabelImage> cairo =
                SheetPdf::Render(label, layout, QUORELL_TEST_FONT, 300);
            ASSERT_TRUE(cairo) << cairo.Reason();
            const Result<std::vector<unsigned char>> full = SheetReadBack::Decode(cairo.Value());
            const Result<std::vector<unsigned char>> check =
                SheetCheckImage::Decode(SheetCheckImage::Draw(label.modules, side, 300));
            if (full) {
                ++read;
                ASSERT_TRUE(check) << payload << " bytes, " << side << " mm: " << check.Reason();
            }
            if (check) {
                EXPECT_EQ(Text(check.Value()), bytes) << payload << " bytes, " << side << " mm";
            }
        }
        EXPECT_GT(read, 40) << payload << " bytes";  // the full reader read most sizes
    }
}
}  // namespace
