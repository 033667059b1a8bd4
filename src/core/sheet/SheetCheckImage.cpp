#include "core/sheet/SheetCheckImage.h"

#include <cmath>
#include <cstring>

// The decoder's text() changes type with this switch; only bytes() is used.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "core/output/OutputDefaults.h"

namespace {

constexpr double kMmPerInch = 25.4;

/// Where the pixels of each module begin along one side, and where the last
/// module's end: `edges[m]` is the first pixel whose centre falls in module
/// m or after it. That is how cairo's nearest-neighbour filter samples, a
/// centre on an edge going to the module before it. cairo steps in 16.16
/// fixed point, so a centre within a few thousandths of a module of an edge
/// may land on the other side there; that moves one module edge by a pixel,
/// which no reader notices.
std::vector<std::size_t> ModuleEdges(std::size_t pixels, int modules, double pixelsPerModule) {
    std::vector<std::size_t> edges(static_cast<std::size_t>(modules) + 1, pixels);
    const double inset = OutputDefaults::kMargin * pixelsPerModule;
    std::size_t m = 0;
    for (std::size_t p = 0; p < pixels && m < edges.size(); ++p) {
        const double at = (double(p) + 0.5 - inset) / pixelsPerModule;
        const long long fixed = static_cast<long long>(std::floor(at * 65536.0 + 0.5)) - 1;
        const long long module = fixed >= 0 ? fixed / 65536 : -1;
        while (m < edges.size() && module >= static_cast<long long>(m)) {
            edges[m++] = p;
        }
    }
    return edges;
}

}  // namespace

GreyImage SheetCheckImage::Draw(const QRCodeEncoder::Modules& modules, double side, int dpi) {
    GreyImage image;
    Draw(modules, side, dpi, &image);
    return image;
}

void SheetCheckImage::Draw(const QRCodeEncoder::Modules& modules, double side, int dpi,
                           GreyImage* image) {
    const double pixelsPerMm = dpi / kMmPerInch;
    image->width = static_cast<int>(std::ceil(side * pixelsPerMm));
    image->height = image->width;
    const auto across = static_cast<std::size_t>(image->width);
    image->pixels.assign(across * across, 0xFF);
    const int width = modules.width;
    if (width <= 0) {
        return;
    }
    const double pixelsPerModule = side * pixelsPerMm / (width + 2 * OutputDefaults::kMargin);
    const std::vector<std::size_t> begin = ModuleEdges(across, width, pixelsPerModule);
    for (int my = 0; my < width; ++my) {
        const std::size_t top = begin[static_cast<std::size_t>(my)];
        const std::size_t bottom = begin[static_cast<std::size_t>(my) + 1];
        if (top >= bottom) {
            continue;
        }
        std::uint8_t* row = image->pixels.data() + top * across;
        const std::size_t first = static_cast<std::size_t>(my) * width;
        for (int mx = 0; mx < width;) {
            if (!modules.dark[first + static_cast<std::size_t>(mx)]) {
                ++mx;
                continue;
            }
            int end = mx + 1;
            while (end < width && modules.dark[first + static_cast<std::size_t>(end)]) {
                ++end;
            }
            const std::size_t left = begin[static_cast<std::size_t>(mx)];
            std::memset(row + left, 0, begin[static_cast<std::size_t>(end)] - left);
            mx = end;
        }
        // The other pixel rows of this module row are alike.
        for (std::size_t y = top + 1; y < bottom; ++y) {
            std::memcpy(image->pixels.data() + y * across, row, across);
        }
    }
}

Result<std::vector<unsigned char>> SheetCheckImage::Decode(const GreyImage& image) {
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height,
                                ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // Our own image of one upright symbol in two colours: no search, no
    // rotation, no local thresholds. The modules are still read and the
    // error correction still checked, so a symbol that would not read fails.
    hints.setIsPure(true);
    hints.setTryHarder(false);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        // The clean-symbol reader takes the module size from the finder
        // patterns' diagonal, which misses for some sizes of a few pixels
        // and a fraction; the full detector reads those.
        hints.setIsPure(false);
        hints.setTryHarder(true);
        hints.setBinarizer(ZXing::Binarizer::LocalAverage);
        result = ZXing::ReadBarcode(view, hints);
    }
    if (!result.isValid()) {
        return Result<std::vector<unsigned char>>::Failure("no QR code found");
    }
    const ZXing::ByteArray& bytes = result.bytes();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
