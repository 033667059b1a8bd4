/*
 * Finds the QR code in a drawn label with ZXing and returns its raw bytes.
 */
#include "core/sheet/SheetReadBack.h"

// The decoder's text() changes type with this switch; only bytes() is used.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

Result<std::vector<unsigned char>> SheetReadBack::Decode(const LabelImage& image) {
    // The view only points into `image`, which must stay alive until ReadBarcode returns; BGRX
    // skips each pixel's fourth byte.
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
