#include "core/sheet/SheetCheckImage.h"

#include <cmath>
#include <cstring>

// The decoder's text() changes type with this switch; only bytes() is used.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "core/output/OutputDefaults.h"

namespace {

constexpr double kMmPerInch = 25.4;

/// For each device pixel along one side, the module its centre falls in
/// (-1 in the quiet zone), as cairo's nearest-neighbour filter samples: a
/// centre on an edge goes to the module before it. cairo steps in 16.16
/// fixed point, so a centre within a few thousandths of a module of an edge
/// may land on the other side there; that is a pixel's width of one module
/// edge, which no reader notices.
std::vector<int> ModuleOfPixel(int pixels, int modules, double pixelsPerModule) {
    std::vector<int> of(static_cast<std::size_t>(pixels), -1);
    const double inset = OutputDefaults::kMargin * pixelsPerModule;
    for (int p = 0; p < pixels; ++p) {
        const double at = (p + 0.5 - inset) / pixelsPerModule;
        const auto fixed = static_cast<long long>(std::floor(at * 65536.0 + 0.5)) - 1;
        const long long module = fixed >= 0 ? fixed / 65536 : -1;
        if (module >= 0 && module < modules) {
            of[static_cast<std::size_t>(p)] = static_cast<int>(module);
        }
    }
    return of;
}

}  // namespace

GreyImage SheetCheckImage::Draw(const QRCodeEncoder::Modules& modules, double side, int dpi) {
    const double pixelsPerMm = dpi / kMmPerInch;
    GreyImage image;
    image.width = static_cast<int>(std::ceil(side * pixelsPerMm));
    image.height = image.width;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0xFF);
    const int width = modules.width;
    if (width <= 0) {
        return image;
    }
    const double pixelsPerModule = side * pixelsPerMm / (width + 2 * OutputDefaults::kMargin);
    const std::vector<int> module = ModuleOfPixel(image.width, width, pixelsPerModule);
    // Rows that fall in the same module row are alike: each is made once.
    const std::uint8_t* made = nullptr;
    int madeFor = -1;
    for (int y = 0; y < image.height; ++y) {
        const int my = module[static_cast<std::size_t>(y)];
        std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        if (my < 0) {
            continue;
        }
        if (my == madeFor) {
            std::memcpy(row, made, static_cast<std::size_t>(image.width));
            continue;
        }
        const std::size_t first = static_cast<std::size_t>(my) * width;
        for (int x = 0; x < image.width; ++x) {
            const int mx = module[static_cast<std::size_t>(x)];
            if (mx >= 0 && modules.dark[first + static_cast<std::size_t>(mx)]) {
                row[x] = 0;
            }
        }
        made = row;
        madeFor = my;
    }
    return image;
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
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return Result<std::vector<unsigned char>>::Failure("no QR code found");
    }
    const ZXing::ByteArray& bytes = result.bytes();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
