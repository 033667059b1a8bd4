#pragma once

#include <cstdint>
#include <vector>

#include "core/barcode/QRCodeEncoder.h"
#include "core/util/Result.h"

/// A label's barcode square, symbol and quiet zone, as 8-bit grey pixels
/// (0 dark, 255 light), one byte a pixel, rows packed.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

/// Draws the barcode square straight from the modules, pixel for pixel as
/// the sheet's drawing renders it (each device pixel takes the module its
/// centre falls in), without a drawing library: the image every label is
/// checked on before the sheet is written.
class SheetCheckImage {
public:
    /// The square of `side` millimetres, the symbol inside its quiet zone of
    /// OutputDefaults::kMargin modules, at `dpi`.
    static GreyImage Draw(const QRCodeEncoder::Modules& modules, double side, int dpi);
    /// The same, into `image`, whose pixels keep their memory from one label
    /// to the next.
    static void Draw(const QRCodeEncoder::Modules& modules, double side, int dpi, GreyImage* image);

    /// The bytes the QR code in `image` carries, read by a decoder of its own
    /// (ZXing) as a clean image of one barcode, and by its full detector when
    /// that fails; fails with "no QR code found".
    static Result<std::vector<unsigned char>> Decode(const GreyImage& image);
};
