#include "core/sheet/SheetReadBack.h"

// The decoder's text() changes type with this switch; only bytes() is used.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

Result<std::vector<unsigned char>> SheetReadBack::Decode(const LabelImage& image) {
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height,
                                ZXing::ImageFormat::BGRX, image.stride);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return Result<std::vector<unsigned char>>::Failure("no QR code found");
    }
    const ZXing::ByteArray& bytes = result.bytes();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<std::vector<unsigned char>> SheetReadBack::DecodeAll(const std::uint8_t* pixels,
                                                                 int width, int height, int stride,
                                                                 int bytesPerPixel) {
    const ZXing::ImageView view(
        pixels, width, height,
        bytesPerPixel == 1 ? ZXing::ImageFormat::Lum : ZXing::ImageFormat::BGRX, stride);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    std::vector<std::vector<unsigned char>> codes;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) {
            const ZXing::ByteArray& bytes = result.bytes();
            codes.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return codes;
}
