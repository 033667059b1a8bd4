#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// What a file handed to `verify` is, by its first bytes, not its name.
enum class CodeFileKind { kPng, kJpeg, kPdf, kOther };

/// Scans, photos and exported images of labels, read for their QR codes.
class CodeImage {
public:
    static CodeFileKind KindOf(const std::string& bytes);

    /// Every QR code in the PNG or JPEG `bytes` (ImageMagick initialised:
    /// a MagickSession), as SheetReadBack::DecodeAll
    /// finds them. An image of more than `maxPixels` is refused from its
    /// header, before it is decoded. Reasons: "not a readable PNG or JPEG
    /// image: <decoder's reason>", "the image is W x H pixels, more than N".
    static Result<std::vector<std::vector<unsigned char>>> Codes(const std::string& bytes,
                                                                 CodeFileKind kind,
                                                                 std::int64_t maxPixels);
};
