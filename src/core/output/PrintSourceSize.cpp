/*
 * Supplies the arithmetic for sizing a print image: one function reads pixel dimensions from a PNG
 * header, the other picks how many pixels each module gets.
 */
#include "core/output/PrintSourceSize.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
    // Each byte is widened before shifting; 00 00 01 2C gives 256 + 44 = 300.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

bool ReadPngSize(const unsigned char* png, std::size_t length, std::uint32_t* width,
                 std::uint32_t* height) {
    // Signature (8 bytes), then IHDR: length, type, width, height.
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png == nullptr || length < 24 || std::memcmp(png, kSignature, sizeof kSignature) != 0 ||
        std::memcmp(png + 12, "IHDR", 4) != 0) {
        return false;
    }
    *width = BigEndian32(png + 16);
    *height = BigEndian32(png + 20);
    return true;
}

int FitPrintModuleSize(std::uint32_t modules, int wanted, std::uint32_t printedSide,
                       std::uint32_t maxSide) {
    // Multiplied in 64 bits so that a large symbol cannot wrap around and seem to fit. Zero
    // modules leave here too, before the divisions below.
    if (modules == 0 || wanted < 1 ||
        static_cast<std::uint64_t>(modules) * static_cast<std::uint64_t>(wanted) <= maxSide) {
        return wanted;
    }
    const std::uint64_t fits = maxSide / modules;
    const std::uint64_t needed = (std::uint64_t{printedSide} + modules - 1) / modules;
    // With 100 modules, wanted 20, maxSide 1000 and printedSide 1450, fits is 10 and needed rounds
    // up to 15, so 15 wins although it exceeds maxSide. The 1 keeps the result from reaching zero.
    const std::uint64_t size = std::max<std::uint64_t>({fits, needed, 1});
    return static_cast<int>(std::min<std::uint64_t>(size, static_cast<std::uint64_t>(wanted)));
}
