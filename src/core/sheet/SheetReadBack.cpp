#include "core/sheet/SheetReadBack.h"

// The decoder's text() changes type with this switch; only bytes() is used.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

#include "core/util/SecureWipe.h"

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

namespace {

struct Found {
    std::vector<unsigned char> bytes;
    double x = 0;  // the centre, in the whole image's pixels
    double y = 0;
    double size = 0;  // its longest side
};

/// Keeps what `view`, offset by (`left`, `top`) in the whole image, holds
/// that `found` does not have yet: the same bytes near the same place are
/// one code read twice.
void ReadInto(const ZXing::ImageView& view, int left, int top, const ZXing::DecodeHints& hints,
              std::vector<Found>& found) {
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) {
            continue;
        }
        const ZXing::Position& at = result.position();
        Found code;
        const ZXing::ByteArray& bytes = result.bytes();
        code.bytes.assign(bytes.begin(), bytes.end());
        for (int corner = 0; corner < 4; ++corner) {
            code.x += (left + at[corner].x) / 4.0;
            code.y += (top + at[corner].y) / 4.0;
        }
        code.size = std::max(std::abs(at[0].x - at[2].x), std::abs(at[0].y - at[2].y));
        const bool known = std::any_of(found.begin(), found.end(), [&](const Found& other) {
            return other.bytes == code.bytes && std::abs(other.x - code.x) < other.size &&
                   std::abs(other.y - code.y) < other.size;
        });
        if (known) {
            // A plain code is a password.
            SecureWipe(code.bytes);
        } else {
            found.push_back(std::move(code));
        }
    }
}

// Smaller windows would only hold codes too small to read anyway.
constexpr int kSmallestWindow = 256;

}  // namespace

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
    std::vector<Found> found;
    ReadInto(view, 0, 0, hints, found);
    // The decoder weighs only a few candidate codes an image: in a grid of
    // labels it takes finder patterns of neighbours for one code and reads
    // none. Windows of halving size, each overlapping the next by half,
    // hold every code whole in one of them, and few others.
    for (int window = std::min(width, height) / 2; window >= kSmallestWindow; window /= 2) {
        const int step = window / 2;
        for (int top = 0; top < height - step; top += step) {
            for (int left = 0; left < width - step; left += step) {
                const int w = std::min(window, width - left);
                const int h = std::min(window, height - top);
                ReadInto(view.cropped(left, top, w, h), left, top, hints, found);
            }
        }
    }
    // In reading order: rows from the top, each from the left; a row is
    // codes whose centres lie within half a code of the one before.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.y < b.y; });
    for (std::size_t start = 0; start < found.size();) {
        std::size_t end = start + 1;
        while (end < found.size() && found[end].y - found[end - 1].y < found[end - 1].size / 2) {
            ++end;
        }
        std::sort(found.begin() + static_cast<std::ptrdiff_t>(start),
                  found.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const Found& a, const Found& b) { return a.x < b.x; });
        start = end;
    }
    std::vector<std::vector<unsigned char>> codes;
    for (Found& code : found) {
        codes.push_back(std::move(code.bytes));
    }
    return codes;
}
