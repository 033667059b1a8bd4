#include "core/verify/CodeImage.h"

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include "core/sheet/SheetReadBack.h"

namespace {

using Found = std::vector<std::vector<unsigned char>>;

// Pixels ImageMagick holds at its 8 bytes each within Debian's memory limit.
constexpr std::int64_t kDecodedWhole = 16'000'000;

}  // namespace

CodeFileKind CodeImage::KindOf(const std::string& bytes) {
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
        return CodeFileKind::kPng;
    }
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) {
        return CodeFileKind::kJpeg;
    }
    // Viewers take a PDF whose header comes a little after the start.
    const std::size_t pdf = bytes.find("%PDF-");
    if (pdf != std::string::npos && pdf < 1024) {
        return CodeFileKind::kPdf;
    }
    return CodeFileKind::kOther;
}

Result<Found> CodeImage::Codes(const std::string& bytes, CodeFileKind kind,
                               std::int64_t maxPixels) {
    // The coder is named, so no other of ImageMagick's many formats is
    // ever tried on the bytes.
    const char* coder = kind == CodeFileKind::kPng ? "PNG" : "JPEG";
    try {
        const Magick::Blob blob(bytes.data(), bytes.size());
        Magick::Image image;
        image.quiet(true);
        image.magick(coder);
        image.ping(blob);
        const std::int64_t width = static_cast<std::int64_t>(image.columns());
        const std::int64_t height = static_cast<std::int64_t>(image.rows());
        // ImageMagick's own policy may refuse an image without an exception.
        if (width * height == 0) {
            return Result<Found>::Failure("not a readable PNG or JPEG image");
        }
        if (width * height > maxPixels) {
            return Result<Found>::Failure("the image is " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels, more than " +
                                          std::to_string(maxPixels));
        }
        Magick::Image full;
        full.quiet(true);
        full.magick(coder);
        if (kind == CodeFileKind::kJpeg && width * height > kDecodedWhole) {
            // The decoder halves it as it reads: a large photo fits ImageMagick's
            // memory, and its codes keep modules of pixels enough.
            full.defineValue(
                "jpeg", "size",
                std::to_string((width + 1) / 2) + "x" + std::to_string((height + 1) / 2));
        }
        full.read(blob);
        const int w = static_cast<int>(full.columns());
        const int h = static_cast<int>(full.rows());
        if (static_cast<std::int64_t>(w) * h > maxPixels) {
            return Result<Found>::Failure("the image grew past its header's size");
        }
        std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        full.write(0, 0, static_cast<std::size_t>(w), static_cast<std::size_t>(h), "I",
                   Magick::CharPixel, gray.data());
        return SheetReadBack::DecodeAll(gray.data(), w, h, w, 1);
    } catch (const Magick::Exception& e) {
        return Result<Found>::Failure(std::string("not a readable PNG or JPEG image: ") + e.what());
    }
}
