#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/barcode/QRCodeEncoder.h"
#include "core/sheet/SheetLayout.h"
#include "core/util/Result.h"

/// What one label shows: its barcode, the device's name, and the
/// certificate's thumbprint in two lines.
struct SheetLabel {
    QRCodeEncoder::Modules modules;
    std::string caption;     // UTF-8
    std::string thumbprint;  // two lines, "\n" between them
};

/// One label drawn as pixels, 4 bytes a pixel in memory order B, G, R, unused.
struct LabelImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

/// Draws labels with cairo: the modules as one filled path a barcode, the
/// text in the caption font file, so the sheet is exact at any printer
/// resolution.
class SheetPdf {
public:
    /// The PDF of all `labels`, placed by `layout`, the text in the font at
    /// `fontPath`. Reasons: "cannot use the font '<path>': ...", cairo's own.
    static Result<std::string> Write(const std::vector<SheetLabel>& labels,
                                     const SheetLayout& layout, const std::string& fontPath);

    /// One label as the PDF draws it, at `dpi`, on white.
    static Result<LabelImage> Render(const SheetLabel& label, const SheetLayout& layout,
                                     const std::string& fontPath, int dpi);
};
