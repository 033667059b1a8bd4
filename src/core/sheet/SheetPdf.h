#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

/// Draws labels with cairo: each barcode as one image mask of a pixel a
/// module, sampled nearest-neighbour, the text in the caption font file, so
/// the sheet is exact at any printer resolution and small. A sheet is
/// written label by label, each page handed on as soon as it is full.
/// Each thread uses its own.
class SheetPdf {
public:
    /// Takes the next bytes of the PDF; false stops the sheet.
    using Sink = std::function<bool(const unsigned char* data, std::size_t length)>;

    /// Labels placed by `layout`, their text in the font at `fontPath`.
    /// Reasons: "cannot use the font '<path>': ...".
    static Result<std::unique_ptr<SheetPdf>> Open(const SheetLayout& layout,
                                                  const std::string& fontPath);
    /// A sheet not finished is dropped; its sink gets nothing more.
    ~SheetPdf();
    SheetPdf(const SheetPdf&) = delete;
    SheetPdf& operator=(const SheetPdf&) = delete;

    /// Starts the PDF, whose bytes go to `sink` as its pages are done.
    Status Begin(Sink sink);
    /// The next label, on the next place of the grid.
    Status Add(const SheetLabel& label);
    /// Ends the PDF; fails with cairo's reason, or when the sink refused.
    Status Finish();

    /// One label as the PDF draws it, at `dpi`, on white.
    Result<LabelImage> Draw(const SheetLabel& label, int dpi) const;

    /// The PDF of all `labels`, as Begin, Add and Finish make it.
    static Result<std::string> Write(const std::vector<SheetLabel>& labels,
                                     const SheetLayout& layout, const std::string& fontPath);

    /// One label as the PDF draws it, at `dpi`, on white.
    static Result<LabelImage> Render(const SheetLabel& label, const SheetLayout& layout,
                                     const std::string& fontPath, int dpi);

private:
    struct Parts;
    explicit SheetPdf(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};
