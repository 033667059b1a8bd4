#pragma once

#include <string>
#include <vector>

#include "core/sheet/SheetPdf.h"
#include "core/util/Result.h"

/// Reads a label's barcode back with a decoder of its own (ZXing), so that a
/// fault of the drawing is caught before the sheet is printed.
class SheetReadBack {
public:
    /// The bytes the QR code in `image` carries; fails with "no QR code found".
    static Result<std::vector<unsigned char>> Decode(const LabelImage& image);

    /// What each of the first `labels` labels of page `page` (from 0) of the
    /// whole sheet `pdf` carries, as a viewer (poppler, antialiased) renders
    /// the page at `dpi`; each read as Decode reads. Fails with "cannot open
    /// the sheet's PDF" or "the sheet's PDF has no page <n>".
    static Result<std::vector<Result<std::vector<unsigned char>>>> ReadPage(
        const std::string& pdf, const SheetLayout& layout, int page, int labels, int dpi);
};
