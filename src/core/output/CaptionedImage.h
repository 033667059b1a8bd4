#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/output/OutputDefaults.h"
#include "core/util/Result.h"

/// Puts a one-line caption under a barcode image with ImageMagick. The
/// canvas grows downwards, and sideways for a caption wider than the
/// barcode; the barcode keeps its pixels at the top, centred, on white, and
/// the caption is centred along the bottom edge. ImageMagick must have been
/// initialised (Magick::InitializeMagick).
class CaptionedImage {
public:
    struct Options {
        /// Box the image is first scaled into, its aspect ratio kept;
        /// 0 x 0 keeps its size.
        std::size_t scaleWidth = 0;
        std::size_t scaleHeight = 0;
        /// Pixels per module in the source. Given, the scaled image keeps
        /// crisp modules: the largest whole module size that fits the box
        /// (at least 1), every module as large, only the source's colours.
        /// 0: smooth scaling to the box itself.
        int moduleSize = 0;
        /// Resolution of the source, pixels per inch. Whole-module scaling
        /// scales it too, so a module keeps its physical size.
        double densityX = 72;
        double densityY = 72;
        /// UTF-8, one line. Empty: no caption.
        std::string caption;
        /// A plain file path. Empty: no caption.
        std::string fontPath;
        /// ImageMagick draws text at 72 dpi, so a point is one pixel.
        double pointSize = OutputDefaults::kCaptionPointSize;
        /// Format of the result: "PNG" for a file that is kept; "PPM" for
        /// one decoded again at once, which ImageMagick writes far faster.
        std::string format = "PNG";
    };

    /// Pixels added to the measured text height, and to its width when the
    /// text is wider than the barcode.
    static constexpr int kTextPadding = 4;

    /// Reads the PNG, scales it, adds the caption and returns the result in
    /// `options.format`. Refuses an image larger than FitsInMemory allows,
    /// before ImageMagick holds it; other reasons are ImageMagick's.
    static Result<std::vector<unsigned char>> Compose(const unsigned char* png, std::size_t length,
                                                      const Options& options);

    /// Whether ImageMagick's resource policy lets Compose hold an image of
    /// this size in memory; fails with "the image would be too large: <N>
    /// pixels" when not. Sides up to 2^32 - 1.
    static Status FitsInMemory(std::uint64_t width, std::uint64_t height);

    /// Largest side of a square image that FitsInMemory.
    static std::uint32_t MaxImageSide();
};
