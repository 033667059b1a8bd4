#pragma once

#include <vector>

#include "core/sheet/SheetPdf.h"
#include "core/util/Result.h"

/// Reads a label's barcode back with a decoder of its own (ZXing), so that a
/// fault of the drawing is caught before the sheet is printed.
class SheetReadBack {
public:
    /// The bytes the QR code in `image` carries; fails with "no QR code found".
    static Result<std::vector<unsigned char>> Decode(const LabelImage& image);
};
