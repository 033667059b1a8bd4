#pragma once

#include <cstddef>
#include <cstdint>

/// Width and height from a PNG file's header; false when the bytes do not
/// start like a PNG file.
bool ReadPngSize(const unsigned char* png, std::size_t length, std::uint32_t* width,
                 std::uint32_t* height);

/// Module size for the print image of a symbol `modules` wide, quiet zone
/// included: `wanted` while the image stays within `maxSide` pixels,
/// otherwise the largest size that does, but never so small that the image
/// has fewer than `printedSide` pixels, the side the printer draws.
int FitPrintModuleSize(std::uint32_t modules, int wanted, std::uint32_t printedSide,
                       std::uint32_t maxSide);
