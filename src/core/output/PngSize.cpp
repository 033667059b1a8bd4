/*
 * Reads a PNG's dimensions straight from the fixed offsets of its first 24 bytes, without decoding
 * the image.
 */
#include "core/output/PngSize.h"

#include <cstring>

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

bool ReadPngSize(const unsigned char* png, std::size_t length, std::uint32_t* width,
                 std::uint32_t* height) {
    // Signature (8 bytes), then IHDR: length, type, width, height.
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is tested before any byte is read; 24 is where the height field ends. On failure
    // both outputs stay untouched.
    if (png == nullptr || length < 24 || std::memcmp(png, kSignature, sizeof kSignature) != 0 ||
        std::memcmp(png + 12, "IHDR", 4) != 0) {
        return false;
    }
    *width = BigEndian32(png + 16);
    *height = BigEndian32(png + 20);
    return true;
}
