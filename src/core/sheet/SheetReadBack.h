#pragma once

#include <cstdint>
#include <vector>

#include "core/sheet/SheetPdf.h"
#include "core/util/Result.h"

/// Reads a label's barcode back with a decoder of its own (ZXing), so that a
/// fault of the drawing is caught before the sheet is printed.
class SheetReadBack {
public:
    /// The bytes the QR code in `image` carries; fails with "no QR code found".
    static Result<std::vector<unsigned char>> Decode(const LabelImage& image);

    /// What every QR code in an image carries, in the decoder's order, as
    /// a scan or a photo holds them: turned, tilted, blurred, many at once.
    /// `bytesPerPixel` is 1 (gray) or 4 (B, G, R, unused).
    static std::vector<std::vector<unsigned char>> DecodeAll(const std::uint8_t* pixels, int width,
                                                             int height, int stride,
                                                             int bytesPerPixel);
};
